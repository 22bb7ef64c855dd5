// The tool's one window: its chrome and dragging, the header band's status,
// the settings page's form, the back-end page with the browser box, the
// cycle's buttons and countdown panel, the history page, the timers wired to
// the cycle, and the start-up sequence.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include "cycle/collection_cycle.h"
#include "cycle/cycle_record.h"
#include "cycle/cycle_recorder.h"
#include "cycle/cycle_watch.h"
#include "cycle/cycle_view.h"
#include "notice/notice.h"
#include "cycle/settings.h"
#include "platform/event_loop.h"
#include "platform/qt/qt_browser_box.h"
#include "platform/qt/qt_window_tree.h"

class QFrame;
class QLabel;
class QTabWidget;

namespace platform::qt {
class QtEventLoop;
}

namespace app {

class CycleAlerts;
class DesktopNotifier;
class HistoryPage;
class PictureButton;
class SettingsForm;

class MainWindow : public QWidget, public cycle::CycleView {
  Q_OBJECT

 public:
  struct Options {
    std::string settings_path;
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

  // The history page lists `cycles` (oldest first), newest on top.
  void ShowCycleHistory(const std::deque<cycle::CycleRecord>& cycles);
  // Beside the title: when the last ok cycle started, or that none has yet.
  void ShowLastGoodCycle(const std::optional<cycle::LocalTime>& started);
  // In the header band, in red, and the taskbar entry asks for attention; an
  // empty text takes the alert away.
  void ShowCycleAlert(const QString& text);
  // Says once, in the header band, that the journal cannot be written to
  // `folder`, without stopping anything; an empty folder takes it away, so a
  // later failure is told again.
  void ShowJournalUnwritable(const QString& folder);
  // What 打开日志文件夹 on the history page runs.
  void SetOpenLogsFolder(std::function<void()> open) { open_logs_folder_ = std::move(open); }
  // Shows the history page, or from it the page shown before.
  void ToggleHistory();

  const cycle::Settings& CurrentSettings() const { return settings_; }
  cycle::CollectionCycle& Cycle() const { return *cycle_; }
  const notice::NoticeInfo& Notice() const { return notice_; }
  platform::qt::QtBrowserBox* BrowserBox() const { return browser_box_; }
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
  void BuildHeaderBand();
  void LeaveHistory();

  void ShowCountdownPanel(bool visible) override;
  void SetCountdownText(const platform::Text& text) override;
  void SelectPage(Page page) override;

  platform::qt::QtEventLoop& loop_;
  Options options_;
  cycle::Settings settings_;
  notice::NoticeInfo notice_;
  QPixmap background_;

  QTabWidget* tabs_ = nullptr;
  std::unique_ptr<SettingsForm> settings_form_;
  platform::qt::QtBrowserBox* browser_box_ = nullptr;
  PictureButton* start_button_ = nullptr;
  PictureButton* stop_button_ = nullptr;
  PictureButton* edit_settings_button_ = nullptr;
  QFrame* countdown_panel_ = nullptr;
  QLabel* countdown_label_ = nullptr;
  HistoryPage* history_page_ = nullptr;
  int page_before_history_ = kBackEndPage;
  QLabel* last_good_label_ = nullptr;
  QLabel* alert_label_ = nullptr;
  QLabel* journal_label_ = nullptr;
  std::function<void()> open_logs_folder_;

  std::unique_ptr<platform::Timer> countdown_timer_;  // 时钟1
  std::unique_ptr<platform::Timer> interval_timer_;   // 时钟2
  std::unique_ptr<platform::Timer> prompt_timer_;     // 时钟3
  std::unique_ptr<platform::Timer> notice_timer_;     // 时钟5

  platform::qt::QtWindowTree windows_;
  // What the operator is told of the cycles; built before the cycle, which
  // reports to the recorder, and gone after it.
  std::unique_ptr<DesktopNotifier> notifier_;
  std::unique_ptr<CycleAlerts> alerts_;
  std::unique_ptr<cycle::CycleWatch> watch_;
  std::unique_ptr<cycle::CycleRecorder> recorder_;
  std::unique_ptr<cycle::CollectionCycle> cycle_;

  bool dragging_ = false;
  QPoint drag_offset_;
};

}  // namespace app
