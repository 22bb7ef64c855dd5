#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include "alerts/alert_command.h"
#include "alerts/alert_webhook.h"
#include "alerts/desktop_alerts.h"
#include "alerts/desktop_notifier.h"
#include "app/alert_settings_page.h"
#include "app/control_map.h"
#include "app/header_band.h"
#include "app/history_page.h"
#include "app/main_window.h"
#include "app/site_settings_problems.h"
#include "app/start_refusal.h"
#include "cycle/collection_cycle.h"
#include "cycle/cycle_recorder.h"
#include "cycle/page_sleep.h"
#include "cycle/schedule_state.h"
#include "journal/journal_reader.h"
#include "journal/journal_sink.h"
#include "notice/notice.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/paths.h"
#include "platform/posix/curl_http_client.h"
#include "platform/posix/systemd_service_manager.h"
#include "platform/qt/chromium_setup.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/termination_signals.h"
#include "platform/time_scale.h"
#include "service/console_lines.h"
#include "service/metrics_endpoint.h"
#include "service/service_lines.h"
#include "service/service_status.h"
#include "site/command_line.h"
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

// Takes up the schedule that ran when the tool last ended (a crash, a kill,
// the watchdog, a reboot, the close button): its first cycle once the interval
// since the latest cycle's start is over, at once when that is past.
void ResumeScheduleIfItRan(cycle::SavedSchedule saved, const cycle::JournalHistory& history,
                           double time_scale, app::MainWindow& window,
                           cycle::CycleRecorder& recorder) {
  if (saved != cycle::SavedSchedule::kOn) return;
  if (window.CurrentSettings().AnyEmpty()) {
    std::fprintf(stderr, u8"上次运行时的挂机没有恢复：采集配置不完整\n");
    return;
  }
  const cycle::ClockReading now = platform::ReadClock();
  const int32_t due_ms = cycle::FirstCycleDueMs(
      history.latest_started ? std::optional<int64_t>(history.latest_started->epoch_seconds)
                             : std::nullopt,
      now.epoch_seconds,
      cycle::CollectionCycle::IntervalPeriodMs(window.CurrentSettings().interval_minutes),
      time_scale);
  // When that is by the clock: the schedule's milliseconds in real seconds.
  const auto real_seconds = static_cast<int64_t>(std::ceil(due_ms / time_scale / 1000));
  cycle::ClockReading first_cycle = now;
  first_cycle.local = platform::LocalTimeAfter(now.local, real_seconds);
  first_cycle.epoch_seconds += real_seconds;
  recorder.ScheduleResumed(first_cycle);
  window.ResumeSchedule(due_ms);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before Qt starts, so that --help and a mistyped option need no display.
  const site::CommandLine command_line =
      site::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!command_line.error.empty()) {
    std::fprintf(stderr, "%s\n\n%s", command_line.error.c_str(), site::kUsage);
    return kCannotStart;
  }
  if (command_line.help) {
    std::fputs(site::kUsage, stdout);
    return 0;
  }
  if (command_line.status) return site::PrintStatus(command_line);
  const std::string site_folder =
      site::ChooseSiteFolder(site::CurrentSiteFolderFacts(command_line.site));
  if (site_folder.empty() || !platform::MakeDirectories(site_folder)) {
    std::fprintf(stderr, u8"无法创建站点文件夹：%s\n",
                 site_folder.empty() ? u8"（未知：没有 --site，程序文件夹不可写，也没有 HOME）"
                                     : site_folder.c_str());
    return kCannotStart;
  }

  // For tests only: the schedule's timers and waits run faster.
  const platform::TimeScale time_scale =
      platform::ParseTimeScale(std::getenv(platform::kTimeScaleVariable));
  if (!time_scale.complaint.empty()) {
    std::fprintf(stderr, "%s\n", time_scale.complaint.c_str());
  } else if (time_scale.factor != 1) {
    std::fprintf(stderr, u8"%s=%g：计划时间加快 %g 倍（仅供测试）\n", platform::kTimeScaleVariable,
                 time_scale.factor, time_scale.factor);
  }

  platform::qt::PrepareChromium();
  // Qt takes options of its own (-reverse, -style, -platform ...) from the
  // arguments it is given, so a site folder named like one would change the
  // window: the arguments are the tool's alone, and Qt gets the program's name.
  char program_name[] = "quorvin-assistant";
  int qt_argc = 1;
  char* qt_argv[] = {argc > 0 ? argv[0] : program_name, nullptr};
  QApplication application(qt_argc, qt_argv);
  QApplication::setApplicationName(QString::fromLatin1(site::kApplicationName));
  platform::qt::QtEventLoop loop(time_scale.factor);

  if (!site::BrowserProfileFitsIn(site_folder)) {
    app::TellRefusal(loop,
                     u8"站点文件夹的路径太长（最多 " + std::to_string(site::kLongestSiteFolder) +
                         u8" 字节），浏览器无法在其中保存登录：",
                     site_folder);
    return kCannotStart;
  }

  const site::SitePaths site = site::SitePathsIn(site_folder);
  site::SiteLock lock(site);
  switch (lock.Acquire()) {
    case site::SiteLock::Outcome::kAcquired: break;
    case site::SiteLock::Outcome::kRunningElsewhere:
      lock.AskRunningToShow(kShowRequestBoundMs);
      app::TellRefusal(loop, u8"此站点已在运行：", site_folder);
      return kAlreadyRunning;
    case site::SiteLock::Outcome::kFailed:
      app::TellRefusal(loop, u8"无法锁定站点文件夹：", site_folder);
      return kCannotStart;
  }

  platform::posix::CurlHttpClient http;
  platform::qt::QtShell shell;
  app::MainWindow window(
      loop, {site, {site.browser_profile}, notice::NoticeUrl(NOTICE_HOST), &http, &shell});

  // Where alerts go and metrics are served; a bad value is named and left out.
  const site::SiteSettingsFile site_settings = site::ReadSiteSettings(site.site_settings);
  std::string settings_problems;
  // Said once, on stderr and in the header band, by the sinks' trouble line.
  const auto add_problem = [&settings_problems](const std::string& problem) {
    settings_problems += (settings_problems.empty() ? "" : u8"；") + problem;
  };
  for (const std::string& problem : site_settings.problems) add_problem(problem);
  const cycle::SavedSchedule saved_schedule = cycle::ReadSavedSchedule(site.schedule_state);
  // Only an operator's stop keeps a schedule off; this file is no such word,
  // but neither says it ran: the operator decides.
  if (saved_schedule == cycle::SavedSchedule::kUnreadable) {
    add_problem(u8"挂机状态无法读取，当作已停止挂机：" + site.schedule_state);
  }

  // What the cycles met, told in every place the operator may look: one sink
  // each, in this order.
  journal::JournalSink journal(site.logs);
  cycle::ScheduleStateSink schedule_state(site.schedule_state);
  alerts::DesktopNotifier notifier;
  alerts::DesktopAlerts desktop_alerts(notifier, window.windowTitle());
  service::ConsoleLines console_lines(
      stderr, platform::IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO));
  platform::posix::SystemdServiceManager service_manager;
  service::ServiceStatus service_status(service_manager, platform::ReadClock,
                                        [&window] { return window.IntervalTimer().RemainingMs(); });
  const alerts::AlertSite alert_site{window.windowTitle(),
                                     platform::qt::PathToQString(platform::NameOf(site.folder)),
                                     platform::qt::PathToQString(site.folder)};
  alerts::AlertCommand alert_command(alert_site, site_settings.settings.alert_command);
  alerts::AlertWebhook alert_webhook(http, alert_site, site_settings.settings.alert_webhook);
  app::SiteSettingsProblems site_settings_problems(settings_problems);
  cycle::PageSleep page_sleep(
      *window.BrowserBox(), loop,
      [&window]() -> std::optional<int64_t> { return window.IntervalTimer().RemainingMs(); },
      [&window] { return window.CurrentSettings().login_url; });
  std::vector<cycle::CycleSink*> sinks = {
      &journal,         &schedule_state,         &window.History(),
      &window.Header(), &desktop_alerts,         &alert_command,
      &alert_webhook,   &window.AlertSettings(), &site_settings_problems,
      &console_lines,   &service_status,         &page_sleep};
  std::unique_ptr<service::MetricsEndpoint> metrics;
  if (!site_settings.settings.metrics_listen.empty()) {
    if (const auto address = site::ParseListenAddress(site_settings.settings.metrics_listen)) {
      metrics = std::make_unique<service::MetricsEndpoint>(
          *address,
          service::MetricsSources{platform::NameOf(site.folder),
                                  [&window] {
                                    return int64_t{cycle::CollectionCycle::IntervalPeriodMs(
                                               window.CurrentSettings().interval_minutes)} /
                                           1000;
                                  },
                                  [&journal] { return journal.failed_writes(); }});
      sinks.push_back(metrics.get());
    }
  }
  cycle::CycleRecorder recorder(
      loop, *window.BrowserBox(), platform::ReadClock,
      [](const platform::Text& text) { return platform::qt::ToQString(text).toStdString(); },
      sinks);
  alert_command.SetReport(&recorder);
  alert_webhook.SetReport(&recorder);
  app::AlertSettingsPage& alert_settings = window.AlertSettings();
  alert_settings.Fill(site_settings);
  alert_settings.SetApply([&](const site::SiteSettings& saved) {
    alert_command.SetCommand(saved.alert_command);
    alert_webhook.SetAddress(saved.alert_webhook);
  });
  alert_settings.SetTesting(alert_site, http, &recorder,
                            [&alert_command] { return alert_command.LatestVerdict(); });
  window.ObserveCycle(recorder);

  lock.ListenForShowRequests([&window] {
    window.showNormal();
    window.raise();
    window.activateWindow();
  });
  platform::qt::CloseOnTerminationSignals(&window, [&window] { window.Close(); });
  window.show();
  // Before anyone can press 开始挂机: the window is up first, then what earlier
  // runs left comes back.
  QTimer::singleShot(0, &window, [&, factor = time_scale.factor] {
    const cycle::JournalHistory history = journal::ReadJournalHistory(
        site.logs, app::HistoryPage::kCyclesKept, platform::ReadClock());
    recorder.Restore(history);
    ResumeScheduleIfItRan(saved_schedule, history, factor, window, recorder);
  });
  service_status.ReadyOnceLoopRuns();
  // For the demo, soak and bench scripts, which click what this reports.
  if (command_line.print_controls) app::PrintControls(window, stdout);
  return QApplication::exec();
}
