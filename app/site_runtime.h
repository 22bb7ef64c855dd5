// The site at work, built after its window and owning everything that runs
// the schedule, each part made after what it needs: config.ini's settings and
// site.ini's, the schedule's timers, the alert channels and the other sinks,
// the page sleep, the recorder, the cycle, the alert settings page; the notice
// worker beside them. The window's buttons come here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "alerts/alert_event.h"
#include "alerts/desktop_alerts.h"
#include "alerts/desktop_notifier.h"
#include "app/alert_settings_page.h"
#include "cycle/collection_cycle.h"
#include "cycle/cycle_recorder.h"
#include "cycle/keep_alive.h"
#include "cycle/page_sleep.h"
#include "cycle/schedule_state.h"
#include "cycle/settings.h"
#include "journal/journal_sink.h"
#include "journal/step_pictures.h"
#include "notice/notice.h"
#include "platform/qt/qt_window_tree.h"
#include "platform/service_manager.h"
#include "service/console_lines.h"
#include "service/metrics_endpoint.h"
#include "service/service_status.h"
#include "site/site_folder.h"
#include "site/site_settings.h"

namespace platform::qt {
class QtEventLoop;
}

namespace app {

class MainWindow;

class SiteRuntime final : private cycle::DeliveryReport {
 public:
  struct Services {
    // Where the start-up notice is read; empty reads none.
    std::string notice_url;
    // Borrowed, outliving the runtime. The webhooks and the notice go
    // through `http`; the offer needs the shell, none offers nothing.
    platform::HttpClient* http = nullptr;  // never none
    platform::Shell* shell = nullptr;
    platform::ServiceManager* service_manager = nullptr;  // never none
    // What of the live view could not start on the run's own display (UTF-8),
    // said with the other start-up problems.
    std::vector<std::string> display_problems{};
  };

  // `window` and `loop` are borrowed and outlive the runtime. Reads the
  // settings and shows them; once the event loop runs, takes up what earlier
  // runs left and says what was found wrong at start.
  SiteRuntime(MainWindow& window, platform::qt::QtEventLoop& loop, const site::SitePaths& site,
              double time_scale, Services services);
  ~SiteRuntime() override;
  SiteRuntime(const SiteRuntime&) = delete;
  SiteRuntime& operator=(const SiteRuntime&) = delete;

  // Something that went wrong after start (the live view's web viewer ended),
  // said once as a start-up problem is: stderr, the band, the journal.
  void SayProblem(const std::string& problem);

  const cycle::Settings& CurrentSettings() const { return settings_; }
  platform::Timer& CountdownTimer() const { return *countdown_timer_; }
  platform::Timer& IntervalTimer() const { return *interval_timer_; }
  platform::Timer& PromptTimer() const { return *prompt_timer_; }
  platform::Timer& NoticeTimer() const { return notice_.Timer(); }

 private:
  void ShowSettingsAtStart();
  void PromptIncompleteSettings();
  // What earlier runs left: the journal's history, and the schedule that ran
  // when the tool last ended, taken up again.
  void TakeUpEarlierRuns();
  void ResumeScheduleIfItRan(const cycle::JournalHistory& history);
  std::vector<cycle::CycleSink*> Sinks();
  // The channels' outcomes, told to every sink through the recorder (made
  // after the channels, so not theirs to name).
  void Report(const cycle::Delivery& delivery) override;
  // 保存配置 pressed.
  void SaveSettings();
  // The keep-alive site.ini asks for, as config.ini's login address and
  // interval allow it; why not, if it is off for that.
  std::string ConfigureKeepAlive();

  MainWindow& window_;
  platform::qt::QtEventLoop& loop_;
  site::SitePaths site_;
  double time_scale_;
  cycle::Settings settings_;
  bool settings_file_too_large_ = false;  // at start-up, so read as no settings
  site::SiteSettingsFile site_settings_;
  cycle::SavedSchedule saved_schedule_;
  // Said once at start, on stderr and in the header band.
  std::string startup_problems_;

  std::unique_ptr<platform::Timer> countdown_timer_;  // 时钟1
  std::unique_ptr<platform::Timer> interval_timer_;   // 时钟2
  std::unique_ptr<platform::Timer> prompt_timer_;     // 时钟3
  notice::NoticeWorker notice_;                       // 时钟5
  platform::qt::QtWindowTree windows_;

  // What the cycles met, told in every place the operator may look: one sink
  // each, in the order of Sinks().
  journal::JournalSink journal_;
  // Pictures of the page beside the journal, a sink for its trouble alone.
  journal::StepPictures step_pictures_;
  cycle::ScheduleStateSink schedule_state_;
  alerts::DesktopNotifier notifier_;
  alerts::DesktopAlerts desktop_alerts_;
  alerts::AlertSite alert_site_;
  std::vector<AlertChannelKind> channel_kinds_;
  std::vector<std::unique_ptr<AlertChannel>> channels_;  // one of each kind, at work
  service::ConsoleLines console_lines_;
  service::ServiceStatus service_status_;
  // Where metrics are served; none without a usable address.
  std::unique_ptr<service::MetricsEndpoint> metrics_;

  cycle::PageSleep page_sleep_;
  cycle::KeepAlive keep_alive_;
  cycle::CycleRecorder recorder_;
  cycle::CollectionCycle cycle_;
  std::unique_ptr<AlertSettingsPage> alert_settings_;
  // The window's signals are connected through this, so none comes once the
  // runtime is going.
  QObject receiver_;
};

}  // namespace app
