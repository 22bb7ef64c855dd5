// The live view as an operator's browser sees it: the real tool run with no
// display, noVNC from its web viewer in Chromium, directly and through nginx
// with the location block the package ships. The page loads, its WebSocket
// connects with the site's secret and shows the tool's window; a wrong secret
// is turned away.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "site/live_view.h"
#include "tests/browser/page_errors.h"
#include "tests/support/qt_support.h"
#include "tests/support/temp_folder.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using test_support::Pause;
using test_support::WaitFor;

constexpr int kStartBoundMs = 30000;
constexpr int kConnectBoundMs = 20000;

QString ReadAll(const QString& path) {
  return QString::fromStdString(test_support::ReadBytes(path.toStdString()));
}

quint16 FreePort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The real tool on a site of its own, with no display: it starts its own and
// the live view, on the web viewer address given.
class DisplaylessTool {
 public:
  explicit DisplaylessTool(quint16 web_port) {
    QFile settings(folder_.filePath(u"site.ini"_s));
    if (web_port != 0 && settings.open(QIODevice::WriteOnly)) {
      settings.write(u"[live]\nlisten=127.0.0.1:%1\n"_s.arg(web_port).toUtf8());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"XAUTHORITY"_s}) {
      environment.remove(name);
    }
    environment.insert(u"XDG_DATA_HOME"_s, folder_.filePath(u"data"_s));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(TOOL_EXECUTABLE), {u"--site"_s, folder_.path()});
  }
  ~DisplaylessTool() {
    process_.terminate();
    if (!process_.waitForFinished(15000)) process_.kill();
  }

  // The web viewer's address, once the tool has written it; empty if never.
  QString AwaitWeb() {
    QString web;
    WaitFor(
        [&] {
          web = QString::fromStdString(
              site::ReadLiveAddress(folder_.filePath(u"live/address"_s).toStdString()).web);
          return !web.isEmpty() || process_.state() == QProcess::NotRunning;
        },
        kStartBoundMs);
    return web;
  }
  QString Secret() const { return ReadAll(folder_.filePath(u"live/secret"_s)).trimmed(); }
  QString Output() { return QString::fromUtf8(process_.readAll()); }

 private:
  QTemporaryDir folder_;
  QProcess process_;
};

// nginx on loopback with the shipped location block, the web viewer's port in
// place of the example's.
class Proxy {
 public:
  Proxy(quint16 port, quint16 web_port) : port_(port) {
    QString block = ReadAll(QStringLiteral(QUORVIN_EXAMPLES_DIR "/nginx-live-view.conf"));
    block.replace(u"127.0.0.1:6081"_s, u"127.0.0.1:%1"_s.arg(web_port));
    QFile config(folder_.filePath(u"nginx.conf"_s));
    const QString temp = folder_.path();
    if (block.isEmpty() || !config.open(QIODevice::WriteOnly)) return;
    config.write(u"daemon off;\nmaster_process off;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
                 "events {}\nhttp {\n  access_log %1/access.log;\n"
                 "  client_body_temp_path %1/body;\n  proxy_temp_path %1/proxy;\n"
                 "  fastcgi_temp_path %1/fastcgi;\n  uwsgi_temp_path %1/uwsgi;\n"
                 "  scgi_temp_path %1/scgi;\n"
                 "  server {\n    listen 127.0.0.1:%2;\n%3\n  }\n}\n"_s.arg(temp)
                     .arg(port)
                     .arg(block)
                     .toUtf8());
    config.close();
    const QString nginx = QStandardPaths::findExecutable(u"nginx"_s, {u"/usr/sbin"_s, u"/usr/bin"_s});
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(nginx, {u"-p"_s, temp, u"-c"_s, config.fileName()});
    ready_ = process_.waitForStarted(5000) &&
             WaitFor([&] {
               QTcpSocket probe;
               probe.connectToHost(QHostAddress::LocalHost, port_);
               return probe.waitForConnected(200);
             });
  }
  ~Proxy() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  bool Ready() const { return ready_; }
  QString Log() { return QString::fromUtf8(process_.readAll()) + ReadAll(folder_.filePath(u"error.log"_s)); }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  quint16 port_;
  bool ready_ = false;
};

// noVNC in a page of its own profile: "connected", "error: <status>", or
// "never" once the bound is over.
class Browser {
 public:
  Browser() : page_(new QWebEnginePage(&profile_, &view_)) {
    view_.setPage(page_);
    view_.resize(1280, 800);
    view_.show();
  }

  QString Connect(const QString& address) {
    view_.load(QUrl(address));
    QString state = u"never"_s;
    WaitFor(
        [&] {
          state = Evaluate(
                      u"(() => { const root = document.documentElement;"
                      " const status = document.getElementById('noVNC_status');"
                      " if (root && root.classList.contains('noVNC_connected')) return 'connected';"
                      " if (status && status.classList.contains('noVNC_status_error'))"
                      "   return 'error: ' + status.textContent;"
                      " return 'never'; })()"_s)
                      .toString();
          if (state.isEmpty()) state = u"never"_s;  // between pages
          return state != u"never"_s;
        },
        kConnectBoundMs);
    return state;
  }

  // How many distinct colours a sample of the remote screen's canvas shows.
  int CanvasColours() {
    return Evaluate(u"(() => { const c = document.querySelector('#noVNC_container canvas');"
                    " if (!c || !c.width) return 0;"
                    " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                    " const seen = new Set();"
                    " for (let i = 0; i < d.length; i += 4 * 997) seen.add(d[i] << 16 | d[i + 1] << 8 | d[i + 2]);"
                    " return seen.size; })()"_s)
        .toInt();
  }

  bool Save(const QString& name) {
    return view_.grab().save(QDir(QStringLiteral(TEST_OUTPUT_DIR)).filePath(name));
  }

 private:
  QVariant Evaluate(const QString& script) {
    QVariant result;
    bool done = false;
    page_->runJavaScript(script, [&](const QVariant& value) {
      result = value;
      done = true;
    });
    WaitFor([&] { return done; }, 5000);
    return result;
  }

  QWebEngineProfile profile_;
  QWebEngineView view_;
  QWebEnginePage* page_;
};

TEST(LiveViewBrowser, NoVncConnectsWithTheSecretDirectlyAndThroughTheProxy) {
  // noVNC's own: Debian's package leaves out the package.json its page asks
  // for, and a refused secret is an error on its console.
  const browser_tests::ExpectPageErrors novnc_errors;
  const quint16 web_port = FreePort();
  ASSERT_NE(web_port, 0);
  DisplaylessTool tool(web_port);
  const QString web = tool.AwaitWeb();
  ASSERT_EQ(web, u"http://127.0.0.1:%1/"_s.arg(web_port)) << tool.Output().toStdString();
  const QString secret = tool.Secret();
  ASSERT_EQ(secret.size(), 8);

  {
    Browser browser;
    EXPECT_TRUE(browser.Connect(web + u"vnc.html#autoconnect=1&password=wrong-secret"_s)
                    .startsWith(u"error: "_s));
  }
  Browser browser;
  ASSERT_EQ(browser.Connect(web + u"vnc.html#autoconnect=1&resize=scale&password="_s + secret),
            u"connected"_s);
  // The tool's window, drawn over the display's black.
  EXPECT_TRUE(WaitFor([&] { return browser.CanvasColours() > 8; }, kConnectBoundMs));
  Pause(1500);
  EXPECT_TRUE(browser.Save(u"browser-live-view.png"_s));

  const quint16 proxy_port = FreePort();
  Proxy proxy(proxy_port, web_port);
  ASSERT_TRUE(proxy.Ready()) << proxy.Log().toStdString();
  Browser proxied;
  EXPECT_EQ(proxied.Connect(u"http://127.0.0.1:%1/quorvin/shop/vnc.html#path=quorvin/shop/"
                            "websockify&autoconnect=1&password=%2"_s.arg(proxy_port)
                                .arg(secret)),
            u"connected"_s)
      << proxy.Log().toStdString();
  EXPECT_TRUE(WaitFor([&] { return proxied.CanvasColours() > 8; }, kConnectBoundMs));
}

}  // namespace
