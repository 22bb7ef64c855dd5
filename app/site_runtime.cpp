#include "app/site_runtime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include <unistd.h>

#include <QTimer>

#include "app/header_band.h"
#include "app/history_page.h"
#include "app/main_window.h"
#include "app/settings_form.h"
#include "cycle/settings_file.h"
#include "journal/journal_reader.h"
#include "platform/local_time.h"
#include "platform/paths.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_text.h"

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

// Why the settings boxes are empty though config.ini is there.
QString TooLargeSettingsFileText() {
  return u"config.ini 大于 %1 MiB，没有当作配置读取，文件保持原样"_s.arg(
      cycle::kMaxSettingsFileBytes / (1024 * 1024));
}

// `problem`, unless empty, added to the line of `problems`.
void AddProblem(std::string& problems, const std::string& problem) {
  if (!problem.empty()) problems += (problems.empty() ? "" : u8"；") + problem;
}

// site.ini's values that could not be used, and a schedule.state that could
// not be read, in one line.
std::string StartupProblems(const site::SiteSettingsFile& site_settings,
                            cycle::SavedSchedule saved_schedule,
                            const std::string& schedule_state) {
  std::string problems;
  for (const std::string& problem : site_settings.problems) AddProblem(problems, problem);
  // Only an operator's stop keeps a schedule off; this file is no such word,
  // but neither says it ran: the operator decides.
  if (saved_schedule == cycle::SavedSchedule::kUnreadable) {
    AddProblem(problems, u8"挂机状态无法读取，当作已停止挂机：" + schedule_state);
  }
  return problems;
}

std::vector<std::unique_ptr<AlertChannel>> ChannelsAtWork(
    const std::vector<AlertChannelKind>& kinds, const alerts::AlertSite& site,
    const site::SiteSettings& settings, platform::HttpClient& http, cycle::DeliveryReport* report) {
  std::vector<std::unique_ptr<AlertChannel>> channels;
  for (const AlertChannelKind& kind : kinds) {
    channels.push_back(kind.make(site, settings.*kind.setting, http, report, {}));
  }
  return channels;
}

std::unique_ptr<service::MetricsEndpoint> MetricsIfAsked(const std::string& listen,
                                                         service::MetricsSources sources) {
  const auto address = site::ParseListenAddress(listen);
  if (!address) return nullptr;
  return std::make_unique<service::MetricsEndpoint>(*address, std::move(sources));
}

}  // namespace

SiteRuntime::SiteRuntime(MainWindow& window, platform::qt::QtEventLoop& loop,
                         const site::SitePaths& site, double time_scale, Services services)
    : window_(window),
      loop_(loop),
      site_(site),
      time_scale_(time_scale),
      site_settings_(site::ReadSiteSettings(site.site_settings)),
      saved_schedule_(cycle::ReadSavedSchedule(site.schedule_state)),
      startup_problems_(StartupProblems(site_settings_, saved_schedule_, site.schedule_state)),
      countdown_timer_(loop.CreateTimer([this] { cycle_.CountdownTick(); })),
      interval_timer_(loop.CreateTimer([this] { cycle_.IntervalFired(); })),
      prompt_timer_(loop.CreateTimer([this] { PromptIncompleteSettings(); })),
      notice_(loop, services.http, services.shell, services.notice_url),
      journal_(site.logs),
      step_pictures_(window.BrowserBox(), site.logs),
      schedule_state_(site.schedule_state),
      desktop_alerts_(notifier_, window.windowTitle()),
      alert_site_{window.windowTitle(), platform::qt::PathToQString(platform::NameOf(site.folder)),
                  platform::qt::PathToQString(site.folder),
                  QString::fromStdString(site_settings_.settings.live_url)},
      channel_kinds_(AlertChannelKinds()),
      channels_(ChannelsAtWork(channel_kinds_, alert_site_, site_settings_.settings, *services.http,
                               this)),
      console_lines_(stderr,
                     platform::IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO)),
      service_status_(*services.service_manager, [this] { return interval_timer_->RemainingMs(); }),
      metrics_(MetricsIfAsked(
          site_settings_.settings.metrics_listen,
          {platform::NameOf(site.folder),
           [this] {
             return int64_t{cycle::CollectionCycle::IntervalPeriodMs(settings_.interval_minutes)} /
                    1000;
           },
           [this] { return journal_.failed_writes(); }})),
      page_sleep_(
          window.BrowserBox(), loop,
          [this]() -> std::optional<int64_t> { return interval_timer_->RemainingMs(); },
          [this] { return settings_.login_url; }),
      keep_alive_(
          window.BrowserBox(), loop, platform::ReadClock, {}, 0,
          [this] { return settings_.login_url; },
          [this](const cycle::StepRecord& step) { recorder_.KeepAliveMet(step); }),
      recorder_(
          loop, window.BrowserBox(), platform::ReadClock,
          [](const platform::Text& text) { return platform::qt::ToQString(text).toStdString(); },
          Sinks(), {&page_sleep_, &keep_alive_}, &step_pictures_),
      cycle_(loop, window.BrowserBox(), windows_, window, settings_,
             cycle::CollectionCycle::Timers{*countdown_timer_, *interval_timer_}, recorder_),
      alert_settings_(std::make_unique<AlertSettingsPage>(
          AlertSettingsPage::Wiring{site.site_settings, channel_kinds_, alert_site_, *services.http,
                                    this, [this] { return channels_.front()->LatestVerdict(); },
                                    [this](const site::SiteSettings& saved) {
                                      for (std::size_t i = 0; i < channels_.size(); ++i) {
                                        channels_[i]->Configure(saved.*channel_kinds_[i].setting);
                                      }
                                    },
                                    [&window] { window.LeaveSidePage(); }})) {
  window_.AddAlertSettings(*alert_settings_);
  alert_settings_->Fill(site_settings_);
  ShowSettingsAtStart();
  AddProblem(startup_problems_, ConfigureKeepAlive());
  for (const std::string& problem : services.display_problems) {
    AddProblem(startup_problems_, problem);
  }

  QObject::connect(&window_, &MainWindow::StartPressed, &receiver_,
                   [this] { cycle_.StartCollecting(); });
  QObject::connect(&window_, &MainWindow::StopPressed, &receiver_, [this] { cycle_.StopCycle(); });
  QObject::connect(&window_, &MainWindow::EditSettingsPressed, &receiver_,
                   [this] { cycle_.EditSettings(); });
  QObject::connect(&window_, &MainWindow::SavePressed, &receiver_, [this] { SaveSettings(); });
  // The window is closing: the program ends.
  QObject::connect(&window_, &MainWindow::Closing, &receiver_, [this] {
    cycle_.ProgramEnding();
    loop_.RequestQuit();
  });

  // Before anyone can press 开始挂机: the window is up first, then what earlier
  // runs left comes back.
  QTimer::singleShot(0, &receiver_, [this] { TakeUpEarlierRuns(); });
  service_status_.ReadyOnceLoopRuns();
}

SiteRuntime::~SiteRuntime() = default;

std::vector<cycle::CycleSink*> SiteRuntime::Sinks() {
  std::vector<cycle::CycleSink*> sinks = {&journal_,          &step_pictures_,   &schedule_state_,
                                          &window_.History(), &window_.Header(), &desktop_alerts_};
  for (const auto& channel : channels_) sinks.push_back(channel.get());
  sinks.insert(sinks.end(), {&console_lines_, &service_status_});
  if (metrics_) sinks.push_back(metrics_.get());
  return sinks;
}

void SiteRuntime::ShowSettingsAtStart() {
  const cycle::SettingsFileContent content = cycle::ReadSettingsFile(site_.config_file);
  settings_ = content.settings;
  settings_file_too_large_ = content.too_large;
  if (settings_file_too_large_) {
    std::fprintf(stderr, u8"%s：%s\n", TooLargeSettingsFileText().toStdString().c_str(),
                 site_.config_file.c_str());
  }
  window_.Form().Fill(settings_);
  if (settings_.AnyEmpty()) {
    window_.SelectPage(cycle::CycleView::kSettingsPage);
    platform::SetTimerPeriod(*prompt_timer_, 100);
  } else {
    window_.SelectPage(cycle::CycleView::kBackEndPage);
    window_.BrowserBox().SetUrl(settings_.login_url);
  }
}

void SiteRuntime::PromptIncompleteSettings() {
  platform::SetTimerPeriod(*prompt_timer_, 0);
  QString text = u"请将采集配置填写完整!"_s;
  if (settings_file_too_large_) text = TooLargeSettingsFileText() + u"。\r\n"_s + text;
  loop_.ShowMessageBox(platform::qt::FromQString(text), std::nullopt,
                       platform::MessageBoxButtons::kOk);
}

void SiteRuntime::SaveSettings() {
  const cycle::Settings typed = window_.Form().Read(settings_);
  window_.Form().ReportSave(loop_, typed, cycle::WriteSettingsFile(site_.config_file, typed));
  // What counts from here on is what the file holds, not what the boxes held.
  settings_ = cycle::LoadSettings(site_.config_file);
  ConfigureKeepAlive();
  if (!settings_.login_url.empty()) window_.BrowserBox().SetUrl(settings_.login_url);
  window_.SelectPage(cycle::CycleView::kBackEndPage);
}

std::string SiteRuntime::ConfigureKeepAlive() {
  const cycle::KeepAliveChoice choice = cycle::ChooseKeepAlive(
      site_settings_.settings.keepalive, site_settings_.settings.keepalive_every,
      settings_.login_url, cycle::RestBetweenRoundsMs(settings_));
  keep_alive_.Configure(site_settings_.settings.keepalive, choice.every_ms);
  return choice.problem;
}

void SiteRuntime::Report(const cycle::Delivery& delivery) { recorder_.Report(delivery); }

void SiteRuntime::SayProblem(const std::string& problem) {
  AddProblem(startup_problems_, problem);
  console_lines_.StartupProblems(problem);
  window_.Header().ShowStartupProblems(startup_problems_);
  journal_.Problems(platform::ReadClock(), "run", problem);
}

void SiteRuntime::TakeUpEarlierRuns() {
  const cycle::JournalHistory history =
      journal::ReadJournalHistory(site_.logs, HistoryPage::kCyclesKept, platform::ReadClock());
  recorder_.Restore(history);
  if (!startup_problems_.empty()) {
    console_lines_.StartupProblems(startup_problems_);
    window_.Header().ShowStartupProblems(startup_problems_);
    journal_.Problems(platform::ReadClock(), "start", startup_problems_);
  }
  ResumeScheduleIfItRan(history);
}

// Takes up the schedule that ran when the tool last ended (a crash, a kill,
// the watchdog, a reboot, the close button): its first cycle once the interval
// since the latest cycle's start is over, at once when that is past.
void SiteRuntime::ResumeScheduleIfItRan(const cycle::JournalHistory& history) {
  if (saved_schedule_ != cycle::SavedSchedule::kOn) return;
  if (settings_.AnyEmpty()) {
    std::fprintf(stderr, u8"上次运行时的挂机没有恢复：采集配置不完整\n");
    return;
  }
  const cycle::ClockReading now = platform::ReadClock();
  const int32_t due_ms = cycle::FirstCycleDueMs(
      history.latest_started ? std::optional<int64_t>(history.latest_started->epoch_seconds)
                             : std::nullopt,
      now.epoch_seconds, cycle::CollectionCycle::IntervalPeriodMs(settings_.interval_minutes),
      time_scale_);
  // When that is by the clock: the schedule's milliseconds in real seconds.
  const auto real_seconds = static_cast<int64_t>(std::ceil(due_ms / time_scale_ / 1000));
  recorder_.ScheduleResumed(
      {platform::LocalTimeAfter(now.local, real_seconds), now.epoch_seconds + real_seconds});
  cycle_.ResumeSchedule(due_ms);
}

}  // namespace app
