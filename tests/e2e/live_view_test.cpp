// The tool run with no display, as on a server: it makes its own, and a person
// reaches its window from afar through the live view with the site's secret.
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>

#include "tests/e2e/session.h"
#include "tests/support/loopback_http_server.h"

using namespace Qt::Literals::StringLiterals;

namespace e2e {
namespace {

using sample_back_end::Event;

constexpr int kLiveViewBoundMs = 30000;

// What a running tool's live view is, read as an operator reads it.
struct LiveView {
  QString web;
  QString socket;
  QString display;
  QString xauthority;
  QString folder;
};

// The permission bits of `path`; -1 when it is not there.
int ModeOf(const QString& path) {
  struct stat facts {};
  return stat(path.toLocal8Bit().constData(), &facts) == 0 ? static_cast<int>(facts.st_mode & 0777)
                                                           : -1;
}

QString LiveFolder(ToolInstall& tool) { return tool.SiteFolder() + u"/live"_s; }

// The live view the running tool wrote down; empty fields once the bound is
// over without one.
LiveView AwaitLiveView(ToolInstall& tool) {
  LiveView view;
  view.folder = LiveFolder(tool);
  view.xauthority = view.folder + u"/xauthority"_s;
  WaitFor(
      [&] {
        QFile file(view.folder + u"/address"_s);
        if (!file.open(QIODevice::ReadOnly)) return !tool.Running();
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
          if (line.startsWith(u"web="_s)) view.web = line.mid(4);
          if (line.startsWith(u"socket="_s)) view.socket = line.mid(7);
          if (line.startsWith(u"display="_s)) view.display = line.mid(8);
        }
        return !view.display.isEmpty() || !tool.Running();
      },
      kLiveViewBoundMs);
  return view;
}

// `program` run against the tool's own display, with its key.
CommandResult OnDisplay(const LiveView& view, const QString& program, const QStringList& arguments) {
  return Run(u"env"_s, QStringList{u"DISPLAY="_s + view.display,
                                   u"XAUTHORITY="_s + view.xauthority, program} +
                           arguments);
}

// Where the tool's main window sits on its own display; null when it has none.
QPoint ToolWindowOrigin(const LiveView& view, qint64 pid) {
  QPoint origin;
  WaitFor(
      [&] {
        const QStringList windows =
            OnDisplay(view, u"xdotool"_s,
                      {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)})
                .output.split(u'\n', Qt::SkipEmptyParts);
        for (const QString& window : windows) {
          if (!OnDisplay(view, u"xdotool"_s, {u"getwindowname"_s, window})
                   .output.startsWith(kToolTitle)) {
            continue;
          }
          const QRegularExpressionMatch at =
              QRegularExpression(u"Position: (\\d+),(\\d+)"_s)
                  .match(OnDisplay(view, u"xdotool"_s, {u"getwindowgeometry"_s, window}).output);
          if (at.hasMatch()) origin = QPoint(at.captured(1).toInt(), at.captured(2).toInt());
        }
        return !origin.isNull();
      },
      kWindowBoundMs);
  return origin;
}

// --live, as the folder's owner runs it in a terminal (script gives it one).
QString LiveCommandOutput(ToolInstall& tool) {
  return Run(u"script"_s, {u"-qec"_s,
                           u"'%1' --live --site '%2'"_s.arg(tool.Executable(), tool.SiteFolder()),
                           u"/dev/null"_s})
      .output;
}

QString SecretIn(const QString& live_output) {
  return QRegularExpression(u"口令：([A-Za-z0-9]{8})"_s).match(live_output).captured(1);
}

// The three words of an RFB 3.8 greeting up to the server's security types.
struct Greeting {
  QByteArray version;
  QByteArray types;
  bool refuses_wrong_answer = false;
};

// Talks VNC to `socket` as a client without the secret: what it offers, and
// whether it refuses an answer made without the secret.
Greeting Greet(const QString& socket) {
  Greeting greeting;
  QLocalSocket peer;
  peer.connectToServer(socket);
  if (!peer.waitForConnected(kCommandBoundMs)) return greeting;
  const auto read = [&peer](qint64 count) {
    QByteArray bytes;
    while (bytes.size() < count && (peer.bytesAvailable() > 0 || peer.waitForReadyRead(5000))) {
      bytes += peer.read(count - bytes.size());
    }
    return bytes;
  };
  greeting.version = read(12);
  peer.write("RFB 003.008\n");
  const QByteArray count = read(1);
  if (count.size() != 1) return greeting;
  greeting.types = read(static_cast<unsigned char>(count[0]));
  if (!greeting.types.contains('\x02')) return greeting;
  peer.write(QByteArray(1, '\x02'));
  if (read(16).size() != 16) return greeting;  // the challenge
  peer.write(QByteArray(16, '\x5a'));          // no answer made with the secret
  const QByteArray result = read(4);
  greeting.refuses_wrong_answer = result == QByteArray("\0\0\0\1", 4);
  return greeting;
}

// TigerVNC's viewer on the test's display, full screen, connected to a
// site's VNC socket with the secret as --live gave it.
class Viewer {
 public:
  bool Start(const QString& socket, const QString& secret) {
    QProcess obfuscate;
    obfuscate.start(u"vncpasswd"_s, {u"-f"_s});
    obfuscate.write((secret + u"\n"_s).toUtf8());
    obfuscate.closeWriteChannel();
    if (!obfuscate.waitForFinished(kCommandBoundMs) || !folder_.isValid()) return false;
    const QString secret_file = folder_.filePath(u"secret"_s);
    if (!WriteFile(secret_file, obfuscate.readAllStandardOutput())) return false;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(u"xtigervncviewer"_s,
                   {u"-passwd"_s, secret_file, u"-FullScreen"_s, u"-RemoteResize=0"_s,
                    u"-Shared"_s, u"-AlertOnFatalError=0"_s, socket});
    WaitFor(
        [&] {
          const QStringList windows = VisibleWindowsOf(process_.processId());
          if (!windows.isEmpty()) window_ = windows.front();
          return !window_.isEmpty() || process_.state() == QProcess::NotRunning;
        },
        kWindowBoundMs);
    // The first picture of the remote screen.
    Pause(kPaintSettleMs);
    return !window_.isEmpty();
  }
  ~Viewer() {
    process_.terminate();
    if (!process_.waitForFinished(kExitBoundMs)) process_.kill();
  }
  const QString& window() const { return window_; }
  QString Output() { return QString::fromUtf8(process_.readAll()); }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  QString window_;
};

// The pids of `root` and every process under it.
QSet<qint64> ProcessTree(qint64 root) {
  QSet<qint64> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const QString& name : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
      bool number = false;
      const qint64 pid = name.toLongLong(&number);
      if (!number || tree.contains(pid)) continue;
      QFile stat(u"/proc/%1/stat"_s.arg(name));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QString text = QString::fromLatin1(stat.readAll());
      const qint64 parent = text.mid(text.lastIndexOf(u')') + 4).section(u' ', 0, 0).toLongLong();
      if (tree.contains(parent)) {
        tree.insert(pid);
        grew = true;
      }
    }
  }
  return tree;
}

// The TCP sockets the tool's processes listen on, as `ss -ltnp` lists them.
QStringList ListeningLines(qint64 tool_pid) {
  const QSet<qint64> tree = ProcessTree(tool_pid);
  QStringList lines;
  for (const QString& line : Run(u"ss"_s, {u"-ltnpH"_s}).output.split(u'\n')) {
    for (const QRegularExpressionMatch& pid :
         QRegularExpression(u"pid=(\\d+)"_s).globalMatch(line)) {
      if (tree.contains(pid.captured(1).toLongLong())) {
        lines << line.simplified();
        break;
      }
    }
  }
  return lines;
}

// A logged-out cycle leaves its picture and its alert names the live view;
// through it a person sees the login page, logs in, presses 开始挂机, and the
// next cycle is ok with the alert cleared. The secret shows only where the
// folder's owner asks for it.
TEST(LiveView, ALostLogInIsMendedThroughTheLiveView) {
  // 0 minutes of collecting: a round is its generation phase.
  // The interval outlasts the test: its rounds are those pressed for.
  Session session(u"0"_s, u"5"_s, kSchedulePace);
  // The alert's webhook, and the live view as the operator reaches it.
  test_support::LoopbackHttpServer hooks(
      test_support::LoopbackHttpServer::Response("200 OK", R"({"errcode":0})"));
  const QString live_url = u"https://ops.example.test/quorvin/shop/vnc.html"_s;
  const quint16 metrics_port = FreePort();
  ASSERT_NE(metrics_port, 0);
  ASSERT_TRUE(WriteFile(session.tool().SiteFolder() + u"/site.ini"_s,
                        u"[alert]\nwebhook=%1\n[metrics]\nlisten=127.0.0.1:%2\n[live]\nurl=%3\n"_s
                            .arg(QString::fromStdString(hooks.Url("/hook")))
                            .arg(metrics_port)
                            .arg(live_url)
                            .toUtf8()));
  session.RunWithoutDisplay();
  const qint64 started_at = session.Now();
  ASSERT_TRUE(session.Launch());
  const LiveView view = AwaitLiveView(session.tool());
  ASSERT_FALSE(view.web.isEmpty()) << session.Describe();
  ASSERT_FALSE(view.socket.isEmpty()) << session.Describe();

  const QString live = LiveCommandOutput(session.tool());
  const QString secret = SecretIn(live);
  ASSERT_FALSE(secret.isEmpty()) << live.toStdString();
  EXPECT_TRUE(live.contains(view.web + u"vnc.html#autoconnect=1&resize=scale&password="_s + secret))
      << live.toStdString();
  EXPECT_TRUE(live.contains(u"ssh -N -L "_s)) << live.toStdString();
  // Not on a terminal, the secret is not printed.
  EXPECT_FALSE(
      e2e::Run(session.tool().Executable(), {u"--live"_s, u"--site"_s, session.tool().SiteFolder()})
          .output.contains(secret));

  const QStringList listening = ListeningLines(session.tool().Pid());
  std::cout << "ss -ltnp of the tool's processes:\n"
            << listening.join(u'\n').toStdString() << std::endl;
  ASSERT_FALSE(listening.isEmpty());
  for (const QString& line : listening) {
    EXPECT_TRUE(line.contains(u" 127.0.0.1:"_s)) << line.toStdString();
  }
  EXPECT_EQ(ModeOf(view.socket), 0600) << "the VNC socket is the folder owner's alone";

  Viewer viewer;
  ASSERT_TRUE(viewer.Start(view.socket, secret)) << viewer.Output().toStdString();
  const QPoint origin = ToolWindowOrigin(view, session.tool().Pid());
  ASSERT_FALSE(origin.isNull());
  session.SeeThrough(viewer.window(), origin);
  ASSERT_GE(session.AwaitEvent(u"load login"_s, started_at, kRequestBoundMs), 0)
      << session.Describe();
  ASSERT_TRUE(session.LogInOnPage());

  // The back end forgets the log-in: the round meets the login page.
  session.back_end().DropSessions();
  session.PressStart();
  const auto journal_has = [&](const QString& what) {
    return WaitFor([&] { return JournalOf(session).contains(what); },
                   kSchedulePace.Real(60000) + kSlackMs);
  };
  ASSERT_TRUE(journal_has(u"\tcycle=1\tend\tlogged-out"_s)) << session.Describe();
  ASSERT_TRUE(journal_has(u"\tcycle=1\talert\traised"_s)) << session.Describe();
  const QStringList first = CycleLines(JournalOf(session), 1);
  EXPECT_EQ(first.filter(u"\tshot=shots/shot-"_s).size(), 1) << first.join(u'\n').toStdString();
  EXPECT_TRUE(SaveScreenshot(u"e2e-live-view-login-page.png"_s));

  // A person, through the viewer: the log-in, then a round at once.
  ASSERT_TRUE(session.LogInOnPage()) << viewer.Output().toStdString();
  session.PressStart();
  ASSERT_TRUE(journal_has(u"\tcycle=2\tend\tok"_s)) << session.Describe();
  ASSERT_TRUE(journal_has(u"\tcycle=2\talert\tcleared"_s)) << session.Describe();
  Pause(kPaintSettleMs);  // the viewer's next picture
  EXPECT_TRUE(SaveScreenshot(u"e2e-live-view-mended.png"_s));

  // The secret is the folder owner's: in no journal line, output, status,
  // metric or webhook body.
  const QString status = e2e::Run(session.tool().Executable(),
                                  {u"--status"_s, u"--site"_s, session.tool().SiteFolder()})
                             .output;
  const QString status_json =
      e2e::Run(session.tool().Executable(),
               {u"--status"_s, u"--json"_s, u"--site"_s, session.tool().SiteFolder()})
          .output;
  EXPECT_TRUE(status.contains(view.web + u"vnc.html"_s)) << status.toStdString();
  EXPECT_TRUE(status_json.contains(u"\"live_view\": \"%1vnc.html\""_s.arg(view.web)))
      << status_json.toStdString();
  const QString metrics = Get(u"http://127.0.0.1:%1/metrics"_s.arg(metrics_port));
  EXPECT_FALSE(metrics.isEmpty());
  // The raise and the clear, each leading to the live view.
  QString webhook_bodies;
  WaitFor(
      [&] {
        webhook_bodies.clear();
        for (const auto& request : hooks.FullRequests()) {
          webhook_bodies += QString::fromStdString(request.body) + u"\n"_s;
        }
        return webhook_bodies.count(u"\"live_url\":\""_s + live_url) >= 2;
      },
      kRequestBoundMs);
  EXPECT_EQ(webhook_bodies.count(u"\"live_url\":\""_s + live_url), 2)
      << webhook_bodies.toStdString();
  for (const QString& text : {JournalOf(session), session.tool().AllOutput(), status, status_json,
                              metrics, webhook_bodies}) {
    EXPECT_FALSE(text.contains(secret));
  }
}

// Two sites on one machine: each its own display, socket, web viewer and
// secret; none lets in a client without the secret.
TEST(LiveView, TwoSitesHaveLiveViewsOfTheirOwnAndNoneLetsInWithoutTheSecret) {
  ToolInstall first;
  ToolInstall second;
  LiveView views[2];
  QString secrets[2];
  ToolInstall* tools[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(tools[i]->Ready());
    tools[i]->RunWithoutDisplay();
    ASSERT_TRUE(tools[i]->Start());
  }
  for (int i = 0; i < 2; ++i) {
    views[i] = AwaitLiveView(*tools[i]);
    ASSERT_FALSE(views[i].web.isEmpty()) << tools[i]->Output().toStdString();
    secrets[i] = SecretIn(LiveCommandOutput(*tools[i]));
    ASSERT_FALSE(secrets[i].isEmpty());
    EXPECT_EQ(ModeOf(views[i].folder), 0700);
    EXPECT_EQ(ModeOf(views[i].folder + u"/secret"_s), 0600);
    const Greeting greeting = Greet(views[i].socket);
    EXPECT_EQ(greeting.version, "RFB 003.008\n");
    EXPECT_EQ(greeting.types, QByteArray(1, '\x02')) << "the secret's check and nothing else";
    EXPECT_TRUE(greeting.refuses_wrong_answer);
  }
  EXPECT_NE(views[0].display, views[1].display);
  EXPECT_NE(views[0].socket, views[1].socket);
  EXPECT_NE(views[0].web, views[1].web);
  EXPECT_NE(secrets[0], secrets[1]);

  // The secret stays the site's across starts.
  first.Kill();
  QFile::remove(views[0].folder + u"/address"_s);  // left by the kill
  ASSERT_TRUE(first.Start());
  views[0] = AwaitLiveView(first);
  EXPECT_EQ(SecretIn(LiveCommandOutput(first)), secrets[0]);
}

// The web viewer starts at a browser's request; killed (it should not end
// otherwise than idle), it is said once and no longer shown as the live view.
TEST(LiveView, AWebViewerThatEndsIsSaidOnceAndShownNoMore) {
  ToolInstall tool;
  ASSERT_TRUE(tool.Ready());
  tool.RunWithoutDisplay();
  ASSERT_TRUE(tool.Start());
  const LiveView view = AwaitLiveView(tool);
  ASSERT_FALSE(view.web.isEmpty()) << tool.Output().toStdString();
  const auto viewer = [&] {
    for (const qint64 pid : ProcessTree(tool.Pid())) {
      QFile name(u"/proc/%1/comm"_s.arg(pid));
      if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "websockify") return pid;
    }
    return qint64{0};
  };
  // It runs only while a browser uses it: started by the first request.
  EXPECT_EQ(viewer(), 0);
  EXPECT_TRUE(Get(view.web + u"vnc.html"_s).contains(u"noVNC"_s));
  const qint64 running = viewer();
  ASSERT_NE(running, 0);
  ASSERT_EQ(kill(static_cast<pid_t>(running), SIGKILL), 0);

  const QString said = u"远程视图的网页查看器已停止"_s;
  ASSERT_TRUE(WaitFor([&] { return tool.AllOutput().contains(said); }, kLiveViewBoundMs))
      << tool.Output().toStdString();
  const QString status =
      e2e::Run(tool.Executable(), {u"--status"_s, u"--site"_s, tool.SiteFolder()}).output;
  EXPECT_FALSE(status.contains(view.web)) << status.toStdString();
  EXPECT_TRUE(status.contains(view.socket)) << "the VNC socket still serves";
  Pause(kPaintSettleMs);
  EXPECT_TRUE(tool.Running());
  EXPECT_EQ(tool.AllOutput().count(said), 1);
  const QString journal = JournalIn(tool.SiteFolder());
  EXPECT_TRUE(journal.contains(u"\trun\tproblems\twhy="_s + said)) << journal.toStdString();
}

// What keeps the live view, or its web viewer, from starting is named once,
// and the tool runs on without it.
struct BadCase {
  const char* name;
  // site.ini's [live] listen=, %1 a port the test holds.
  const char* listen;
  // The programs found on PATH; empty: PATH as it is.
  QStringList programs;
  const char* named;
  bool vnc;
};

class LiveViewBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(LiveViewBadInput, IsNamedOnceAndTheToolRunsOnWithoutIt) {
  const BadCase& bad = GetParam();
  ToolInstall tool;
  ASSERT_TRUE(tool.Ready());
  QTcpServer held;
  ASSERT_TRUE(held.listen(QHostAddress::LocalHost, 0));
  QTemporaryDir bin;
  if (!bad.programs.isEmpty()) {
    for (const QString& program : bad.programs) {
      ASSERT_TRUE(QFile::link(u"/usr/bin/"_s + program, bin.filePath(program)));
    }
    tool.SetEnvironment(u"PATH"_s, bin.path());
  }
  ASSERT_TRUE(QDir().mkpath(tool.SiteFolder()));
  ASSERT_TRUE(WriteFile(tool.SiteFolder() + u"/site.ini"_s,
                        QString(u"[live]\nlisten="_s + QString::fromUtf8(bad.listen) + u"\n"_s)
                            .replace(u"%1"_s, QString::number(held.serverPort()))
                            .toUtf8()));
  tool.RunWithoutDisplay();
  ASSERT_TRUE(tool.Start());
  const LiveView view = AwaitLiveView(tool);
  ASSERT_FALSE(view.display.isEmpty()) << tool.Output().toStdString();
  EXPECT_TRUE(view.web.isEmpty());
  EXPECT_EQ(!view.socket.isEmpty(), bad.vnc);
  EXPECT_FALSE(ToolWindowOrigin(view, tool.Pid()).isNull()) << "the window is on its display";
  const QString named = QString::fromUtf8(bad.named);
  ASSERT_TRUE(WaitFor([&] { return tool.AllOutput().contains(named); }, kWindowBoundMs))
      << tool.Output().toStdString();
  Pause(kPaintSettleMs);
  EXPECT_TRUE(tool.Running());
  EXPECT_EQ(tool.AllOutput().count(named), 1) << tool.Output().toStdString();
  const QString journal = JournalIn(tool.SiteFolder());
  EXPECT_EQ(journal.count(named), 1) << journal.toStdString();
  EXPECT_TRUE(journal.contains(u"\tstart\tproblems\twhy="_s)) << journal.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    LiveView, LiveViewBadInput,
    testing::Values(
        BadCase{"ListenJunk", "every address", {}, u8"[live] listen=every address 无法使用", true},
        BadCase{"PortInUse", "127.0.0.1:%1", {}, u8"无法监听 127.0.0.1:", true},
        BadCase{"WebViewerMissing", "", {u"Xvnc"_s, u"Xvfb"_s, u"vncpasswd"_s},
                u8"找不到 websockify", true},
        BadCase{"VncServerMissing", "", {u"Xvfb"_s}, u8"找不到 Xvnc", false}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
