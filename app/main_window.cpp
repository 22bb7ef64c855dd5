#include "app/main_window.h"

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

#include "app/controls.h"
#include "app/cycle_alerts.h"
#include "app/desktop_notifier.h"
#include "app/history_page.h"
#include "app/picture_button.h"
#include "app/settings_form.h"
#include "app/skin.h"
#include "cycle/settings_file.h"
#include "platform/files.h"
#include "platform/paths.h"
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

// Band labels are narrow: a long text keeps its start and its end, and the
// whole of it is the tooltip. An empty text hides the label.
void ShowInBand(QLabel* label, const QString& text) {
  label->setToolTip(text);
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width() - 12));
  label->setVisible(!text.isEmpty());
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
  interval_timer_ = loop_.CreateTimer([this] { cycle_->StartCollecting(); });
  prompt_timer_ = loop_.CreateTimer([this] { PromptIncompleteSettings(); });
  notice_timer_ = loop_.CreateTimer([this] {
    if (options_.shell != nullptr) {
      notice::OfferNoticeAndUpdate(notice_, *notice_timer_, loop_, *options_.shell);
    } else {
      platform::SetTimerPeriod(*notice_timer_, 0);
    }
  });
  platform::SetTimerPeriod(*notice_timer_, 2000);

  // The journal sits beside config.ini, in the site's folder.
  const std::string logs_folder =
      platform::JoinPath(platform::DirectoryOf(options_.settings_path), "logs");
  notifier_ = std::make_unique<DesktopNotifier>();
  alerts_ = std::make_unique<CycleAlerts>(*this, *notifier_);
  watch_ = std::make_unique<cycle::CycleWatch>(logs_folder, *alerts_);
  recorder_ = std::make_unique<cycle::CycleRecorder>(
      loop_, *browser_box_, ReadClock,
      [](const platform::Text& text) { return ToQString(text).toStdString(); }, *watch_);
  SetOpenLogsFolder([this, logs_folder] {
    if (options_.shell == nullptr) return;
    platform::MakeDirectories(logs_folder);
    options_.shell->ShellOpen(
        FromQString(QString::fromStdString(logs_folder)));
  });
  cycle_ = std::make_unique<cycle::CollectionCycle>(
      loop_, *browser_box_, windows_, *this, settings_,
      cycle::CollectionCycle::Timers{*countdown_timer_, *interval_timer_}, recorder_.get());
  connect(start_button_, &QAbstractButton::clicked, this, [this] { cycle_->StartCollecting(); });
  connect(stop_button_, &QAbstractButton::clicked, this, [this] { cycle_->StopCycle(); });
  connect(edit_settings_button_, &QAbstractButton::clicked, this,
          [this] { cycle_->EditSettings(); });

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::ApplicationShortcut);
  connect(escape, &QShortcut::activated, this, &MainWindow::Close);

  OnWindowCreated();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
  connect(AddPictureButton(this, u"图形按钮1"_s, {678, 13, 32, 30}, MinimiseButtonFaces({32, 30})),
          &QAbstractButton::clicked, this, &MainWindow::Minimise);
  connect(AddPictureButton(this, u"图形按钮2"_s, {709, 13, 32, 30}, CloseButtonFaces({32, 30})),
          &QAbstractButton::clicked, this, &MainWindow::Close);
  BuildHeaderBand();

  tabs_ = Place(new QTabWidget(this), u"高级选择夹"_s, {7, 72, 736, 480});
  // The program chooses the page; the headers would only invite switching by hand.
  tabs_->tabBar()->hide();
  tabs_->setStyleSheet(u"QTabWidget::pane { border: 0; background: transparent; }"_s);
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
        if (open_logs_folder_) open_logs_folder_();
      },
      [this] { LeaveHistory(); });
  tabs_->addTab(history_page_, u"历史记录"_s);
}

void MainWindow::BuildHeaderBand() {
  connect(AddPictureButton(this, u"历史按钮"_s, {646, 13, 32, 30}, HistoryButtonFaces({32, 30})),
          &QAbstractButton::clicked, this, &MainWindow::ToggleHistory);
  // The band drags the window: its labels let the mouse through to it.
  last_good_label_ = AddLabel(this, u"最近成功标签"_s, {376, 9, 264, 16}, {});
  last_good_label_->setStyleSheet(u"color: #d6e8fb;"_s);
  alert_label_ = AddLabel(this, u"警示标签"_s, {376, 27, 264, 18}, {});
  alert_label_->setStyleSheet(
      u"background: #e03b3b; color: white; border-radius: 3px; padding: 0 6px;"_s);
  alert_label_->setFont(UiFont(12, true));
  journal_label_ = AddLabel(this, u"日志提示标签"_s, {376, 47, 264, 16}, {});
  journal_label_->setStyleSheet(
      u"background: #fffbe6; color: #8a5a00; border-radius: 3px; padding: 0 6px;"_s);
  for (QLabel* label : {last_good_label_, alert_label_, journal_label_}) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // These two draw their own background: a translucent label would skip it.
  for (QLabel* label : {alert_label_, journal_label_}) {
    label->setAttribute(Qt::WA_TranslucentBackground, false);
    label->setAttribute(Qt::WA_NoSystemBackground, false);
    label->setAttribute(Qt::WA_StyledBackground);
  }
  ShowLastGoodCycle(std::nullopt);
  alert_label_->hide();
  journal_label_->hide();
}

void MainWindow::OnWindowCreated() {
  ApplyWindowShape();
  settings_ = cycle::LoadSettings(options_.settings_path);
  settings_form_->Fill(settings_);
  if (settings_.AnyEmpty()) {
    tabs_->setCurrentIndex(kSettingsPage);
    platform::SetTimerPeriod(*prompt_timer_, 100);
  } else {
    tabs_->setCurrentIndex(kBackEndPage);
    browser_box_->SetUrl(settings_.login_url);
  }
  // Blocks start-up for at most the client's time-out; timers due meanwhile
  // (the prompt among them) fire after it.
  if (options_.http != nullptr && !options_.notice_url.empty()) {
    notice_ = notice::FetchNotice(*options_.http, options_.notice_url);
  }
}

void MainWindow::ApplyWindowShape() { setMask(RegionFromMask(WindowMaskImage())); }

void MainWindow::PromptIncompleteSettings() {
  platform::SetTimerPeriod(*prompt_timer_, 0);
  loop_.ShowMessageBox("请将采集配置填写完整!", std::nullopt, platform::MessageBoxButtons::kOk);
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
  settings_form_->ReportSave(loop_, typed, cycle::WriteSettingsFile(options_.settings_path, typed));
  // What counts from here on is what the file holds, not what the boxes held.
  settings_ = cycle::LoadSettings(options_.settings_path);
  if (!settings_.login_url.empty()) browser_box_->SetUrl(settings_.login_url);
  tabs_->setCurrentIndex(kBackEndPage);
}

void MainWindow::ShowCycleHistory(const std::deque<cycle::CycleRecord>& cycles) {
  history_page_->ShowCycles(cycles);
}

void MainWindow::ShowLastGoodCycle(const std::optional<cycle::LocalTime>& started) {
  last_good_label_->setText(u"最近成功："_s +
                            (started ? ShownTime(*started, false) : u"尚无"_s));
}

void MainWindow::ShowCycleAlert(const QString& text) {
  ShowInBand(alert_label_, text);
  if (!text.isEmpty()) QApplication::alert(this);
}

void MainWindow::ShowJournalUnwritable(const QString& folder) {
  // Told once: the journal fails again on every step while the folder stays
  // unwritable, and the label must not flicker or grow with it.
  if (!folder.isEmpty() && journal_label_->isVisibleTo(this)) return;
  ShowInBand(journal_label_, folder.isEmpty() ? QString() : u"日志无法写入："_s + folder);
}

void MainWindow::ToggleHistory() {
  if (tabs_->currentIndex() == kHistoryPage) {
    LeaveHistory();
    return;
  }
  page_before_history_ = tabs_->currentIndex();
  tabs_->setCurrentIndex(kHistoryPage);
}

void MainWindow::LeaveHistory() {
  if (tabs_->currentIndex() == kHistoryPage) tabs_->setCurrentIndex(page_before_history_);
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
  loop_.RequestQuit();
  event->accept();
}

}  // namespace app
