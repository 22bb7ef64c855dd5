// The least a Qt WebEngine window program does before its window shows: the
// yardstick for the tool's own start-up. Nothing of the tool is linked in.
// Usage: bare_webengine_window <window title> <address to load>
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc < 3) return 2;
  QWebEngineView view;
  view.setWindowTitle(QString::fromLocal8Bit(argv[1]));
  view.resize(750, 560);
  view.load(QUrl(QString::fromLocal8Bit(argv[2])));
  view.show();
  return QApplication::exec();
}
