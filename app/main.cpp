#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "app/main_window.h"
#include "app/site_runtime.h"
#include "notice/notice.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/posix/curl_http_client.h"
#include "platform/posix/live_display.h"
#include "platform/posix/systemd_service_manager.h"
#include "platform/qt/chromium_setup.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/termination_signals.h"
#include "platform/time_scale.h"
#include "site/command_line.h"
#include "site/live_view.h"
#include "site/site_folder.h"
#include "site/site_lock.h"
#include "site/site_settings.h"
#include "site/site_status.h"

namespace {

// Exit codes: 0 a normal end (and --help), 1 the site already runs in another
// start, 2 the command line or the site folder cannot be used. --status has
// its own (site_status.h).
constexpr int kAlreadyRunning = 1;
constexpr int kCannotStart = 2;
// How long a refused start waits for the running tool to take its request.
constexpr int kShowRequestBoundMs = 2000;

// What the command line settles before Qt starts, so that --help and a
// mistyped option need no display: the exit code, or none to go on.
std::optional<int> EndBeforeQt(const site::CommandLine& command_line) {
  if (!command_line.error.empty()) {
    std::fprintf(stderr, "%s\n\n%s", command_line.error.c_str(), site::kUsage);
    return kCannotStart;
  }
  if (command_line.help) {
    std::fputs(site::kUsage, stdout);
    return 0;
  }
  if (command_line.status) return site::PrintStatus(command_line);
  if (command_line.live) return site::PrintLive(command_line);
  return std::nullopt;
}

// The site folder, made if need be; empty, and said why, when it cannot be.
std::string MakeSiteFolder(const site::CommandLine& command_line) {
  const std::string folder =
      site::ChooseSiteFolder(site::CurrentSiteFolderFacts(command_line.site));
  if (!folder.empty() && platform::MakeDirectories(folder)) return folder;
  std::fprintf(
      stderr, u8"无法创建站点文件夹：%s\n",
      folder.empty() ? u8"（未知：没有 --site，程序文件夹不可写，也没有 HOME）" : folder.c_str());
  return {};
}

// For tests only: the schedule's timers and waits run faster.
double TimeScale() {
  const platform::TimeScale scale =
      platform::ParseTimeScale(std::getenv(platform::kTimeScaleVariable));
  if (!scale.complaint.empty()) {
    std::fprintf(stderr, "%s\n", scale.complaint.c_str());
  } else if (scale.factor != 1) {
    std::fprintf(stderr, u8"%s=%g：计划时间加快 %g 倍（仅供测试）\n", platform::kTimeScaleVariable,
                 scale.factor, scale.factor);
  }
  return scale.factor;
}

// A start that cannot go on prints `reason` (UTF-8) and `folder` on stderr,
// then shows them in a box until it is answered or closes by itself.
void TellRefusal(platform::qt::QtEventLoop& loop, const std::string& reason,
                 const std::string& folder) {
  std::fprintf(stderr, "%s%s\n", reason.c_str(), folder.c_str());
  // Quitting closes every open box with its neutral answer.
  QTimer closing;
  closing.setSingleShot(true);
  QObject::connect(&closing, &QTimer::timeout, [&loop] { loop.RequestQuit(); });
  closing.start(site::kRefusalShownMs);
  loop.ShowMessageBox(platform::qt::FromQString(QString::fromUtf8(reason.data(), reason.size()) +
                                                platform::qt::PathToQString(folder)),
                      std::nullopt, platform::MessageBoxButtons::kOk);
}

// Why the site cannot be run from here (UTF-8, to be followed by the folder)
// and the exit code, or none once the folder's lock is this start's. Needs no
// display, so that a run without one refuses before making its own.
struct Refused {
  std::string reason;
  int code = kCannotStart;
};
std::optional<Refused> Refusal(const std::string& folder, site::SiteLock& lock) {
  if (!site::BrowserProfileFitsIn(folder)) {
    return Refused{u8"站点文件夹的路径太长（最多 " + std::to_string(site::kLongestSiteFolder) +
                   u8" 字节），浏览器无法在其中保存登录："};
  }
  switch (lock.Acquire()) {
    case site::SiteLock::Outcome::kAcquired: return std::nullopt;
    case site::SiteLock::Outcome::kRunningElsewhere:
      lock.AskRunningToShow(kShowRequestBoundMs);
      return Refused{u8"此站点已在运行：", kAlreadyRunning};
    case site::SiteLock::Outcome::kFailed: break;
  }
  return Refused{u8"无法锁定站点文件夹："};
}

// What --status and --live read of the live view: `web` the web viewer's
// address while it serves, empty once it has failed.
void WriteLiveAddress(const site::SitePaths& site, const platform::posix::LiveDisplayState& state,
                      const std::string& web) {
  site::WriteLiveAddress(site::LiveAddressFile(site),
                         {web, state.vnc ? site::LiveSocketFile(site) : std::string(), state.display});
}

// The display a run without one makes for itself, with the site's live view,
// DISPLAY and XAUTHORITY set for Qt and Chromium; none when it could not start
// (said on stderr). What of the live view could not start is in `problems`.
struct OwnDisplay {
  std::unique_ptr<platform::posix::LiveDisplay> display;
  std::vector<std::string> problems;
};
OwnDisplay StartOwnDisplay(const site::SitePaths& site) {
  OwnDisplay own;
  const site::LiveListen listen =
      site::ChooseLiveListen(site::ReadSiteSettings(site.site_settings).settings.live_listen);
  platform::posix::LiveDisplayPlan plan;
  plan.folder = site.live;
  plan.secret_file = site::LiveSecretFile(site);
  plan.socket = site::LiveSocketFile(site);
  platform::MakeDirectories(site.logs);
  plan.log_file = platform::JoinPath(site.logs, "live-view.log");
  plan.desktop_name = std::string(site::kApplicationName) + " " + platform::NameOf(site.folder);
  if (listen.problem.empty()) plan.web = platform::posix::LiveDisplayPlan::Web{listen.host, listen.port};
  own.display = std::make_unique<platform::posix::LiveDisplay>(plan);
  const platform::posix::LiveDisplayState& state = own.display->state();
  if (!listen.problem.empty()) own.problems.push_back(listen.problem);
  own.problems.insert(own.problems.end(), state.problems.begin(), state.problems.end());
  if (state.display.empty()) {
    std::fprintf(stderr, u8"没有显示器，也无法启动私有显示器：\n");
    for (const std::string& problem : own.problems) std::fprintf(stderr, "%s\n", problem.c_str());
    own.display.reset();
    return own;
  }
  setenv("DISPLAY", state.display.c_str(), 1);
  setenv("XAUTHORITY", state.xauthority.c_str(), 1);
  WriteLiveAddress(site, state, state.web_address);
  return own;
}

// The web viewer runs while browsers use it: started when a connection waits
// on its socket, it ends by itself a while after the last one, so that a site
// at rest keeps only its display. One that cannot start or ends otherwise is
// closed, and `failed` tells it once.
class OnDemandWebViewer {
 public:
  OnDemandWebViewer(platform::posix::LiveDisplay& display, std::function<void()> failed)
      : display_(display),
        failed_(std::move(failed)),
        asked_(display.web_listener(), QSocketNotifier::Read) {
    QObject::connect(&asked_, &QSocketNotifier::activated, [this] { Start(); });
  }

 private:
  void Start() {
    asked_.setEnabled(false);
    if (!display_.StartWebViewer()) return Fail();
    ended_ = std::make_unique<QSocketNotifier>(display_.web_viewer_status(), QSocketNotifier::Read);
    QObject::connect(ended_.get(), &QSocketNotifier::activated, [this] { Ended(); });
  }
  void Ended() {
    // Its pipe goes with the viewer; the notifier once its signal is handled.
    ended_->setEnabled(false);
    ended_.release()->deleteLater();
    if (!display_.TakeWebViewerEnd()) return Fail();
    asked_.setEnabled(true);
  }
  void Fail() {
    display_.CloseWebViewer();
    failed_();
  }

  platform::posix::LiveDisplay& display_;
  std::function<void()> failed_;
  QSocketNotifier asked_;
  std::unique_ptr<QSocketNotifier> ended_;
};

// One line per named widget of `window` on stdout, for the demo, soak and
// bench scripts, so that they click what the tool itself reports instead of
// copies of its layout: "control <name> <x> <y> <width> <height>", in the
// window's own coordinates (what xdotool's --window takes).
void PrintControls(const QWidget& window) {
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (widget->objectName().isEmpty()) continue;
    const QPoint at = widget->mapTo(&window, QPoint(0, 0));
    std::printf("control %s %d %d %d %d\n", widget->objectName().toUtf8().constData(), at.x(),
                at.y(), widget->width(), widget->height());
  }
  std::fflush(stdout);
}

// The window, then the site runtime, until the window closes.
int RunSite(platform::qt::QtEventLoop& loop, const site::SitePaths& site, double time_scale,
            site::SiteLock& lock, bool print_controls, OwnDisplay& own) {
  platform::posix::CurlHttpClient http;
  platform::qt::QtShell shell;
  platform::posix::SystemdServiceManager service_manager;
  app::MainWindow window({site, {site.browser_profile}, &shell});
  app::SiteRuntime runtime(window, loop, site, time_scale,
                           {notice::NoticeUrl(NOTICE_HOST), &http, &shell, &service_manager,
                            own.problems});
  std::optional<OnDemandWebViewer> web_viewer;
  if (own.display && own.display->web_listener() >= 0) {
    web_viewer.emplace(*own.display, [&] {
      WriteLiveAddress(site, own.display->state(), {});
      runtime.SayProblem(u8"远程视图的网页查看器已停止（见 logs/live-view.log）");
    });
  }
  lock.ListenForShowRequests([&window] {
    window.showNormal();
    window.raise();
    window.activateWindow();
  });
  platform::qt::CloseOnTerminationSignals(&window, [&window] { window.Close(); });
  window.show();
  if (print_controls) PrintControls(window);
  return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  const site::CommandLine command_line =
      site::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (const std::optional<int> code = EndBeforeQt(command_line)) return *code;
  const std::string site_folder = MakeSiteFolder(command_line);
  if (site_folder.empty()) return kCannotStart;
  const double time_scale = TimeScale();

  const site::SitePaths site = site::SitePathsIn(site_folder);
  site::SiteLock lock(site);
  const std::optional<Refused> refused = Refusal(site_folder, lock);
  OwnDisplay own;
  if (site::NeedsOwnDisplay(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                            std::getenv("QT_QPA_PLATFORM"))) {
    // Nobody would see a box on a display made for it.
    if (refused) {
      std::fprintf(stderr, "%s%s\n", refused->reason.c_str(), site_folder.c_str());
      return refused->code;
    }
    own = StartOwnDisplay(site);
    if (!own.display) return kCannotStart;
  } else if (!refused) {
    // Left by a run that was killed: this one has no live view.
    std::remove(site::LiveAddressFile(site).c_str());
  }

  platform::qt::PrepareChromium();
  // Qt takes options of its own (-reverse, -style, -platform ...) from the
  // arguments it is given, so a site folder named like one would change the
  // window: the arguments are the tool's alone, and Qt gets the program's name.
  char program_name[] = "quorvin-assistant";
  int qt_argc = 1;
  char* qt_argv[] = {argc > 0 ? argv[0] : program_name, nullptr};
  int code = 0;
  {
    QApplication application(qt_argc, qt_argv);
    QApplication::setApplicationName(QString::fromLatin1(site::kApplicationName));
    platform::qt::QtEventLoop loop(time_scale);
    if (refused) {
      TellRefusal(loop, refused->reason, site_folder);
      return refused->code;
    }
    code = RunSite(loop, site, time_scale, lock, command_line.print_controls, own);
  }
  // The display goes after Qt has let go of it.
  if (own.display) std::remove(site::LiveAddressFile(site).c_str());
  return code;
}
