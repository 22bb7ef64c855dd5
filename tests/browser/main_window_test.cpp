// The main window on real widgets with a real browser box, with the site
// runtime as main() builds it: its controls, the three ways start-up can go,
// saving through the widgets, outline and closing.
#include "app/main_window.h"
#include "cycle/verdict.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWebEngineView>

#include "alerts/cycle_words.h"
#include "app/alert_settings_page.h"
#include "app/header_band.h"
#include "app/history_page.h"
#include "app/picture_button.h"
#include "app/site_runtime.h"
#include "app/skin.h"
#include "cycle/cycle_sink.h"
#include "cycle/settings_file.h"
#include "journal/journal_line.h"
#include "platform/posix/curl_http_client.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_text.h"
#include "platform/service_manager.h"
#include "site/site_settings.h"
#include "tests/browser/qt_test_helpers.h"
#include "tests/browser/sample_cycles.h"
#include "tests/support/loopback_http_server.h"

namespace {

using browser_tests::MessageBoxAnswerer;
using browser_tests::WaitFor;
using platform::qt::QtBrowserBox;
using platform::qt::QtEventLoop;

// The login page is a local fixture file, so the browser box loads without a network. Tests know
// it has finished loading when the view's title becomes "login-fixture". Its URL is also the first
// line of CompleteSettings.
const QString kLoginUrl = QStringLiteral("file://" TEST_FIXTURES_DIR "/login.html");

// Reads the whole file in binary mode, so CR LF pairs and bytes that are not valid UTF-8 come back
// exactly as stored. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream truncates any existing file and writes the bytes unchanged, CR LF included.
// It flushes and closes at the end of this statement. A path that cannot be opened writes nothing
// and reports nothing.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The tests run under no service manager: it hears nothing.
class NoServiceManager final : public platform::ServiceManager {
 public:
  void Ready() override {}
  void Stopping() override {}
  void Status(const std::string&) override {}
  void WatchdogPing() override {}
  // Each hook above does nothing, and the watchdog interval reported to the runtime is zero.
  int64_t WatchdogIntervalUs() const override { return 0; }
};

// The window, then what runs the site (the runtime, or only an alert settings
// page of the test's own); the runtime goes before the window.
struct OpenWindow {
  // The pointer-like operators let a test write `window->` and `*window` as it would with a
  // unique_ptr, while the runtime and the alert page stay reachable through the fields.
  app::MainWindow* operator->() const { return window.get(); }
  app::MainWindow& operator*() const { return *window; }
  app::MainWindow* get() const { return window.get(); }
  // Resets in the order runtime, alert page, window. The alert page's leave callback holds a
  // reference to the window, so the window must go last. The fields' declaration order gives the
  // same order when an OpenWindow simply goes out of scope.
  void reset() {
    runtime.reset();
    alert_page.reset();
    window.reset();
  }

  std::unique_ptr<app::MainWindow> window;
  std::unique_ptr<app::AlertSettingsPage> alert_page;
  std::unique_ptr<app::SiteRuntime> runtime;
};

// Every test gets a fresh temporary directory, event loop and HTTP client. An OpenWindow built
// inside a test body is destroyed before these fixture fields, so the runtime never outlives the
// loop or client it was given.
class MainWindowTest : public ::testing::Test {
 protected:
  // ASSERT in SetUp ends the test before its body runs. Every settings path comes from this
  // directory, so nothing can go on without it.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::string SettingsPath() const { return Site().config_file; }
  // All site files, the six-line config file, site.ini and schedule.state, are laid out inside the
  // temporary directory. A test never reaches files outside it.
  site::SitePaths Site() const { return site::SitePathsIn(dir_.path().toStdString()); }

  // As main() opens the window; the notice is read from `notice_url`, when
  // given, through `http`, or else the fixture's client.
  OpenWindow Open(QtEventLoop* loop = nullptr, std::string notice_url = {},
                  platform::HttpClient* http = nullptr, platform::Shell* shell = nullptr) {
    // Each argument falls back to the fixture's own object when it is null. The shell is passed on
    // as given, so it may stay null.
    OpenWindow opened;
    // The window is built with off-the-record storage and the given shell, before the runtime that
    // drives it.
    opened.window = std::make_unique<app::MainWindow>(
        app::MainWindow::Options{Site(), QtBrowserBox::Storage::kOffTheRecord, shell});
    // The runtime is handed the window and site paths, plus the services bundle. That bundle holds
    // the moved notice URL (empty means none given), the HTTP client, the shell and the silent
    // service manager.
    opened.runtime = std::make_unique<app::SiteRuntime>(
        *opened.window, loop ? *loop : loop_, Site(), 1,
        app::SiteRuntime::Services{std::move(notice_url), http ? http : &http_, shell,
                                   &service_manager_});
    // The window is shown only after the runtime is built, so the page and field values a test
    // checks right after Open are already the runtime's start-up choice.
    opened.window->show();
    return opened;
  }

  // With complete settings, and an alert settings page as the runtime would
  // add it, but of the test's own: what it puts to work goes to `applied`,
  // its tests' outcomes to `report`, and a test carries the verdict no-match.
  OpenWindow OpenWithAlertPage(std::vector<site::SiteSettings>* applied,
                               cycle::DeliveryReport* report = nullptr,
                               std::vector<app::AlertChannelKind> channels = app::AlertChannelKinds()) {
    using namespace Qt::Literals::StringLiterals;
    // The settings file is complete, as in the tests that start on the back-end page. No runtime
    // is built here, so only the alert page is wired to the window.
    WriteBytes(SettingsPath(), CompleteSettings());
    OpenWindow opened;
    opened.window = std::make_unique<app::MainWindow>(
        app::MainWindow::Options{Site(), QtBrowserBox::Storage::kOffTheRecord, nullptr});
    // This reference is captured by the leave callback below. It stays valid because the window
    // lives in the unique_ptr until after the page is destroyed.
    app::MainWindow& window = *opened.window;
    // The verdict supplier always returns "no-match". A test run of the alert command therefore
    // prints "test no-match" when the script echoes its event and verdict.
    opened.alert_page = std::make_unique<app::AlertSettingsPage>(
        app::AlertSettingsPage::Wiring{Site().site_settings,
                                       std::move(channels),
                                       {u"测试站点"_s, u"shop"_s, dir_.path()},
                                       http_,
                                       report,
                                       [] { return u"no-match"_s; },
                                       [applied](const site::SiteSettings& settings) {
                                         // A null `applied` drops what the page puts to work.
                                         // Tests that only look at the page's layout pass null.
                                         if (applied) applied->push_back(settings);
                                       },
                                       [&window] { window.LeaveSidePage(); }});
    // The page joins the window as its alert settings tab before the window is shown.
    window.AddAlertSettings(*opened.alert_page);
    window.show();
    return opened;
  }

  // Six settings joined by CR LF with no line break after the last: login URL, collect URL,
  // channel URL, home URL, round minutes 1 and interval minutes 10. The saving tests compare file
  // bytes against this same layout.
  static std::string CompleteSettings() {
    return platform::qt::FromQString(kLoginUrl) +
           "\r\nhttp://127.0.0.1:9/collect\r\nhttp://127.0.0.1:9/channel\r\nhttp://127.0.0.1:9/"
           "home\r\n1\r\n10";
  }

  // Searches all descendants by objectName. The result is null when no child has the name or the
  // child is not a T, so ASSERT on it where a later line dereferences it.
  template <typename T = QWidget>
  static T* Child(const QWidget& window, const char16_t* name) {
    return window.findChild<T*>(QString::fromUtf16(name));
  }

  // Index 0 is the tab titled 初始设置 and 1 is 登录后台, as the layout test asserts. The start-up tests
  // read which page the runtime chose from this index.
  static int CurrentPage(const app::MainWindow& window) {
    return Child<QTabWidget>(window, u"高级选择夹")->currentIndex();
  }

  QTemporaryDir dir_;
  // The runtime runs on this loop unless a test passes its own, as the close test does to read
  // QuitRequested afterwards.
  QtEventLoop loop_;
  NoServiceManager service_manager_;
  // Used by the runtime for the notice and by the alert page for webhook tests, unless a test
  // hands in its own client.
  platform::posix::CurlHttpClient http_;
};

// One expected widget. `parent` is the parent widget's objectName and `geometry` is in the
// parent's coordinates. `kind` must match the exact meta-object class name, so a subclass fails.
// `text` is checked only where it is not null.
struct ControlRow {
  const char16_t* name;
  const char16_t* parent;
  QRect geometry;
  const char* kind;
  const char16_t* text;  // labels only
};

TEST_F(MainWindowTest, EveryControlSitsInItsParentAtItsPlaceAndSize) {
  // One row a line, as a table reads.
  // clang-format off
  const ControlRow rows[] = {
      {u"图形按钮1", u"MainWindow", {678, 13, 32, 30}, "app::PictureButton", nullptr},
      {u"图形按钮2", u"MainWindow", {709, 13, 32, 30}, "app::PictureButton", nullptr},
      {u"历史按钮", u"MainWindow", {646, 13, 32, 30}, "app::PictureButton", nullptr},
      {u"提醒按钮", u"MainWindow", {614, 13, 32, 30}, "app::PictureButton", nullptr},
      {u"最近成功标签", u"MainWindow", {376, 9, 234, 16}, "QLabel", u"最近成功：尚无"},
      {u"警示标签", u"MainWindow", {376, 27, 234, 18}, "QLabel", u""},
      {u"日志提示标签", u"MainWindow", {376, 47, 234, 16}, "QLabel", u""},
      {u"高级选择夹", u"MainWindow", {7, 72, 736, 480}, "QTabWidget", nullptr},
      {u"外形框1", u"初始设置", {25, 34, 688, 416}, "QFrame", nullptr},
      {u"透明标签7", u"外形框1", {272, 22, 144, 40}, "QLabel", u"自动采集配置信息"},
      {u"透明标签1", u"外形框1", {80, 70, 82, 16}, "QLabel", u"后台登录地址："},
      {u"外形框2", u"外形框1", {168, 66, 440, 24}, "QFrame", nullptr},
      {u"后台登录地址", u"外形框2", {2, 2, 434, 20}, "QLineEdit", nullptr},
      {u"透明标签2", u"外形框1", {80, 112, 82, 16}, "QLabel", u"采集项目地址："},
      {u"外形框3", u"外形框1", {168, 108, 440, 24}, "QFrame", nullptr},
      {u"频道采集地址", u"外形框3", {2, 2, 434, 20}, "QLineEdit", nullptr},
      {u"透明标签3", u"外形框1", {80, 152, 82, 16}, "QLabel", u"Html生成地址："},
      {u"外形框4", u"外形框1", {168, 148, 440, 24}, "QFrame", nullptr},
      {u"频道生成地址", u"外形框4", {2, 2, 434, 20}, "QLineEdit", nullptr},
      {u"透明标签4", u"外形框1", {80, 192, 82, 16}, "QLabel", u"首页生成地址："},
      {u"外形框5", u"外形框1", {168, 188, 440, 24}, "QFrame", nullptr},
      {u"生成首页地址", u"外形框5", {2, 2, 434, 20}, "QLineEdit", nullptr},
      {u"透明标签11", u"外形框1", {80, 232, 82, 16}, "QLabel", u"每次采集时间："},
      {u"外形框6", u"外形框1", {168, 228, 26, 24}, "QFrame", nullptr},
      {u"每次采集时间", u"外形框6", {4, 2, 16, 20}, "QLineEdit", nullptr},
      {u"透明标签8", u"外形框1", {200, 232, 32, 16}, "QLabel", u"分钟"},
      {u"透明标签10", u"外形框1", {240, 232, 400, 16}, "QLabel",
       u"Quorvin无法检测采集页是否有更新，所以需要来控制每轮采集更新所用时间。"},
      {u"透明标签12", u"外形框1", {80, 272, 82, 16}, "QLabel", u"采集间隔时间："},
      {u"外形框7", u"外形框1", {168, 268, 26, 24}, "QFrame", nullptr},
      {u"采集间隔时间", u"外形框7", {4, 2, 16, 20}, "QLineEdit", nullptr},
      {u"透明标签9", u"外形框1", {200, 272, 32, 16}, "QLabel", u"分钟"},
      {u"透明标签13", u"外形框1", {240, 272, 224, 16}, "QLabel", u"采集完成后再次执行采集的间隔时间。"},
      {u"每次采集时间提示", u"外形框1", {168, 253, 120, 14}, "QLabel", u""},
      {u"采集间隔时间提示", u"外形框1", {168, 293, 120, 14}, "QLabel", u""},
      {u"透明标签5", u"外形框1", {80, 310, 40, 20}, "QLabel", u"注意："},
      {u"透明标签6", u"外形框1", {122, 310, 286, 20}, "QLabel",
       u"请正确填写地址信息，否则会导致自动采集出错。"},
      {u"保存配置", u"外形框1", {312, 350, 87, 34}, "app::PictureButton", nullptr},
      {u"超文本浏览框", u"登录后台", {10, 16, 712, 408}, "platform::qt::QtBrowserBox", nullptr},
      {u"开始挂机", u"登录后台", {10, 436, 89, 37}, "app::PictureButton", nullptr},
      {u"停止挂机", u"登录后台", {110, 436, 89, 37}, "app::PictureButton", nullptr},
      {u"修改配置", u"登录后台", {210, 436, 89, 37}, "app::PictureButton", nullptr},
      {u"外形框8", u"登录后台", {313, 438, 408, 32}, "QFrame", nullptr},
      {u"倒计时标签", u"外形框8", {8, 8, 392, 16}, "QLabel", u""},
      {u"周期列表", u"历史记录", {10, 16, 320, 408}, "QTreeWidget", nullptr},
      {u"步骤列表", u"历史记录", {338, 16, 384, 408}, "QTreeWidget", nullptr},
      {u"打开日志文件夹", u"历史记录", {10, 436, 130, 37}, "app::PictureButton", nullptr},
      {u"返回", u"历史记录", {150, 436, 89, 37}, "app::PictureButton", nullptr},
      {u"历史摘要标签", u"历史记录", {252, 446, 470, 16}, "QLabel", u"尚无采集记录"},
  };
  // clang-format on
  WriteBytes(SettingsPath(), CompleteSettings());
  // The settings file is written before Open, so start-up takes the complete-settings path and
  // shows the back-end page.
  auto window = Open();
  for (const ControlRow& row : rows) {
    const QString name = QString::fromUtf16(row.name);
    // Adds the control's name to every failure inside this pass of the loop.
    SCOPED_TRACE(name.toStdString());
    QWidget* control = Child(*window, row.name);
    // ASSERT rather than EXPECT, since every line after it dereferences the control.
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->parentWidget(), nullptr);
    EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf16(row.parent));
    // Geometry is relative to the parent, so a box at (2, 2) sits two pixels inside its frame,
    // whichever page holds the frame.
    EXPECT_EQ(control->geometry(), row.geometry);
    EXPECT_STREQ(control->metaObject()->className(), row.kind);
    if (row.text != nullptr) {
      // The static_cast holds because every row with non-null text has kind QLabel, and the class
      // name was checked just above.
      EXPECT_EQ(static_cast<QLabel*>(control)->text(), QString::fromUtf16(row.text));
    }
  }
  // Spot-checks one button from each area: the title buttons, the settings page and the back-end
  // page.
  for (const char16_t* button : {u"图形按钮1", u"保存配置", u"开始挂机"}) {
    EXPECT_EQ(Child(*window, button)->cursor().shape(), Qt::PointingHandCursor);
  }
  // isVisibleTo checks that nothing between the control and the window hides it. The countdown
  // frame and both band labels start hidden and appear only when there is something to show.
  EXPECT_FALSE(Child(*window, u"外形框8")->isVisibleTo(window.get()));
  EXPECT_FALSE(Child(*window, u"警示标签")->isVisibleTo(window.get()));
  EXPECT_FALSE(Child(*window, u"日志提示标签")->isVisibleTo(window.get()));
  // The tab control sits at (7, 72). With the pages filling it, 开始挂机 at (10, 436) in its page maps
  // to (7 + 10, 72 + 436) = (17, 508) in the window.
  auto* tabs = Child<QTabWidget>(*window, u"高级选择夹");
  // Without page headers the pages fill the tab control, so controls on them sit
  // where the layout puts them in window terms too.
  EXPECT_EQ(Child(*window, u"开始挂机")->mapTo(window.get(), QPoint(0, 0)), QPoint(17, 508));
  // ASSERT first, so the tabText and widget calls below never index past the last tab.
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("初始设置"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("登录后台"));
  EXPECT_EQ(tabs->tabText(2), QStringLiteral("历史记录"));
  // Object names are checked for the last two pages because the history and bell tests compare
  // currentWidget's objectName rather than an index.
  EXPECT_EQ(tabs->widget(2)->objectName(), QStringLiteral("历史记录"));
  EXPECT_EQ(tabs->tabText(3), QStringLiteral("提醒设置"));
  EXPECT_EQ(tabs->widget(3)->objectName(), QStringLiteral("提醒设置"));
}

TEST_F(MainWindowTest, WindowIsFramelessFixedCentredAndTitledWithOnlyTheNoticeTimerRunning) {
  WriteBytes(SettingsPath(), CompleteSettings());
  // Opens with complete settings, so the start-up path under test does not change the window's
  // shape or timers.
  auto window = Open();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvin挂机采集助手V2.0"));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->size(), QSize(750, 560));
  // Equal minimum and maximum sizes are what make the 750 by 560 size fixed.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const QRect screen = window->screen()->availableGeometry();
  // One pixel of slack, since the centre of an even-sized rectangle is rounded to whole pixels and
  // the window and screen may round differently.
  EXPECT_LE(std::abs(window->geometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(window->geometry().center().y() - screen.center().y()), 1);
  // A period of zero counts as a timer that is not running. Only the notice timer runs at
  // start-up, with a period of 2000.
  EXPECT_EQ(window.runtime->CountdownTimer().Period(), 0);
  EXPECT_EQ(window.runtime->IntervalTimer().Period(), 0);
  EXPECT_EQ(window.runtime->PromptTimer().Period(), 0);
  EXPECT_EQ(window.runtime->NoticeTimer().Period(), 2000);
}

TEST_F(MainWindowTest, AllSixSettingsFilledShowsTheBackEndWithTheLoginPageLoadingAndNoPrompt) {
  WriteBytes(SettingsPath(), CompleteSettings());
  // Answers every message box with 确定 and records its title and text. Here it serves to prove that
  // no box appeared.
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  EXPECT_EQ(CurrentPage(*window), 1);
  EXPECT_EQ(Child<QLineEdit>(*window, u"每次采集时间")->text(), QStringLiteral("1"));
  EXPECT_EQ(Child<QLineEdit>(*window, u"采集间隔时间")->text(), QStringLiteral("10"));
  EXPECT_EQ(Child<QLineEdit>(*window, u"后台登录地址")->text(), kLoginUrl);
  QWebEngineView* view = window->BrowserBox().View();
  // Page loading is asynchronous, so the test waits for the fixture's title instead of checking
  // the URL at once.
  ASSERT_TRUE(WaitFor([&] { return view->title() == QStringLiteral("login-fixture"); }));
  EXPECT_EQ(view->url(), QUrl(kLoginUrl));
  // Gives a delayed prompt time to appear before asserting that none did.
  QTest::qWait(400);
  EXPECT_TRUE(answerer.Seen().isEmpty());
}

TEST_F(MainWindowTest, OneEmptySettingShowsTheSettingsPageAndPromptsOnce) {
  // The fourth line, the home URL, is empty ("\r\n\r\n"), so exactly one of the six settings is
  // missing.
  WriteBytes(SettingsPath(),
             "http://a/login\r\nhttp://a/collect\r\nhttp://a/channel\r\n\r\n3\r\n15");
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  EXPECT_EQ(CurrentPage(*window), 0);
  EXPECT_EQ(Child<QLineEdit>(*window, u"后台登录地址")->text(), QStringLiteral("http://a/login"));
  EXPECT_EQ(Child<QLineEdit>(*window, u"频道采集地址")->text(), QStringLiteral("http://a/collect"));
  EXPECT_EQ(Child<QLineEdit>(*window, u"频道生成地址")->text(), QStringLiteral("http://a/channel"));
  EXPECT_EQ(Child<QLineEdit>(*window, u"生成首页地址")->text(), QString());
  EXPECT_EQ(Child<QLineEdit>(*window, u"每次采集时间")->text(), QStringLiteral("3"));
  EXPECT_EQ(Child<QLineEdit>(*window, u"采集间隔时间")->text(), QStringLiteral("15"));
  // With incomplete settings the browser box is never pointed at the login address, even though
  // that line is filled.
  EXPECT_TRUE(window->BrowserBox().View()->url().isEmpty());
  // Waits for the first prompt, then another 500 ms, so a second prompt would be caught by the
  // count of exactly one.
  ASSERT_TRUE(WaitFor([&] { return !answerer.Seen().isEmpty(); }));
  QTest::qWait(500);
  ASSERT_EQ(answerer.Seen().size(), 1);
  EXPECT_EQ(answerer.Seen()[0].text, QStringLiteral("请将采集配置填写完整!"));
  EXPECT_EQ(answerer.Seen()[0].title, QStringLiteral("信息："));
  // The prompt timer is stopped once it has prompted, so the operator is asked only once.
  EXPECT_EQ(window.runtime->PromptTimer().Period(), 0);
}

TEST_F(MainWindowTest, NoSettingsFileEmptiesEveryBoxAndPrompts) {
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  EXPECT_EQ(CurrentPage(*window), 0);
  // All six boxes are empty when config.ini does not exist.
  for (const char16_t* box : {u"后台登录地址", u"频道采集地址", u"频道生成地址", u"生成首页地址",
                              u"每次采集时间", u"采集间隔时间"}) {
    // The box's name is printed with a failure, since the loop has no SCOPED_TRACE.
    EXPECT_EQ(Child<QLineEdit>(*window, box)->text(), QString())
        << QString::fromUtf16(box).toStdString();
  }
  ASSERT_TRUE(WaitFor([&] { return !answerer.Seen().isEmpty(); }));
  EXPECT_EQ(answerer.Seen()[0].text, QStringLiteral("请将采集配置填写完整!"));
}

TEST_F(MainWindowTest, SavingThroughTheWidgetsWritesTheExactBytesReloadsAndShowsTheBackEnd) {
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  // Consumes the start-up prompt first, so the save's confirmation is the second box seen.
  ASSERT_TRUE(WaitFor([&] { return !answerer.Seen().isEmpty(); }));  // the start-up prompt
  // The third box is left empty on purpose, so the file gains an empty line between the collect
  // URL and the home URL.
  const std::pair<const char16_t*, QString> typed[] = {
      {u"后台登录地址", kLoginUrl},           {u"频道采集地址", QStringLiteral("b")},
      {u"频道生成地址", QString()},           {u"生成首页地址", QStringLiteral("首页")},
      {u"每次采集时间", QStringLiteral("1")}, {u"采集间隔时间", QStringLiteral("10")},
  };
  // Committed through the input method, as typed Chinese arrives.
  for (const auto& [box, text] : typed) {
    // sendEvent delivers at once. The commit string is inserted at the cursor as if the input
    // method finished composing it, and each box starts empty because there is no settings file.
    QInputMethodEvent input;
    input.setCommitString(text);
    QApplication::sendEvent(Child<QLineEdit>(*window, box), &input);
  }

  QTest::mouseClick(Child(*window, u"保存配置"), Qt::LeftButton);

  // Two boxes in all: the start-up prompt and the save's confirmation.
  ASSERT_TRUE(WaitFor([&] { return answerer.Seen().size() == 2; }));
  EXPECT_EQ(answerer.Seen()[1].text, QStringLiteral("配置保存成功！"));
  EXPECT_EQ(answerer.Seen()[1].title, QStringLiteral("信息："));
  // Worked layout: login URL, CR LF, "b", CR LF, empty channel line, CR LF, the home text's bytes,
  // CR LF, "1", CR LF, "10". The third setting leaves only "\r\n\r\n".
  const std::string expected =
      platform::qt::FromQString(kLoginUrl) + "\r\nb\r\n\r\n" + std::string("首页") + "\r\n1\r\n10";
  EXPECT_EQ(ReadBytes(SettingsPath()), expected);
  // The runtime's settings are reloaded from what was saved, not kept from start-up.
  EXPECT_EQ(window.runtime->CurrentSettings().home_html_url, std::string("首页"));
  // After a save the back-end page is shown, even with one box left empty, and the browser box
  // then loads the login URL.
  EXPECT_EQ(CurrentPage(*window), 1);
  ASSERT_TRUE(WaitFor(
      [&] { return window->BrowserBox().View()->title() == QStringLiteral("login-fixture"); }));
}

TEST_F(MainWindowTest, SavingWithAnEmptyLoginAddressLeavesTheBrowserBoxWhereItWas) {
  WriteBytes(SettingsPath(), CompleteSettings());
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  QWebEngineView* view = window->BrowserBox().View();
  ASSERT_TRUE(WaitFor([&] { return view->title() == QStringLiteral("login-fixture"); }));
  // Only the login box is emptied; the other five keep their loaded values.
  Child<QLineEdit>(*window, u"后台登录地址")->clear();
  QTest::mouseClick(Child(*window, u"保存配置"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !answerer.Seen().isEmpty(); }));
  // The empty login address is saved as it stands.
  EXPECT_EQ(window.runtime->CurrentSettings().login_url, "");
  // With no address to go to, the browser box stays on the page it already showed.
  EXPECT_EQ(view->url(), QUrl(kLoginUrl));
  EXPECT_EQ(CurrentPage(*window), 1);
}

TEST_F(MainWindowTest, ReadOnlySettingsFileIsLeftAsItWasAndTheOperatorIsToldWhy) {
  WriteBytes(SettingsPath(), CompleteSettings());
  // Read-only for everyone, so the save's write fails while the read at start-up still succeeds.
  ASSERT_EQ(chmod(SettingsPath().c_str(), 0444), 0);
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  // setText stands in for typing. The saved settings must not take this value when the write
  // fails.
  Child<QLineEdit>(*window, u"频道采集地址")->setText(QStringLiteral("changed"));
  QTest::mouseClick(Child(*window, u"保存配置"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !answerer.Seen().isEmpty(); }));
  EXPECT_TRUE(answerer.Seen()[0].text.startsWith(QStringLiteral("配置未能保存")))
      << answerer.Seen()[0].text.toStdString();
  // The failed save leaves the file byte for byte as written before the test.
  EXPECT_EQ(ReadBytes(SettingsPath()), CompleteSettings());
  // The runtime keeps the settings it loaded, not the box's unsaved "changed".
  EXPECT_EQ(window.runtime->CurrentSettings().collect_url, "http://127.0.0.1:9/collect");
  EXPECT_EQ(CurrentPage(*window), 1);
}

// A file far past six lines is something else in config.ini's place: the
// window starts as with no settings, says why, and leaves the file alone.
TEST_F(MainWindowTest, ASettingsFileOverTheBoundIsNamedInThePromptAndLeftAsItWas) {
  // Complete settings followed by more filler bytes than the bound allows, so the file is over the
  // bound by the six lines' length plus two.
  const std::string bytes =
      CompleteSettings() + "\r\n" + std::string(cycle::kMaxSettingsFileBytes, 'x');
  WriteBytes(SettingsPath(), bytes);
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  // Starts on the settings page with empty boxes, exactly as if there were no file.
  EXPECT_EQ(CurrentPage(*window), 0);
  EXPECT_EQ(Child<QLineEdit>(*window, u"后台登录地址")->text(), QString());
  ASSERT_TRUE(WaitFor([&] { return !answerer.Seen().isEmpty(); }));
  // Two lines: the reason the file was not read, then the usual prompt to fill in the settings.
  EXPECT_EQ(answerer.Seen()[0].text,
            QStringLiteral("config.ini 大于 1 MiB，没有当作配置读取，文件保持原样。\n"
                           "请将采集配置填写完整!"));
  // The oversized file is never rewritten or truncated at start-up.
  EXPECT_EQ(ReadBytes(SettingsPath()), bytes);
}

// Saving through a link into a FIFO would put a file in its place.
TEST_F(MainWindowTest, ASettingsFileLinkedToAFifoIsLeftAndTheOperatorIsToldWhy) {
  // The FIFO lives in the temporary directory, so it is removed with it.
  const std::string fifo = dir_.path().toStdString() + "/settings.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // config.ini becomes a symbolic link to the FIFO instead of a regular file.
  ASSERT_EQ(symlink(fifo.c_str(), SettingsPath().c_str()), 0);
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  // Waits for the start-up prompt, so the save's message can be told apart as the second box.
  ASSERT_TRUE(WaitFor([&] { return answerer.Seen().size() == 1; }));  // the start-up prompt
  Child<QLineEdit>(*window, u"频道采集地址")->setText(QStringLiteral("changed"));
  QTest::mouseClick(Child(*window, u"保存配置"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return answerer.Seen().size() == 2; }));
  EXPECT_TRUE(answerer.Seen()[1].text.startsWith(
      QStringLiteral("配置未能保存：config.ini 或它链接到的目标不是普通文件")))
      << answerer.Seen()[1].text.toStdString();
  // lstat does not follow links, so this checks the FIFO path itself is still a FIFO and was not
  // replaced by a regular file.
  struct stat info {};
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  // The link still names the FIFO, so the save did not replace the link either.
  EXPECT_EQ(std::filesystem::read_symlink(SettingsPath()), fifo);
}

// However a line break reaches a box, it never reaches the file: every
// setting stays on its own line, and the box shows what is saved.
TEST_F(MainWindowTest, LineBreaksEnteringABoxNeverReachTheFile) {
  // One way a line break can reach a box: `enter` puts the text in, and `shown` is what the box
  // must hold afterwards.
  struct Entry {
    const char* name;
    const char16_t* box;
    std::function<void(QLineEdit*)> enter;
    QString shown;
  };
  // One row a line, as a table reads.
  // clang-format off
  const Entry entries[] = {
      {"PastedWithATrailingLineFeed", u"频道采集地址",
       [](QLineEdit* box) {
         // Clears the box, then pastes from the system clipboard, as a copied line with its
         // trailing line feed would arrive.
         box->clear();
         QGuiApplication::clipboard()->setText(QStringLiteral("http://127.0.0.1:9/collect\n"));
         box->paste();
       },
       QStringLiteral("http://127.0.0.1:9/collect")},
      {"InsertedWithBlanksAndCrLfAroundIt", u"频道生成地址",
       [](QLineEdit* box) {
         // Replaces the whole text. The expected result drops the blanks and the CR LF at both
         // ends.
         box->selectAll();
         box->insert(QStringLiteral("  http://127.0.0.1:9/channel\r\n "));
       },
       QStringLiteral("http://127.0.0.1:9/channel")},
      {"CommittedByTheInputMethodWithALineBreakInside", u"生成首页地址",
       [](QLineEdit* box) {
         // The commit string has CR LF in the middle. The expected box text joins the two halves
         // with the break removed.
         box->selectAll();
         QInputMethodEvent input;
         input.setCommitString(QStringLiteral("http://127.0.0.1:9/\r\nhome"));
         QApplication::sendEvent(box, &input);
       },
       QStringLiteral("http://127.0.0.1:9/home")},
      {"MinutesPastedWithALineFeed", u"采集间隔时间",
       [](QLineEdit* box) {
         // Applies to a minutes box as well as to the URL boxes.
         box->clear();
         QGuiApplication::clipboard()->setText(QStringLiteral("20\n"));
         box->paste();
       },
       QStringLiteral("20")},
  };
  // clang-format on
  WriteBytes(SettingsPath(), CompleteSettings());
  // Complete settings are loaded first, so the two boxes the entries leave alone keep their
  // values: the login URL and round minutes 1.
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.name);
    auto* box = Child<QLineEdit>(*window, entry.box);
    // Focus goes to the box first, as the operator would click into it before pasting or typing.
    box->setFocus();
    entry.enter(box);
  }
  QTest::mouseClick(Child(*window, u"保存配置"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !answerer.Seen().isEmpty(); }));
  // The save succeeds, with no warning about the minutes.
  EXPECT_EQ(answerer.Seen()[0].text, QStringLiteral("配置保存成功！"));
  for (const Entry& entry : entries) {
    // The boxes show the cleaned text after the save, matching what was written.
    EXPECT_EQ(Child<QLineEdit>(*window, entry.box)->text(), entry.shown) << entry.name;
  }
  // Each setting stays on its own line. Only the interval differs from CompleteSettings, 20 in
  // place of 10.
  EXPECT_EQ(ReadBytes(SettingsPath()),
            platform::qt::FromQString(kLoginUrl) +
                "\r\nhttp://127.0.0.1:9/collect\r\nhttp://127.0.0.1:9/channel\r\n"
                "http://127.0.0.1:9/home\r\n1\r\n20");
  // The runtime holds the cleaned value, kept as a string.
  EXPECT_EQ(window.runtime->CurrentSettings().interval_minutes, "20");
}

// A save writes back what was read for every box the operator did not edit,
// whatever its bytes, and an edited box however long.
TEST_F(MainWindowTest, SavingKeepsUntouchedLinesByteForByteAndLongLinesWhole) {
  // Longer than QLineEdit's default maximum length of 32767, so this line comes back whole only if
  // the box's limit was raised.
  const std::string long_line(40000, 'a');
  // Bytes that do not form valid UTF-8, with a lone CR in the middle of the line.
  const std::string odd_bytes = "http://127.0.0.1:9/\x80\xFF\r?";  // no character, a CR inside
  const std::string lone_lead = "http://127.0.0.1:9/home\x81";
  // The six lines are login, collect, channel, home, round and interval, with the odd lines in the
  // login, collect and home places.
  WriteBytes(SettingsPath(), long_line + "\r\n" + odd_bytes + "\r\nhttp://127.0.0.1:9/channel\r\n" +
                                 lone_lead + "\r\n1\r\n10");
  // Confirms the premise with the loader itself: the lone CR does not split the line, and the
  // bytes come back unchanged as the second setting.
  const cycle::Settings loaded = cycle::LoadSettings(SettingsPath());
  ASSERT_EQ(loaded.collect_url, odd_bytes);
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  // The box holds all 40000 characters, so nothing was cut when it was filled.
  EXPECT_EQ(Child<QLineEdit>(*window, u"后台登录地址")->text().size(), 40000);

  Child<QLineEdit>(*window, u"频道生成地址")->setFocus();
  // setText leaves the cursor at the end, so the typed "2" is appended to the channel URL.
  QTest::keyClicks(Child<QLineEdit>(*window, u"频道生成地址"), QStringLiteral("2"));
  QTest::mouseClick(Child(*window, u"保存配置"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return answerer.Seen().size() == 1; }));
  // Only the edited third line changes. The other lines are written back from the bytes that were
  // read, not from the boxes' decoded text.
  EXPECT_EQ(ReadBytes(SettingsPath()), long_line + "\r\n" + odd_bytes +
                                           "\r\nhttp://127.0.0.1:9/channel2\r\n" + lone_lead +
                                           "\r\n1\r\n10");

  // Edited, the long line is saved whole too.
  auto* login = Child<QLineEdit>(*window, u"后台登录地址");
  login->setFocus();
  // Moves the cursor to the end without selecting, so the typed "b" is appended rather than
  // replacing all 40000 characters.
  login->end(false);
  QTest::keyClicks(login, QStringLiteral("b"));
  QTest::mouseClick(Child(*window, u"保存配置"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return answerer.Seen().size() == 2; }));
  // The edited long line is saved whole. The untouched odd-byte lines still keep their original
  // bytes in the runtime's settings.
  EXPECT_EQ(window.runtime->CurrentSettings().login_url, long_line + "b");
  EXPECT_EQ(window.runtime->CurrentSettings().collect_url, odd_bytes);
  EXPECT_EQ(window.runtime->CurrentSettings().home_html_url, lone_lead);
}

// A minutes value that cannot run as a schedule is marked as it is typed, and
// the save, which keeps what was typed, says which setting will not work.
TEST_F(MainWindowTest, MinutesThatCannotRunAScheduleAreMarkedAndNamedOnSave) {
  // One pair of minutes values as typed, with the mark each box should show and the message the
  // save should give.
  struct Typed {
    const char* name;
    QString round;
    QString interval;
    QString round_mark;  // empty: no mark
    QString interval_mark;
    QString saved_message;
  };
  // One row a line, as a table reads.
  // clang-format off
  const Typed rows[] = {
      {"WorkingValuesAreNotMarked", QStringLiteral("2"), QStringLiteral("15"), {}, {},
       QStringLiteral("配置保存成功！")},
      {"WordsInTheInterval", QStringLiteral("1"), QStringLiteral("abc"), {},
       QStringLiteral("需为正整数"),
       QStringLiteral("配置保存成功！\n注意：采集间隔时间需为正整数，挂机无法按此设置循环。")},
      {"ZeroIntervalAndNegativeCollecting", QStringLiteral("-3"), QStringLiteral("0"),
       QStringLiteral("需为正整数"), QStringLiteral("需为正整数"),
       QStringLiteral("配置保存成功！\n注意：每次采集时间需为正整数、采集间隔时间需为正整数，"
                      "挂机无法按此设置循环。")},
      {"HugeCollecting", QStringLiteral("99999999"), QStringLiteral("10"), QStringLiteral("过大"),
       {}, QStringLiteral("配置保存成功！\n注意：每次采集时间过大，挂机无法按此设置循环。")},
      {"IntervalNotLongerThanACycle", QStringLiteral("5"), QStringLiteral("5"), {}, QStringLiteral("各轮将接连执行"),
       QStringLiteral("配置保存成功！\n注意：采集间隔时间不长于一轮采集（每次采集时间加约 50 秒），每轮采集完成后将立即开始下一轮。")},
  };
  // clang-format on
  WriteBytes(SettingsPath(), CompleteSettings());
  MessageBoxAnswerer answerer(QStringLiteral("确定"));
  auto window = Open();
  auto* round = Child<QLineEdit>(*window, u"每次采集时间");
  auto* interval = Child<QLineEdit>(*window, u"采集间隔时间");
  auto* round_mark = Child<QLabel>(*window, u"每次采集时间提示");
  auto* interval_mark = Child<QLabel>(*window, u"采集间隔时间提示");
  // ASSERT because both marks are dereferenced on every row.
  ASSERT_NE(round_mark, nullptr);
  ASSERT_NE(interval_mark, nullptr);
  // The settings page is made current so its boxes can take focus. A save switches pages, so this
  // is repeated at the end of each row.
  Child<QTabWidget>(*window, u"高级选择夹")->setCurrentIndex(0);
  for (const Typed& row : rows) {
    SCOPED_TRACE(row.name);
    // selectAll and then typing replace the previous row's value instead of appending to it.
    for (auto [box, text] : {std::pair{round, row.round}, std::pair{interval, row.interval}}) {
      box->setFocus();
      box->selectAll();
      QTest::keyClicks(box, text);
    }
    // A mark is visible exactly when the row expects text for it.
    EXPECT_EQ(round_mark->isVisibleTo(window.get()), !row.round_mark.isEmpty());
    EXPECT_EQ(round_mark->text(), row.round_mark);
    EXPECT_EQ(interval_mark->isVisibleTo(window.get()), !row.interval_mark.isEmpty());
    EXPECT_EQ(interval_mark->text(), row.interval_mark);
    // The round box's frame changes skin between "edit" and "edit-wrong" with its mark.
    EXPECT_EQ(round->parentWidget()->property("skin").toString(),
              row.round_mark.isEmpty() ? QStringLiteral("edit") : QStringLiteral("edit-wrong"));
    // Counts the boxes seen so far, so each row waits for exactly one more.
    const qsizetype seen = answerer.Seen().size();
    QTest::mouseClick(Child(*window, u"保存配置"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return answerer.Seen().size() == seen + 1; }));
    // Worked row: 5 and 5. The message counts a cycle as the round minutes plus about 50 seconds,
    // so an interval of 5 minutes is not longer than a cycle, and the interval is the one named.
    EXPECT_EQ(answerer.Seen().last().text, row.saved_message);
    // A value that cannot run, such as "abc", is still saved as typed.
    EXPECT_EQ(window.runtime->CurrentSettings().interval_minutes,
              platform::qt::FromQString(row.interval))
        << "kept as typed";
    Child<QTabWidget>(*window, u"高级选择夹")->setCurrentIndex(0);
  }
  // Saves an image of the last row's marks to the test output folder.
  window->grab().save(QStringLiteral(TEST_OUTPUT_DIR "/minutes-marked.png"));
}

TEST(WindowShapeTest, OutlineKeepsTheInnerRectangleWithClippedCorners) {
  // The region is built from the same mask image the window uses.
  const QRegion region = app::RegionFromMask(app::WindowMaskImage());
  struct Point {
    int x, y;
    bool inside;
  };
  // One row a line, as a table reads.
  // clang-format off
  const Point points[] = {
      {0, 0, false},     {1, 1, false},     {2, 2, false},     {3, 2, false},
      {4, 2, true},      {745, 2, true},    {746, 2, false},   {3, 3, true},
      {2, 3, false},     {746, 3, true},    {747, 3, false},   {2, 4, true},
      {747, 4, true},    {748, 4, false},   {2, 555, true},    {747, 555, true},
      {2, 556, false},   {3, 556, true},    {746, 556, true},  {747, 556, false},
      {3, 557, false},   {4, 557, true},    {745, 557, true},  {746, 557, false},
      {375, 0, false},   {375, 1, false},   {375, 558, false}, {375, 559, false},
      {375, 280, true},  {0, 280, false},   {1, 280, false},   {748, 280, false},
      {749, 280, false},
  };
  // clang-format on
  for (const Point& p : points) {
    // Prints the point's coordinates with a failure.
    EXPECT_EQ(region.contains(QPoint(p.x, p.y)), p.inside) << p.x << "," << p.y;
  }
}

// Against the plain union of every pixel's rectangle: rows with one run, with
// several, repeated rows (one band) and rows that change, empty rows between.
TEST(WindowShapeTest, RegionHoldsExactlyTheMaskedPixels) {
  // Each drawing is five rows of five pixels, with '#' inside. The four drawings cover runs,
  // repeated rows, rows that change, a full square and an empty one.
  const char* const drawings[][5] = {
      {"#..##", "#..##", "#..##", ".....", "##.#."},
      {".....", ".###.", ".#.#.", ".###.", "....."},
      {"#####", "#####", "#####", "#####", "#####"},
      {".....", ".....", ".....", ".....", "....."},
  };
  for (const auto& drawing : drawings) {
    // Inside pixels are black and outside ones white, which is the way round RegionFromMask reads
    // the mask.
    QImage mask(5, 5, QImage::Format_RGB32);
    QRegion expected;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        const bool inside = drawing[y][x] == '#';
        mask.setPixel(x, y, inside ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        // The expected region is simply the union of one-pixel rectangles.
        if (inside) expected += QRect(x, y, 1, 1);
      }
    }
    const QRegion region = app::RegionFromMask(mask);
    // An empty XOR means both regions cover the same pixels, however each splits them into
    // rectangles. For the all-blank drawing both regions are empty.
    EXPECT_TRUE((region ^ expected).isEmpty()) << drawing[0] << "/" << drawing[4];
  }
}

TEST_F(MainWindowTest, WindowRegionIsTheOutline) {
  WriteBytes(SettingsPath(), CompleteSettings());
  auto window = Open();
  // The window's mask is the region built from the outline image.
  EXPECT_EQ(window->mask(), app::RegionFromMask(app::WindowMaskImage()));
  // Spot-checks the clipped top-left corner.
  EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));
}

TEST_F(MainWindowTest, DraggingTheBackgroundMovesTheWindowButDraggingAControlDoesNot) {
  WriteBytes(SettingsPath(), CompleteSettings());
  auto window = Open();
  // Waits for the window to be on screen, so global positions and moves are real.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QPoint start = window->pos();
  // (300, 40) is bare background: left of the header band's labels at x 376 and above the tab
  // control at y 72.
  QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(300, 40));
  // The move is built by hand so it carries the left button as held, the state a drag is
  // recognised from.
  QMouseEvent move(QEvent::MouseMove, QPointF(340, 70), window->mapToGlobal(QPointF(340, 70)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &move);
  QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(340, 70));
  // Moved by the drag's offset: (340 - 300, 70 - 40) = (40, 30).
  EXPECT_EQ(window->pos(), start + QPoint(40, 30));

  const QPoint after = window->pos();
  QWidget* tabs = Child(*window, u"高级选择夹");
  // The same press, move and release on the tab control leaves the window where it was.
  QTest::mousePress(tabs, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(tabs, QPoint(60, 60));
  QTest::mouseRelease(tabs, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_EQ(window->pos(), after);
}

TEST_F(MainWindowTest, MinimiseButtonMinimises) {
  WriteBytes(SettingsPath(), CompleteSettings());
  auto window = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QTest::mouseClick(Child(*window, u"图形按钮1"), Qt::LeftButton);
  // Minimising goes through the window system and completes later, so the test polls for up to
  // 3000 ms.
  EXPECT_TRUE(WaitFor([&] { return window->isMinimized(); }, 3000));
}

TEST_F(MainWindowTest, CloseButtonAndEscEndTheProgramEvenWhileAHandlerWaits) {
  // The same steps run once for the close button and once for Esc.
  for (const char* how : {"button", "escape"}) {
    SCOPED_TRACE(how);
    // A fresh loop for each pass, so QuitRequested from the first pass cannot satisfy the second.
    QtEventLoop loop;
    WriteBytes(SettingsPath(), CompleteSettings());
    OpenWindow window = Open(&loop);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Activated so the Esc key press reaches the window.
    window->activateWindow();
    bool wait_returned = false;
    // Starts a long pumping delay inside a handler, as a cycle step that waits would.
    // wait_returned turns true only when that delay returns.
    QTimer::singleShot(0, [&] {
      loop.PumpingDelay(600000);
      wait_returned = true;
    });
    // Fires inside the nested pumping delay, 100 ms after it starts.
    QTimer::singleShot(100, [&] {
      if (std::string(how) == "button") {
        QTest::mouseClick(Child(*window, u"图形按钮2"), Qt::LeftButton);
      } else {
        QTest::keyClick(window.get(), Qt::Key_Escape);
      }
    });
    // The delay returns long before its own length, once quit is requested. The exit left behind
    // is cleared by the listener that runs the event loop once after each test.
    ASSERT_TRUE(WaitFor([&] { return wait_returned; }, 20000));
    // The loop records the quit request, and the window is hidden.
    EXPECT_TRUE(loop.QuitRequested());
    EXPECT_FALSE(window->isVisible());
  }
}

}  // namespace

namespace {

// Records each target instead of opening it, so a test can check what would have been opened, and
// in which order.
class RecordingShell : public platform::Shell {
 public:
  void ShellOpen(const platform::Text& target) override { opened.push_back(target); }
  std::vector<platform::Text> opened;
};

TEST_F(MainWindowTest, NoticeReadAtStartUpOpensItsPageAndOffersTheNewerVersionInARealBox) {
  // The server answers once with a line naming a notice page, a download page and version 2.1,
  // which is newer than the V2.0 in the window's title.
  test_support::LoopbackHttpServer server(test_support::LoopbackHttpServer::Response(
      "200 OK", "x|http://127.0.0.1:9/notice|http://127.0.0.1:9/download|2.1"));
  WriteBytes(SettingsPath(), CompleteSettings());
  platform::posix::CurlHttpClient http;
  RecordingShell shell;
  // Answers 是, so the download is accepted.
  MessageBoxAnswerer answerer(QStringLiteral("是"));
  // The notice URL points at the loopback server, and the client and shell are the test's own.
  OpenWindow window = Open(nullptr, server.Url(notice::kNoticePath), &http, &shell);
  // The notice is requested once while the window starts.
  EXPECT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }, 5000))
      << "the notice is read during start-up";
  ASSERT_TRUE(WaitFor([&] { return !answerer.Seen().isEmpty(); }, 15000));
  EXPECT_EQ(answerer.Seen()[0].title, QStringLiteral("更新提示："));
  EXPECT_EQ(answerer.Seen()[0].text, QStringLiteral("发现新版本，是否下载更新？"));
  // The notice page is opened first, then the download page after the answer.
  ASSERT_TRUE(WaitFor([&] { return shell.opened.size() == 2; }, 5000));
  EXPECT_EQ(shell.opened, (std::vector<platform::Text>{"http://127.0.0.1:9/notice",
                                                       "http://127.0.0.1:9/download"}));
  // Once the offer has been made, the notice timer is stopped.
  EXPECT_EQ(window.runtime->NoticeTimer().Period(), 0);
}

// The notice is read beside the window: a server that keeps silent neither
// holds up the window nor its closing.
TEST_F(MainWindowTest, SilentNoticeServerHoldsUpNeitherTheWindowNorItsEnd) {
  // Accepts the connection but never answers.
  test_support::LoopbackHttpServer server("", /*answer=*/false);
  WriteBytes(SettingsPath(), CompleteSettings());
  // Limits long enough that a close waiting on this request would be caught by the elapsed-time
  // check below.
  platform::posix::CurlHttpClient http(
      platform::posix::CurlHttpClient::Limits{60000, 60000, 64 * 1024});
  RecordingShell shell;
  OpenWindow window = Open(nullptr, server.Url(notice::kNoticePath), &http, &shell);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The request has reached the server, so the client is now waiting.
  ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }, 5000));
  test_support::Pause(2500);
  // The notice timer runs even though no answer came.
  EXPECT_GT(window.runtime->NoticeTimer().Period(), 0) << "the offer went ahead without the notice";
  QElapsedTimer closing;
  closing.start();
  // Destroys the runtime and then the window while the request is still waiting.
  window.reset();
  EXPECT_LT(closing.elapsed(), 30000) << "closing waited out the notice server";
  // No answer arrived, so nothing was opened.
  EXPECT_TRUE(shell.opened.empty());
}

}  // namespace

namespace {

TEST_F(MainWindowTest, HistoryButtonAndBackReturnToThePageShownBefore) {
  // Each row names the page shown before and the control used to leave the history page.
  const struct {
    const char* name;
    int before;
    const char16_t* leave_by;
    // One row a line, as a table reads.
    // clang-format off
  } rows[] = {
      {"BackEndPageByTheButtonAgain", 1, u"历史按钮"},
      {"BackEndPageByBack", 1, u"返回"},
      {"SettingsPageByTheButtonAgain", 0, u"历史按钮"},
      {"SettingsPageByBack", 0, u"返回"},
  };
  // clang-format on
  WriteBytes(SettingsPath(), CompleteSettings());
  auto window = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* tabs = Child<QTabWidget>(*window, u"高级选择夹");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The page to return to is chosen directly before the history button is pressed.
    tabs->setCurrentIndex(row.before);
    QTest::mouseClick(Child(*window, u"历史按钮"), Qt::LeftButton);
    // The history page opens, and its cycle list is shown.
    EXPECT_EQ(tabs->currentWidget()->objectName(), QStringLiteral("历史记录"));
    EXPECT_TRUE(Child(*window, u"周期列表")->isVisible());
    // Pressing the history button a second time works like 返回.
    QTest::mouseClick(Child(*window, row.leave_by), Qt::LeftButton);
    EXPECT_EQ(CurrentPage(*window), row.before);
  }
}

TEST_F(MainWindowTest, HeaderBandShowsLastGoodCycleAlertAndASinkInTroubleWithoutABox) {
  WriteBytes(SettingsPath(), CompleteSettings());
  auto window = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* last_good = Child<QLabel>(*window, u"最近成功标签");
  auto* alert = Child<QLabel>(*window, u"警示标签");
  auto* journal = Child<QLabel>(*window, u"日志提示标签");

  app::HeaderBand& band = window->Header();
  // The label shows the date and hours:minutes. The seconds and the last field are dropped.
  band.ShowLastGoodCycle(cycle::LocalTime{2026, 12, 13, 4, 5, 6, 480});
  EXPECT_EQ(last_good->text(), QStringLiteral("最近成功：2026-12-13 04:05"));
  // nullopt resets the label to its text for no good cycle yet.
  band.ShowLastGoodCycle(std::nullopt);
  EXPECT_EQ(last_good->text(), QStringLiteral("最近成功：尚无"));

  band.ShowCycleAlert(QStringLiteral("采集异常：logged-out，自 04:05 起"));
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->text(), QStringLiteral("采集异常：logged-out，自 04:05 起"));
  // A text longer than the band keeps its ends; the whole is the tooltip.
  const QString long_alert =
      QStringLiteral("采集异常：") + QString(200, u'x') + QStringLiteral("，自 04:05 起");
  // A text wider than the label is shortened in the middle. Its start and end stay, and the whole
  // text becomes the tooltip.
  band.ShowCycleAlert(long_alert);
  EXPECT_LE(alert->fontMetrics().horizontalAdvance(alert->text()), alert->width());
  EXPECT_TRUE(alert->text().startsWith(QStringLiteral("采集异常：")));
  EXPECT_TRUE(alert->text().endsWith(QStringLiteral("起")));
  EXPECT_EQ(alert->toolTip(), long_alert);
  // An empty text hides the alert line.
  band.ShowCycleAlert({});
  EXPECT_FALSE(alert->isVisible());

  // Told once each way by the recorder: a line for each sink in trouble.
  const cycle::CycleSink journal_sink;
  const cycle::CycleSink webhook_sink;
  band.SinkTrouble(journal_sink, u8"日志无法写入：/srv/site/logs");
  EXPECT_TRUE(journal->isVisible());
  EXPECT_EQ(journal->toolTip(), QStringLiteral("日志无法写入：/srv/site/logs"));
  QCoreApplication::processEvents();
  // The trouble is shown on the band without a modal box.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing waits for an answer";
  band.SinkTrouble(webhook_sink, u8"webhook 无法送达");
  // The troubles are joined with "；" in the order the sinks reported them.
  EXPECT_EQ(journal->toolTip(), QStringLiteral("日志无法写入：/srv/site/logs；webhook 无法送达"));
  // An empty text clears that sink's trouble. The line hides once no sink has any trouble left.
  band.SinkTrouble(journal_sink, "");
  band.SinkTrouble(webhook_sink, "");
  EXPECT_FALSE(journal->isVisible());
  band.SinkTrouble(journal_sink, u8"日志无法写入：/other/logs");
  // After both troubles are cleared, a new one starts a fresh tooltip without the old text.
  EXPECT_EQ(journal->toolTip(), QStringLiteral("日志无法写入：/other/logs")) << "a new failure";

  // The band still drags the window where its labels sit.
  const QPoint start = window->pos();
  // The label's parent is the window, so its centre is already in window coordinates.
  const QPoint on_label = alert->geometry().center();
  // Shows the label so the press lands on a visible label rather than on bare background.
  band.ShowCycleAlert(QStringLiteral("采集异常"));
  QTest::mousePress(window.get(), Qt::LeftButton, {}, on_label);
  QMouseEvent move(QEvent::MouseMove, QPointF(on_label + QPoint(10, 5)),
                   window->mapToGlobal(QPointF(on_label + QPoint(10, 5))), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &move);
  QTest::mouseRelease(window.get(), Qt::LeftButton, {}, on_label + QPoint(10, 5));
  // Moved by the drag's offset of (10, 5), even though the press landed on a label.
  EXPECT_EQ(window->pos(), start + QPoint(10, 5));
}

// What site.ini and schedule.state held that could not be used is said at
// start on the band's trouble line, without a box, and stays there.
TEST_F(MainWindowTest, StartupProblemsStayOnTheBandsTroubleLine) {
  WriteBytes(SettingsPath(), CompleteSettings());
  // A site.ini with a key under [alert] that the reader does not know.
  WriteBytes(Site().site_settings, "[alert]\nescalate=after 3\n");
  // A directory in schedule.state's place cannot be read as the state file.
  ASSERT_TRUE(std::filesystem::create_directory(Site().schedule_state));
  auto window = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* trouble = Child<QLabel>(*window, u"日志提示标签");
  // The problems come out after start-up, so the test waits up to 5000 ms for the line to appear.
  ASSERT_TRUE(WaitFor([&] { return trouble->isVisible(); }, 5000));
  EXPECT_TRUE(trouble->toolTip().contains(QStringLiteral("未知的设置 [alert] escalate")))
      << trouble->toolTip().toStdString();
  EXPECT_TRUE(trouble->toolTip().contains(QStringLiteral("挂机状态无法读取，当作已停止挂机：") +
                                          QString::fromStdString(Site().schedule_state)))
      << trouble->toolTip().toStdString();
  // The problems are only shown on the band; no box waits for an answer.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing waits for an answer";
  // Checks again after 300 ms that the line has not timed out.
  QTest::qWait(300);
  EXPECT_TRUE(trouble->isVisible());
}

// Whatever raised it and whenever, the alert line names the verdict whole in
// the window's language; the journal's token and the full date are its tooltip.
TEST_F(MainWindowTest, AlertLineNeverCutsTheVerdictScreenshot) {
  using cycle::Verdict;
  WriteBytes(SettingsPath(), CompleteSettings());
  auto window = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* alert = Child<QLabel>(*window, u"警示标签");
  cycle::CycleEnd raised;
  // Every pass raises the alert, so each verdict is shown as a new alert.
  raised.alert = cycle::Alert::kRaise;
  for (const Verdict verdict : cycle::kEveryVerdict) {
    // The ok verdict raises no alert, so it is skipped.
    if (verdict == Verdict::kOk) continue;
    const QString token = QString::fromLatin1(cycle::VerdictToken(verdict));
    SCOPED_TRACE(token.toStdString());
    // A logged-out cycle at 23:58:06 with its verdict and met values overwritten, so only the
    // verdict changes from pass to pass.
    cycle::CycleRecord record = browser_tests::LoggedOutCycle(2, browser_tests::At(23, 58, 6));
    record.verdict = record.met = verdict;
    raised.verdict = verdict;
    // The same entry point the recorder uses.
    window->Header().CycleEnded(record, raised);
    ASSERT_TRUE(alert->isVisible());
    const QString shown = alert->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("采集异常：") + alerts::VerdictWord(verdict)))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("23:58"))) << shown.toStdString();
    // No ellipsis character, so the verdict word was never shortened.
    EXPECT_FALSE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The text fits inside the label's contents rectangle, margins excluded.
    EXPECT_LE(alert->fontMetrics().horizontalAdvance(shown), alert->contentsRect().width());
    // The tooltip carries the journal's token in full-width parentheses, plus the full date.
    EXPECT_TRUE(alert->toolTip().contains(QStringLiteral("（") + token + QStringLiteral("）")))
        << alert->toolTip().toStdString();
    EXPECT_TRUE(alert->toolTip().contains(QStringLiteral("2026-12-13 23:58")))
        << alert->toolTip().toStdString();
    // The tab control starts at y 72, so this grabs the header band alone.
    window->grab(QRect(0, 0, app::kWindowWidth, 72))
        .save(QStringLiteral(TEST_OUTPUT_DIR "/header-band-alert-%1.png").arg(token));
  }
}

TEST_F(MainWindowTest, HistoryPageWithAGoodAndALoggedOutCycleScreenshot) {
  using browser_tests::At;
  WriteBytes(SettingsPath(), CompleteSettings());
  auto window = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // As the recorder tells them: a good cycle, then the first failing one.
  const QString title = window->windowTitle();
  cycle::CycleEnd raised;
  raised.verdict = cycle::Verdict::kLoggedOut;
  raised.alert = cycle::Alert::kRaise;
  const cycle::CycleRecord good = browser_tests::GoodCycle(1, At(4, 5, 6));
  const cycle::CycleRecord logged_out = browser_tests::LoggedOutCycle(2, At(4, 15, 6));
  // The same two records go to the history page and to the header band, as the recorder would tell
  // each sink.
  for (cycle::CycleSink* sink :
       std::initializer_list<cycle::CycleSink*>{&window->History(), &window->Header()}) {
    // The good cycle carries a default CycleEnd, with no alert change.
    sink->CycleEnded(good, {});
    sink->CycleEnded(logged_out, raised);
  }
  // Last good shows the good cycle's time, not the later failing one's.
  EXPECT_EQ(Child<QLabel>(*window, u"最近成功标签")->text(),
            QStringLiteral("最近成功：%1 04:05")
                .arg(QString::fromLatin1(platform::DateText(At(4, 5, 6).local))));
  EXPECT_EQ(Child<QLabel>(*window, u"警示标签")->toolTip(),
            QStringLiteral("采集异常：登录失效（logged-out），自 %1 04:15 起")
                .arg(QString::fromLatin1(platform::DateText(At(4, 15, 6).local))));
  // The alert adds a suffix to the window title, which is what the taskbar shows.
  EXPECT_EQ(window->windowTitle(), title + QStringLiteral(" - 采集异常"))
      << "what the taskbar shows";
  QTest::mouseClick(Child(*window, u"历史按钮"), Qt::LeftButton);

  auto* cycles = Child<QTreeWidget>(*window, u"周期列表");
  ASSERT_EQ(cycles->topLevelItemCount(), 2);
  // Column 1 holds the cycle number and column 2 the verdict word, newest first.
  EXPECT_EQ(cycles->topLevelItem(0)->text(1), QStringLiteral("2")) << "newest first";
  EXPECT_EQ(cycles->topLevelItem(0)->text(2), QStringLiteral("登录失效"));
  EXPECT_EQ(cycles->topLevelItem(1)->text(1), QStringLiteral("1"));
  EXPECT_EQ(cycles->topLevelItem(1)->text(2), QStringLiteral("成功"));

  // Choose the good one, then the bad one, as the operator would.
  for (int row : {1, 0}) {
    const QRect rect = cycles->visualItemRect(cycles->topLevelItem(row));
    QTest::mouseClick(cycles->viewport(), Qt::LeftButton, {}, rect.center());
  }
  auto* steps = Child<QTreeWidget>(*window, u"步骤列表");
  // The logged-out cycle has seven steps. Step 1 records the press that was skipped.
  ASSERT_EQ(steps->topLevelItemCount(), 7);
  EXPECT_EQ(steps->topLevelItem(1)->text(0), QStringLiteral("press 开始采集"));
  EXPECT_EQ(steps->topLevelItem(1)->text(1), QStringLiteral("登录失效，未按"));
  window->grab().save(QStringLiteral(TEST_OUTPUT_DIR "/history-page.png"));

  cycle::CycleEnd cleared;
  cleared.alert = cycle::Alert::kCleared;
  // A later good cycle with a cleared alert hides the alert line and restores the title.
  window->Header().CycleEnded(browser_tests::GoodCycle(3, At(4, 25, 6)), cleared);
  EXPECT_FALSE(Child(*window, u"警示标签")->isVisible());
  EXPECT_EQ(window->windowTitle(), title);
}

// A keep-alive that finds the log-in lost raises the band's alert and the
// title's word as a round would, since its own time, and leaves 最近成功 and
// the history as they were; the next good one clears them.
TEST_F(MainWindowTest, AKeepAliveRaisesAndClearsTheBandsAlert) {
  using browser_tests::At;
  WriteBytes(SettingsPath(), CompleteSettings());
  auto window = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QString title = window->windowTitle();
  // A good cycle first, so the last-good label has a value the keep-alive must leave alone.
  window->Header().CycleEnded(browser_tests::GoodCycle(1, At(4, 5, 6)), {});
  const QString last_good = Child<QLabel>(*window, u"最近成功标签")->text();
  cycle::KeepAliveRecord keepalive;
  keepalive.cycle = 1;
  keepalive.step.kind = cycle::StepKind::kKeepAlive;
  keepalive.step.outcome = cycle::Outcome::kLoggedOut;
  // The keep-alive's own time, 04:09, is the time the alert says it started from.
  keepalive.step.at = At(4, 9, 6);
  cycle::CycleEnd change;
  change.verdict = cycle::Verdict::kLoggedOut;
  change.alert = cycle::Alert::kRaise;
  // The keep-alive goes only to the header band, not to the history page.
  window->Header().KeepAliveMet(keepalive, change);
  EXPECT_EQ(Child<QLabel>(*window, u"警示标签")->toolTip(),
            QStringLiteral("采集异常：登录失效（logged-out），自 %1 04:09 起")
                .arg(QString::fromLatin1(platform::DateText(At(4, 9, 6).local))));
  EXPECT_EQ(window->windowTitle(), title + QStringLiteral(" - 采集异常"));
  EXPECT_EQ(Child<QLabel>(*window, u"最近成功标签")->text(), last_good);

  // A finished keep-alive with a cleared alert hides the line and restores the title, and last
  // good stays as it was.
  keepalive.step.outcome = cycle::Outcome::kFinished;
  keepalive.step.at = At(4, 12, 6);
  change.verdict = cycle::Verdict::kOk;
  change.alert = cycle::Alert::kCleared;
  window->Header().KeepAliveMet(keepalive, change);
  EXPECT_FALSE(Child(*window, u"警示标签")->isVisible());
  EXPECT_EQ(window->windowTitle(), title);
  EXPECT_EQ(Child<QLabel>(*window, u"最近成功标签")->text(), last_good);
}

}  // namespace

namespace {

// The bell shows the page of site.ini's settings: a bad value is marked as it
// is typed and keeps the file as it was; good ones are saved and put to work.
TEST_F(MainWindowTest, AlertSettingsAreCheckedSavedAndApplied) {
  std::vector<site::SiteSettings> applied;
  auto window = OpenWithAlertPage(&applied);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  app::AlertSettingsPage& page = *window.alert_page;
  // Fills the boxes as if site.ini held only a metrics listen value, 9464. The first group is
  // command, webhook and listen, the order used by the expected settings below.
  page.Fill({{"", "", "9464"}, {}, {}});

  auto* tabs = Child<QTabWidget>(*window, u"高级选择夹");
  // Starts on page 1, so the page to return to after leaving the bell's page is known.
  tabs->setCurrentIndex(1);
  QTest::mouseClick(Child(*window, u"提醒按钮"), Qt::LeftButton);
  EXPECT_EQ(tabs->currentWidget()->objectName(), QStringLiteral("提醒设置"));
  EXPECT_EQ(Child<QLineEdit>(*window, u"指标地址")->text(), QStringLiteral("9464"));

  // A non-http scheme is marked as it is set.
  Child<QLineEdit>(*window, u"提醒网址")->setText(QStringLiteral("ftp://bot.example.test/x"));
  EXPECT_TRUE(Child(*window, u"提醒网址问题")->isVisible());
  QTest::mouseClick(Child(*window, u"保存提醒设置"), Qt::LeftButton);
  // The save is refused, so site.ini is not even created and nothing is applied.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Site().site_settings))) << "nothing saved";
  EXPECT_TRUE(applied.empty());

  Child<QLineEdit>(*window, u"提醒网址")
      ->setText(QStringLiteral("https://bot.example.test/x?key=1"));
  // A command with a quoted argument is kept as typed, quotes included.
  Child<QLineEdit>(*window, u"提醒命令")->setText(QStringLiteral("/usr/local/bin/page-me \"a b\""));
  EXPECT_FALSE(Child(*window, u"提醒网址问题")->isVisible());
  QTest::mouseClick(Child(*window, u"保存提醒设置"), Qt::LeftButton);
  // The order is command, webhook URL, listen. The listen value 9464 comes from the Fill and was
  // not typed.
  const site::SiteSettings expected{"/usr/local/bin/page-me \"a b\"",
                                    "https://bot.example.test/x?key=1", "9464"};
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], expected);
  // The saved file reads back to exactly what was applied.
  EXPECT_EQ(site::ReadSiteSettings(Site().site_settings).settings, expected);
  EXPECT_EQ(Child<QLabel>(*window, u"提醒保存结果")->text(),
            QStringLiteral("已保存到 site.ini，提醒设置已生效。"));

  window->grab().save(QStringLiteral(TEST_OUTPUT_DIR "/alert-settings-page.png"));

  // The back button returns to the page shown before the bell, page 1.
  QTest::mouseClick(Child(*window, u"提醒设置返回"), Qt::LeftButton);
  EXPECT_EQ(CurrentPage(*window), 1);
}

// 发送测试提醒 tries the boxes as they stand, saved or not, says which, refuses
// what the reader would refuse, and shows a webhook attempt that failed at
// once, not some 85 s later after the last retry; while a test is under way
// it cannot be pressed again; the channels at work are not touched.
TEST_F(MainWindowTest, ATestTriesTheBoxesAsTheyStandAndShowsEachAttemptAsItComes) {
  using namespace Qt::Literals::StringLiterals;
  // What the page hands on after it has shown it (the journal, in the tool).
  struct Handed final : cycle::DeliveryReport {
    // Collects each delivery the page hands on after showing it.
    void Report(const cycle::Delivery& delivery) override { got.push_back(delivery); }
    std::vector<cycle::Delivery> got;
  } report;
  auto window = OpenWithAlertPage(nullptr, &report);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  app::AlertSettingsPage& page = *window.alert_page;
  const QString script = dir_.filePath(u"page-me.sh"_s);
  // The script echoes its two environment values. With the page's verdict supplier, the output
  // reads "test no-match".
  WriteBytes(script.toStdString(), "#!/bin/sh\necho \"$QUORVIN_EVENT $QUORVIN_VERDICT\"\n");
  chmod(script.toLocal8Bit().constData(), 0755);
  // Only the command is saved. The webhook box stays empty.
  page.Fill({{script.toStdString(), "", ""}, {}, {}});  // as saved
  QTest::mouseClick(Child(*window, u"提醒按钮"), Qt::LeftButton);
  QWidget* test_button = Child(*window, u"发送测试提醒");
  auto* command_box = Child<QLineEdit>(*window, u"提醒命令");
  auto* command_outcome = Child<QLabel>(*window, u"命令测试结果");
  auto* webhook_outcome = Child<QLabel>(*window, u"网址测试结果");

  // The empty webhook is reported at once. The command's outcome arrives asynchronously, within
  // 5000 ms.
  QTest::mouseClick(test_button, Qt::LeftButton);
  EXPECT_EQ(webhook_outcome->text(), QStringLiteral("Webhook（已保存的设置）：未设置"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return command_outcome->text() ==
               QStringLiteral("提醒命令（已保存的设置）：成功（exit=0，output=test no-match）");
      },
      5000))
      << command_outcome->text().toStdString();
  // Once every outcome is in, the button can be pressed again.
  EXPECT_TRUE(test_button->isEnabled()) << "not again once the outcome is in";

  // A control character: the reader of site.ini would refuse it, so does the test.
  command_box->setText(script + QChar(0x01));
  // Refused at once, without running the command, and the button stays enabled.
  QTest::mouseClick(test_button, Qt::LeftButton);
  EXPECT_EQ(command_outcome->text(),
            QStringLiteral("提醒命令（框中未保存的设置）：无效（见红字），未发送"));
  EXPECT_TRUE(test_button->isEnabled());

  // A port nothing listens on: the connection is refused at once.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(probe);
  // The webhook now points at the closed port, and is unsaved.
  Child<QLineEdit>(*window, u"提醒网址")
      ->setText(u"http://127.0.0.1:%1/hook?key=1"_s.arg(ntohs(address.sin_port)));

  // An unsaved command is what runs, and says so.
  command_box->setText(script + u" extra"_s);
  QElapsedTimer since_press;
  since_press.start();
  QTest::mouseClick(test_button, Qt::LeftButton);
  // The sending label appears as part of the click, before any outcome arrives.
  EXPECT_EQ(command_outcome->text(), QStringLiteral("提醒命令（框中未保存的设置）：发送中…"));
  // The button is disabled while the test runs.
  EXPECT_FALSE(test_button->isEnabled()) << "a second test could relabel this one";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return command_outcome->text() ==
               QStringLiteral("提醒命令（框中未保存的设置）：成功（exit=0，output=test no-match）");
      },
      5000))
      << command_outcome->text().toStdString();
  // The webhook's first failure and its retry are shown within 3000 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return webhook_outcome->text().contains(u"再试"_s); }, 3000))
      << webhook_outcome->text().toStdString();
  // The elapsed time, under 4000 ms, shows the failure appeared after the first attempt rather
  // than after every retry.
  EXPECT_LT(since_press.elapsed(), 4000) << "told only after the first pause";
  // The label names attempt 1, its reason, the retry time as hh:mm:ss and a retry after 5 seconds.
  EXPECT_TRUE(QRegularExpression(u"^Webhook（框中未保存的设置）：第 1 次未送达（.+），"
                                 u"\\d\\d:\\d\\d:\\d\\d 再试（5 秒后）…$"_s)
                  .match(webhook_outcome->text())
                  .hasMatch())
      << webhook_outcome->text().toStdString();
  // By now the report holds two deliveries, while the webhook's final outcome is still pending.
  EXPECT_EQ(report.got.size(), 2u) << "the webhook gave up before its retries";
  // The button stays disabled until the webhook's retries have ended.
  EXPECT_FALSE(test_button->isEnabled()) << "the webhook's outcome is not in yet";
  window->grab().save(QStringLiteral(TEST_OUTPUT_DIR "/alert-settings-test-attempt.png"));
  // Running a test does not write the boxes' values to site.ini.
  EXPECT_EQ(site::ReadSiteSettings(Site().site_settings).settings.alert_command, "")
      << "a test saves nothing";
}

}  // namespace

namespace {

// The page of site.ini never hides what the next start would say: a file it
// could not read is named and not written over, a value the reader would
// refuse is marked as it is typed or refused at the save, and after a save the
// boxes show what the file holds, hand edits made meanwhile included.
TEST_F(MainWindowTest, AlertSettingsSaveOnlyWhatTheNextStartReadsBack) {
  std::vector<site::SiteSettings> applied;
  auto window = OpenWithAlertPage(&applied);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  app::AlertSettingsPage& page = *window.alert_page;
  const std::string path = Site().site_settings;
  auto* command = Child<QLineEdit>(*window, u"提醒命令");
  auto* listen = Child<QLineEdit>(*window, u"指标地址");
  auto* outcome = Child<QLabel>(*window, u"提醒保存结果");
  auto* save = Child(*window, u"保存提醒设置");
  QTest::mouseClick(Child(*window, u"提醒按钮"), Qt::LeftButton);

  // A directory in site.ini's place cannot be read.
  ASSERT_TRUE(std::filesystem::create_directory(path));
  // Filling from that failed read names the problem on the outcome line.
  page.Fill(site::ReadSiteSettings(path));
  EXPECT_TRUE(outcome->text().contains(QStringLiteral("site.ini 无法读取（是一个文件夹）")))
      << outcome->text().toStdString();
  command->setText(QStringLiteral("/bin/true"));
  // The save is refused, the directory is left in place, and nothing is applied.
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(outcome->text().contains(QStringLiteral("没有保存")))
      << outcome->text().toStdString();
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(applied.empty());
  // The directory is removed, so the later saves can create the file.
  std::filesystem::remove(path);

  // An escape sequence is a control character, so the box is marked as it is set.
  command->setText(QStringLiteral("/bin/true\x1b[2J"));
  EXPECT_TRUE(Child(*window, u"提醒命令问题")->isVisible());
  EXPECT_TRUE(Child<QLabel>(*window, u"提醒命令问题")->text().contains(QStringLiteral("控制字符")));
  // A command longer than the site.ini bound makes the file too large, so the save is refused and
  // no file is created.
  command->setText(QStringLiteral("/bin/") + QString(int(site::kMaxSiteSettingsBytes), u'x'));
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(outcome->text().contains(QStringLiteral("大于 64 KiB")))
      << outcome->text().toStdString();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(applied.empty());

  // A plain command saves, creates the file and is applied once.
  command->setText(QStringLiteral("/bin/true"));
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_EQ(applied.size(), 1u) << outcome->text().toStdString();
  // Edited by hand while the page is open; only the box typed in is saved.
  WriteBytes(path, "[alert]\ncommand=/bin/echo by hand\n# mine\n[metrics]\nlisten=\n");
  // Only the listen box is typed in.
  listen->setText(QStringLiteral("9464"));
  QTest::mouseClick(save, Qt::LeftButton);
  // The file keeps the hand edits and the comment, with only the listen line changed.
  EXPECT_EQ(ReadBytes(path),
            "[alert]\ncommand=/bin/echo by hand\n# mine\n[metrics]\nlisten=9464\n");
  // After the save the boxes show what the file holds, including the command edited by hand.
  EXPECT_EQ(command->text(), QStringLiteral("/bin/echo by hand"));
  ASSERT_EQ(applied.size(), 2u);
  // What is applied is the file's content, not the boxes' earlier values.
  EXPECT_EQ(applied[1], (site::SiteSettings{"/bin/echo by hand", "", "9464"}));
}

// A channel added to the list gets a row of its own below the others, with
// its outcome line; once the rows outgrow the form's place, the form scrolls.
TEST_F(MainWindowTest, AnAddedChannelGetsItsRowAndTheFormScrolls) {
  // Checks that each box's frame sits below the previous one and inside the form, and that the
  // save outcome sits inside the form. Returns the scroll bar's maximum, 0 when nothing scrolls,
  // or -1 when there is no scroll area.
  const auto rows_fit = [&](const OpenWindow& window, const std::vector<const char16_t*>& boxes) {
    auto* form = Child(*window, u"提醒设置框");
    int last_bottom = 0;
    for (const char16_t* name : boxes) {
      const QRect box = Child(*window, name)->parentWidget()->geometry();
      EXPECT_GT(box.top(), last_bottom) << QString::fromUtf16(name).toStdString();
      EXPECT_TRUE(form->rect().contains(box)) << QString::fromUtf16(name).toStdString();
      last_bottom = box.bottom();
    }
    EXPECT_TRUE(form->rect().contains(Child(*window, u"提醒保存结果")->geometry()));
    auto* scroll = Child<QScrollArea>(*window, u"提醒设置滚动");
    EXPECT_NE(scroll, nullptr) << "the form has no scroll area";
    return scroll != nullptr ? scroll->verticalScrollBar()->maximum() : -1;
  };
  {
    // Scoped to this block, so the first window is destroyed before the second is opened.
    auto window = OpenWithAlertPage(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(Child(*window, u"提醒按钮"), Qt::LeftButton);
    // With the two built-in channels, every row fits and the form does not scroll.
    EXPECT_EQ(rows_fit(window, {u"提醒命令", u"提醒网址", u"指标地址"}), 0) << "two rows fit";
  }
  // The third channel copies the first kind with new names for its label, box and outcome.
  std::vector<app::AlertChannelKind> kinds = app::AlertChannelKinds();
  app::AlertChannelKind third = kinds.front();
  third.label = u"第三渠道：";
  third.box = u"第三渠道";
  third.outcome = u"第三渠道测试结果";
  kinds.push_back(third);
  auto window = OpenWithAlertPage(nullptr, nullptr, kinds);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QTest::mouseClick(Child(*window, u"提醒按钮"), Qt::LeftButton);
  // With a third row the form outgrows its place, and the scroll bar gets a range.
  EXPECT_GT(rows_fit(window, {u"提醒命令", u"提醒网址", u"第三渠道", u"指标地址"}), 0);
  const QRect third_outcome = Child(*window, u"第三渠道测试结果")->geometry();
  // The added channel's outcome line sits below the webhook's outcome, so new rows go under the
  // existing ones.
  EXPECT_GT(third_outcome.top(), Child(*window, u"网址测试结果")->geometry().bottom());
  auto* scroll = Child<QScrollArea>(*window, u"提醒设置滚动");
  ASSERT_NE(scroll, nullptr);
  // Scrolling to the save outcome moves the form down from the top.
  scroll->ensureWidgetVisible(Child(*window, u"提醒保存结果"));
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
  window->grab().save(QStringLiteral(TEST_OUTPUT_DIR "/alert-settings-third-channel.png"));
}

}  // namespace
