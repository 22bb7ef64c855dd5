// The tool's one window, a view: its chrome (shape, dragging, minimise and
// close), its pages (settings, back end with the browser box, history, and the
// alert settings page it is given) and the switching between them, the
// cycle's buttons and countdown panel. What its buttons ask for it signals;
// the site runtime does it.
#pragma once

#include <memory>

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include "cycle/cycle_view.h"
#include "platform/event_loop.h"
#include "platform/qt/qt_browser_box.h"
#include "platform/shell.h"
#include "site/site_folder.h"

class QFrame;
class QLabel;
class QTabWidget;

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
    // What opens the logs folder; borrowed, none opens nothing.
    platform::Shell* shell = nullptr;
  };

  explicit MainWindow(Options options);
  ~MainWindow() override;

  void Minimise();
  // Posts the close; the program ends once the current handler has returned.
  void Close();

  // From a page reached from the header band, back to the page shown before.
  void LeaveSidePage();

  // The page of site.ini's settings takes the last place among the pages, for
  // as long as it lives.
  void AddAlertSettings(AlertSettingsPage& page);

  // The boxes of config.ini's six settings.
  SettingsForm& Form() const { return *settings_form_; }
  platform::qt::QtBrowserBox& BrowserBox() const { return *browser_box_; }
  // Both are sinks of the cycles.
  HeaderBand& Header() const { return *header_; }
  HistoryPage& History() const { return *history_page_; }

  void ShowCountdownPanel(bool visible) override;
  void SetCountdownText(const platform::Text& text) override;
  void SelectPage(Page page) override;

 signals:
  void StartPressed();
  void StopPressed();
  void EditSettingsPressed();
  void SavePressed();
  // The window is closing: the program ends.
  void Closing();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  // A page reached from the header band (history, alert settings): shown, or
  // left for the page shown before any of them.
  void ToggleSidePage(int page);

  Options options_;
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
  int page_before_side_ = kBackEndPage;

  bool dragging_ = false;
  QPoint drag_offset_;
};

}  // namespace app
