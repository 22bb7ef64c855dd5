/*
 * Builds the tool's one frameless window and its pages and switches between them. Its pages sit in
 * a tab widget whose headers are hidden: the settings and back-end pages that cycle::CycleView
 * names come first, then history at index 2, then the alert settings page that AddAlertSettings
 * appends at index 3. Buttons only emit signals, for the site runtime to act on. The header band
 * toggles the two side pages and remembers the page to return to. The window is dragged by its
 * bare background, and closing goes through a zero timer that ends in closeEvent emitting Closing.
 */
#include "app/main_window.h"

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
#include "platform/files.h"
#include "platform/qt/qt_text.h"
#include "version.h"

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

using platform::qt::FromQString;
using platform::qt::ToQString;

// After cycle::CycleView's two.
constexpr int kHistoryPage = 2;        // "历史记录"
constexpr int kAlertSettingsPage = 3;  // "提醒设置"

}  // namespace

MainWindow::MainWindow(Options options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      options_(std::move(options)),
      background_(BackgroundPixmap()) {
  setObjectName(u"MainWindow"_s);
  setWindowTitle(QStringLiteral(QUORVIN_WINDOW_TITLE));
  setFixedSize(kWindowWidth, kWindowHeight);
  setFont(UiFont(12));
  // The window is centred in the primary screen's available area; with no primary screen, Qt
  // places it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect centred(QPoint(0, 0), size());
    centred.moveCenter(screen->availableGeometry().center());
    move(centred.topLeft());
  }

  BuildControls();
  connect(start_button_, &QAbstractButton::clicked, this, &MainWindow::StartPressed);
  connect(stop_button_, &QAbstractButton::clicked, this, &MainWindow::StopPressed);
  connect(edit_settings_button_, &QAbstractButton::clicked, this, &MainWindow::EditSettingsPressed);

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::ApplicationShortcut);
  connect(escape, &QShortcut::activated, this, &MainWindow::Close);

  // Only the region built from the mask image is shown, which gives the window its drawn outline.
  setMask(RegionFromMask(WindowMaskImage()));
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
  connect(AddPictureButton(this, u"图形按钮1"_s, {678, 13, 32, 30}, MinimiseButtonFaces({32, 30})),
          &QAbstractButton::clicked, this, &MainWindow::Minimise);
  connect(AddPictureButton(this, u"图形按钮2"_s, {709, 13, 32, 30}, CloseButtonFaces({32, 30})),
          &QAbstractButton::clicked, this, &MainWindow::Close);
  // The two callbacks toggle the side pages by tab index, so these indexes must match the order in
  // which pages are added below.
  header_ = std::make_unique<HeaderBand>(
      this, [this] { ToggleSidePage(kHistoryPage); },
      [this] { ToggleSidePage(kAlertSettingsPage); });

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

  settings_form_ = std::make_unique<SettingsForm>(settings_page, [this] { emit SavePressed(); });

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

  // The logs folder is created before it is opened, so the shell has a folder to open on a fresh
  // site; with no shell the button does nothing.
  history_page_ = new HistoryPage(
      [this] {
        if (options_.shell == nullptr) return;
        platform::MakeDirectories(options_.site.logs);
        options_.shell->ShellOpen(FromQString(platform::qt::PathToQString(options_.site.logs)));
      },
      [this] { LeaveSidePage(); }, platform::qt::PathToQString(options_.site.logs));
  // Added here at index 2, so the page AddAlertSettings appends afterwards gets index 3, matching
  // kAlertSettingsPage.
  tabs_->addTab(history_page_, u"历史记录"_s);
}

void MainWindow::AddAlertSettings(AlertSettingsPage& page) { tabs_->addTab(&page, u"提醒设置"_s); }

void MainWindow::Minimise() {
  if (isVisible()) showMinimized();
}

void MainWindow::Close() {
  // A zero timer, not a posted call: timers are held back while a page access
  // waits, so the close never lands in the middle of one.
  QTimer::singleShot(0, this, &QWidget::close);
}

// Switching between the two side pages keeps the page remembered from before either was shown. For
// example, on the back-end page, pressing history remembers it and shows index 2; pressing alerts
// leaves that memory alone; pressing alerts again returns to the back-end page.
void MainWindow::ToggleSidePage(int page) {
  if (tabs_->currentIndex() == page) {
    LeaveSidePage();
    return;
  }
  const int current = tabs_->currentIndex();
  if (current != kHistoryPage && current != kAlertSettingsPage) page_before_side_ = current;
  tabs_->setCurrentIndex(page);
}

// This does nothing when no side page is shown.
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

// This does not update page_before_side_, so a later LeaveSidePage still returns to the page
// remembered before the side page.
void MainWindow::SelectPage(Page page) { tabs_->setCurrentIndex(page); }

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, background_);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  // Only the window's own background drags, as a title bar would.
  if (event->button() == Qt::LeftButton && childAt(event->position().toPoint()) == nullptr) {
    dragging_ = true;
    // The offset from the frame's corner keeps the window from jumping under the cursor. For
    // example, a press at (500,300) with the frame at (400,250) gives (100,50), so moving the
    // cursor to (520,310) moves the window to (420,260).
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
  // Any release ends a drag, whichever button it was.
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing is emitted before the close is accepted, so the runtime can act while the window still
  // exists.
  emit Closing();
  event->accept();
}

}  // namespace app
