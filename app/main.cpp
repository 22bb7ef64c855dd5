#include <QApplication>

#include "app/control_map.h"
#include "app/main_window.h"
#include "notice/notice.h"
#include "cycle/settings_file.h"
#include "platform/posix/curl_http_client.h"
#include "platform/qt/chromium_setup.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_shell.h"

int main(int argc, char* argv[]) {
  platform::qt::PrepareChromium();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorvin-assistant"));

  platform::qt::QtEventLoop loop;
  platform::posix::CurlHttpClient http;
  platform::qt::QtShell shell;
  app::MainWindow window(loop, {cycle::SettingsFilePath(),
                                platform::qt::QtBrowserBox::Storage::kPersistent,
                                notice::NoticeUrl(NOTICE_HOST), &http, &shell});
  window.show();
  // For the demo, soak and bench scripts, which click what this reports.
  if (QApplication::arguments().contains(QStringLiteral("--print-controls"))) {
    app::PrintControls(window, stdout);
  }
  return QApplication::exec();
}
