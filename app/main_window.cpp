#include "app/main_window.h"

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "app/alert_settings_page.h"
#include "app/controls.h"
#include "app/header_band.h"
#include "app/history_page.h"
#include "app/picture_button.h"
#include "app/settings_form.h"
#include "app/skin.h"
#include "cycle/settings_file.h"
#include "platform/files.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_text.h"
#include "version.h"

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

using platform::qt::FromQString;
using platform::qt::ToQString;

constexpr int kSettingsPage = cycle::CycleView::kSettingsPage;  // "初始设置"
constexpr int kBackEndPage = cycle::CycleView::kBackEndPage;    // "登录后台"
constexpr int kHistoryPage = 2;                                 // "历史记录"
constexpr int kAlertSettingsPage = 3;                           // "提醒设置"

// How often the notice timer looks again for a notice still being read.
constexpr int kNoticePollMs = 100;

// Why the settings boxes are empty though config.ini is there.
QString TooLargeSettingsFileText() {
  return u"config.ini 大于 %1 MiB，没有当作配置读取，文件保持原样"_s.arg(
      cycle::kMaxSettingsFileBytes / (1024 * 1024));
}

}  // namespace

MainWindow::MainWindow(platform::qt::QtEventLoop& loop, Options options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      loop_(loop),
      options_(std::move(options)),
      background_(BackgroundPixmap()) {
  setObjectName(u"MainWindow"_s);
  setWindowTitle(QStringLiteral(QUORVIN_WINDOW_TITLE));
  setFixedSize(kWindowWidth, kWindowHeight);
  setFont(UiFont(12));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect centred(QPoint(0, 0), size());
    centred.moveCenter(screen->availableGeometry().center());
    move(centred.topLeft());
  }

  BuildControls();

  countdown_timer_ = loop_.CreateTimer([this] { cycle_->CountdownTick(); });
  interval_timer_ = loop_.CreateTimer([this] { cycle_->IntervalFired(); });
  prompt_timer_ = loop_.CreateTimer([this] { PromptIncompleteSettings(); });
  notice_timer_ = loop_.CreateTimer([this] { NoticeTimerFired(); });
  platform::SetTimerPeriod(*notice_timer_, 2000);

  cycle_ = std::make_unique<cycle::CollectionCycle>(
      loop_, *browser_box_, windows_, *this, settings_,
      cycle::CollectionCycle::Timers{*countdown_timer_, *interval_timer_});
  connect(start_button_, &QAbstractButton::clicked, this, [this] { cycle_->StartCollecting(); });
  connect(stop_button_, &QAbstractButton::clicked, this, [this] { cycle_->StopCycle(); });
  connect(edit_settings_button_, &QAbstractButton::clicked, this,
          [this] { cycle_->EditSettings(); });

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::ApplicationShortcut);
  connect(escape, &QShortcut::activated, this, &MainWindow::Close);

  OnWindowCreated();
}

MainWindow::~MainWindow() {
  if (notice_fetch_.valid()) {
    options_.http->Abort();
    notice_fetch_.wait();
  }
}

void MainWindow::BuildControls() {
  connect(AddPictureButton(this, u"图形按钮1"_s, {678, 13, 32, 30}, MinimiseButtonFaces({32, 30})),
          &QAbstractButton::clicked, this, &MainWindow::Minimise);
  connect(AddPictureButton(this, u"图形按钮2"_s, {709, 13, 32, 30}, CloseButtonFaces({32, 30})),
          &QAbstractButton::clicked, this, &MainWindow::Close);
  header_ = std::make_unique<HeaderBand>(
      this, [this] { ToggleHistory(); }, [this] { ToggleAlertSettings(); });

  tabs_ = Place(new QTabWidget(this), u"高级选择夹"_s, {7, 72, 736, 480});
  // The program chooses the page; the headers would only invite switching by hand.
  tabs_->tabBar()->hide();
  // No frame round the pages: they lie on the window's own background. A style
  // sheet would do the same, but would put every control below it under the
  // slower style-sheet style (some milliseconds of each start).
  tabs_->setDocumentMode(true);
  auto* settings_page = new QWidget;
  settings_page->setObjectName(u"初始设置"_s);
  settings_page->setAttribute(Qt::WA_TranslucentBackground);
  auto* back_end_page = new QWidget;
  back_end_page->setObjectName(u"登录后台"_s);
  back_end_page->setAttribute(Qt::WA_TranslucentBackground);
  tabs_->addTab(settings_page, u"初始设置"_s);
  tabs_->addTab(back_end_page, u"登录后台"_s);

  settings_form_ = std::make_unique<SettingsForm>(settings_page, [this] { SaveSettings(); });

  browser_box_ = new platform::qt::QtBrowserBox(options_.browser_storage, back_end_page);
  Place(browser_box_, u"超文本浏览框"_s, {10, 16, 712, 408});
  start_button_ = AddCaptionButton(back_end_page, u"开始挂机"_s, {10, 436, 89, 37});
  stop_button_ = AddCaptionButton(back_end_page, u"停止挂机"_s, {110, 436, 89, 37});
  edit_settings_button_ = AddCaptionButton(back_end_page, u"修改配置"_s, {210, 436, 89, 37});
  countdown_panel_ = AddFrame(back_end_page, u"外形框8"_s, {313, 438, 408, 32});
  SetFrameStyle(countdown_panel_, u"panel"_s);
  countdown_label_ = AddLabel(countdown_panel_, u"倒计时标签"_s, {8, 8, 392, 16}, {});
  countdown_label_->setStyleSheet(u"color: #8a5a00;"_s);
  countdown_panel_->hide();

  history_page_ = new HistoryPage(
      [this] {
        if (options_.shell == nullptr) return;
        platform::MakeDirectories(options_.site.logs);
        options_.shell->ShellOpen(FromQString(platform::qt::PathToQString(options_.site.logs)));
      },
      [this] { LeaveSidePage(); });
  tabs_->addTab(history_page_, u"历史记录"_s);
  alert_settings_page_ =
      new AlertSettingsPage(options_.site.site_settings, {{}, [this] { LeaveSidePage(); }});
  tabs_->addTab(alert_settings_page_, u"提醒设置"_s);
}

void MainWindow::OnWindowCreated() {
  ApplyWindowShape();
  const cycle::SettingsFileContent content = cycle::ReadSettingsFile(options_.site.config_file);
  settings_ = content.settings;
  settings_file_too_large_ = content.too_large;
  if (settings_file_too_large_) {
    std::fprintf(stderr, u8"%s：%s\n", TooLargeSettingsFileText().toStdString().c_str(),
                 options_.site.config_file.c_str());
  }
  settings_form_->Fill(settings_);
  if (settings_.AnyEmpty()) {
    tabs_->setCurrentIndex(kSettingsPage);
    platform::SetTimerPeriod(*prompt_timer_, 100);
  } else {
    tabs_->setCurrentIndex(kBackEndPage);
    browser_box_->SetUrl(settings_.login_url);
  }
  StartNoticeFetch();
}

void MainWindow::StartNoticeFetch() {
  if (options_.http == nullptr || options_.notice_url.empty()) return;
  notice_fetch_ =
      std::async(std::launch::async, [&http = *options_.http, url = options_.notice_url] {
        return notice::FetchNotice(http, url);
      });
}

void MainWindow::NoticeTimerFired() {
  if (notice_fetch_.valid()) {
    // The client's time-out bounds this wait.
    if (notice_fetch_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      platform::SetTimerPeriod(*notice_timer_, kNoticePollMs);
      return;
    }
    notice_ = notice_fetch_.get();
  }
  if (options_.shell != nullptr) {
    notice::OfferNoticeAndUpdate(notice_, *notice_timer_, loop_, *options_.shell);
  } else {
    platform::SetTimerPeriod(*notice_timer_, 0);
  }
}

void MainWindow::ApplyWindowShape() { setMask(RegionFromMask(WindowMaskImage())); }

void MainWindow::PromptIncompleteSettings() {
  platform::SetTimerPeriod(*prompt_timer_, 0);
  QString text = u"请将采集配置填写完整!"_s;
  if (settings_file_too_large_) text = TooLargeSettingsFileText() + u"。\r\n"_s + text;
  loop_.ShowMessageBox(FromQString(text), std::nullopt, platform::MessageBoxButtons::kOk);
}

void MainWindow::Minimise() {
  if (isVisible()) showMinimized();
}

void MainWindow::Close() {
  // A zero timer, not a posted call: timers are held back while a page access
  // waits, so the close never lands in the middle of one.
  QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::SaveSettings() {
  const cycle::Settings typed = settings_form_->Read(settings_);
  settings_form_->ReportSave(loop_, typed,
                             cycle::WriteSettingsFile(options_.site.config_file, typed));
  // What counts from here on is what the file holds, not what the boxes held.
  settings_ = cycle::LoadSettings(options_.site.config_file);
  if (!settings_.login_url.empty()) browser_box_->SetUrl(settings_.login_url);
  tabs_->setCurrentIndex(kBackEndPage);
}

void MainWindow::ToggleHistory() { ToggleSidePage(kHistoryPage); }

void MainWindow::ToggleAlertSettings() { ToggleSidePage(kAlertSettingsPage); }

void MainWindow::ToggleSidePage(int page) {
  if (tabs_->currentIndex() == page) {
    LeaveSidePage();
    return;
  }
  const int current = tabs_->currentIndex();
  if (current != kHistoryPage && current != kAlertSettingsPage) page_before_side_ = current;
  tabs_->setCurrentIndex(page);
}

void MainWindow::LeaveSidePage() {
  const int current = tabs_->currentIndex();
  if (current == kHistoryPage || current == kAlertSettingsPage) {
    tabs_->setCurrentIndex(page_before_side_);
  }
}

void MainWindow::ShowCountdownPanel(bool visible) { countdown_panel_->setVisible(visible); }

void MainWindow::SetCountdownText(const platform::Text& text) {
  countdown_label_->setText(ToQString(text));
}

void MainWindow::SelectPage(Page page) { tabs_->setCurrentIndex(page); }

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, background_);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  // Only the window's own background drags, as a title bar would.
  if (event->button() == Qt::LeftButton && childAt(event->position().toPoint()) == nullptr) {
    dragging_ = true;
    drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - drag_offset_);
    event->accept();
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  cycle_->ProgramEnding();
  loop_.RequestQuit();
  event->accept();
}

}  // namespace app
