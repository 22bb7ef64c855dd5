// The tool's one window: its chrome (shape, dragging, minimise and close),
// its pages (settings, back end with the browser box, history) and the
// switching between them, the cycle's buttons and countdown panel with the
// timers wired to the cycle, and the start-up sequence.
#pragma once

#include <future>
#include <memory>
#include <string>

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include "cycle/collection_cycle.h"
#include "cycle/cycle_observer.h"
#include "cycle/cycle_view.h"
#include "cycle/settings.h"
#include "notice/notice.h"
#include "platform/event_loop.h"
#include "platform/qt/qt_browser_box.h"
#include "platform/qt/qt_window_tree.h"
#include "site/site_folder.h"

class QFrame;
class QLabel;
class QTabWidget;

namespace platform::qt {
class QtEventLoop;
}

namespace app {

using site::SitePaths;

class HeaderBand;
class AlertSettingsPage;
class HistoryPage;
class PictureButton;
class SettingsForm;

class MainWindow final : public QWidget, public cycle::CycleView {
  Q_OBJECT

 public:
  struct Options {
    SitePaths site;
    // The site's browser profile folder; off the record by default.
    platform::qt::QtBrowserBox::Storage browser_storage;
    // Where the start-up notice is read; empty reads none. Both services are
    // borrowed and must outlive the window.
    std::string notice_url;
    platform::HttpClient* http = nullptr;
    platform::Shell* shell = nullptr;
  };

  // Builds every control, then runs OnWindowCreated.
  MainWindow(platform::qt::QtEventLoop& loop, Options options);
  ~MainWindow() override;

  void PromptIncompleteSettings();
  void Minimise();
  // Posts the close; the program ends once the current handler has returned.
  void Close();
  void SaveSettings();

  // Shows the history page, or from it the page shown before.
  void ToggleHistory();
  // The same for the page of site.ini's settings.
  void ToggleAlertSettings();

  // Takes up the schedule that ran when the tool last ended (see
  // CollectionCycle::ResumeSchedule).
  void ResumeSchedule(int32_t first_due_ms) { cycle_->ResumeSchedule(first_due_ms); }

  // From the next step on, `observer` (borrowed) hears the cycle's steps.
  void ObserveCycle(cycle::CycleObserver& observer) { cycle_->SetObserver(observer); }

  const cycle::Settings& CurrentSettings() const { return settings_; }
  platform::qt::QtBrowserBox* BrowserBox() const { return browser_box_; }
  // Both are sinks of the cycles.
  HeaderBand& Header() const { return *header_; }
  HistoryPage& History() const { return *history_page_; }
  AlertSettingsPage& AlertSettings() const { return *alert_settings_page_; }
  platform::Timer& CountdownTimer() const { return *countdown_timer_; }
  platform::Timer& IntervalTimer() const { return *interval_timer_; }
  platform::Timer& PromptTimer() const { return *prompt_timer_; }
  platform::Timer& NoticeTimer() const { return *notice_timer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void OnWindowCreated();
  void ApplyWindowShape();
  // The notice is read on a worker so that the window need not wait on the
  // maker's server; the notice timer takes it up once it is there.
  void StartNoticeFetch();
  void NoticeTimerFired();
  // A page reached from the header band (history, alert settings): shown, or
  // left for the page shown before any of them.
  void ToggleSidePage(int page);
  void LeaveSidePage();

  void ShowCountdownPanel(bool visible) override;
  void SetCountdownText(const platform::Text& text) override;
  void SelectPage(Page page) override;

  platform::qt::QtEventLoop& loop_;
  Options options_;
  cycle::Settings settings_;
  bool settings_file_too_large_ = false;          // at start-up, so read as no settings
  std::future<notice::NoticeInfo> notice_fetch_;  // valid while the notice is read
  notice::NoticeInfo notice_;
  QPixmap background_;

  std::unique_ptr<HeaderBand> header_;
  QTabWidget* tabs_ = nullptr;
  std::unique_ptr<SettingsForm> settings_form_;
  platform::qt::QtBrowserBox* browser_box_ = nullptr;
  PictureButton* start_button_ = nullptr;
  PictureButton* stop_button_ = nullptr;
  PictureButton* edit_settings_button_ = nullptr;
  QFrame* countdown_panel_ = nullptr;
  QLabel* countdown_label_ = nullptr;
  HistoryPage* history_page_ = nullptr;
  AlertSettingsPage* alert_settings_page_ = nullptr;
  int page_before_side_ = kBackEndPage;

  std::unique_ptr<platform::Timer> countdown_timer_;  // 时钟1
  std::unique_ptr<platform::Timer> interval_timer_;   // 时钟2
  std::unique_ptr<platform::Timer> prompt_timer_;     // 时钟3
  std::unique_ptr<platform::Timer> notice_timer_;     // 时钟5

  platform::qt::QtWindowTree windows_;
  std::unique_ptr<cycle::CollectionCycle> cycle_;

  bool dragging_ = false;
  QPoint drag_offset_;
};

}  // namespace app
