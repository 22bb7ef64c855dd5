// What a picture of the page costs: the part on the event loop (the box
// grabbed), which holds up the cycle and the window, and the part on the
// box's writer thread (the PNG encoded and written), which does not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/bench_figures.h"
#include "platform/qt/chromium_setup.h"
#include "platform/qt/qt_browser_box.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/qt_support.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Milliseconds;
using platform::qt::QtBrowserBox;

constexpr int kRuns = 21;

// A back-end page of the usual kind, as the server sends it: a heading, a
// table of nodes with their states, and buttons under it.
std::string NodesPage() {
  QString html = QStringLiteral(
      "<!DOCTYPE html><meta charset='utf-8'><title>nodes</title>"
      "<body style='font-family: sans-serif'><h2>采集节点管理</h2><table border='1'>");
  for (int i = 1; i <= 40; ++i) {
    html += QStringLiteral("<tr><td>%1</td><td>节点 %1</td><td style='color:%2'>%3</td></tr>")
                .arg(i)
                .arg(i % 3 == 0 ? QStringLiteral("red") : QStringLiteral("green"))
                .arg(i % 3 == 0 ? QStringLiteral("失败") : QStringLiteral("完成"));
  }
  html += QStringLiteral(
      "</table><input type='button' value='开始采集'><input type='button' value='停止采集'>");
  const std::string body = html.toStdString();
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}


}  // namespace

int main(int argc, char* argv[]) {
  platform::qt::PrepareChromium();
  QApplication application(argc, argv);
  test_support::LoopbackHttpServer server(NodesPage());
  QtBrowserBox box(QtBrowserBox::Storage::kOffTheRecord);
  box.resize(712, 408);  // the window's own box
  box.show();
  int ended = 0;
  box.SetLoadEndedListener([&] { ++ended; });
  box.SetUrl(server.Url("/nodes"));
  if (!test_support::WaitFor([&] { return ended > 0; }, 60000)) {
    std::fprintf(stderr, "step_picture_bench: the page did not load\n");
    return 1;
  }
  test_support::Pause(1000);  // drawn

  QTemporaryDir folder;
  std::vector<double> grab_ms;
  std::vector<double> write_ms;
  qint64 bytes = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto grabbed = Clock::now();
    const QImage picture = box.Picture();
    grab_ms.push_back(Milliseconds(Clock::now() - grabbed));
    const QString path = folder.filePath(QStringLiteral("shots/%1.png").arg(run));
    const auto writing = Clock::now();
    if (!QtBrowserBox::WritePicture(picture, path)) {
      std::fprintf(stderr, "step_picture_bench: could not write %s\n", qPrintable(path));
      return 1;
    }
    write_ms.push_back(Milliseconds(Clock::now() - writing));
    bytes = QFileInfo(path).size();
    test_support::Pause(20);
  }
  std::printf("shot_grab_ms=%.2f ms\n", Median(grab_ms));
  std::printf("shot_write_ms=%.2f ms\n", Median(write_ms));
  std::printf("shot_file_kb=%.0f KiB\n", bytes / 1024.0);
  return 0;
}
