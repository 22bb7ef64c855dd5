// The browser box: loading addresses, where the back end redirected them, its
// document window in the window tree, and a page that keeps running when the
// box is not shown.
#include "platform/qt/qt_browser_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "pageauto/page_automation.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_tree.h"
#include "tests/browser/qt_test_helpers.h"
#include "tests/support/loopback_http_server.h"

namespace {

using browser_tests::WaitFor;
using platform::qt::QtBrowserBox;
using test_support::LoopbackHttpServer;

const QString kFixtures = QStringLiteral(TEST_FIXTURES_DIR "/");

TEST(QtBrowserBoxTest, LoadsAnAddressAndAnEmptyAddressLeavesThePage) {
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  viewer.show();
  viewer.SetUrl(
      platform::qt::FromQString(QUrl::fromLocalFile(kFixtures + "login.html").toString()));
  ASSERT_TRUE(WaitFor([&] { return viewer.View()->title() == QStringLiteral("login-fixture"); }));
  viewer.SetUrl("");
  QTest::qWait(200);
  EXPECT_EQ(viewer.View()->url(), QUrl::fromLocalFile(kFixtures + "login.html"));
}

TEST(QtBrowserBoxTest, ReportsWhereTheBackEndRedirectedTheLatestLoadOnly) {
  LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) -> std::string {
    const auto asked = [&](const char* path) { return request.head.rfind(path, 0) == 0; };
    if (asked("GET /collect ")) return "HTTP/1.0 303 See Other\r\nLocation: /admin?x=1\r\n\r\n";
    if (asked("GET /admin?x=1 ")) return "HTTP/1.0 302 Found\r\nLocation: /login#form\r\n\r\n";
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>page</title>";
  });
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  viewer.show();
  ASSERT_TRUE(
      browser_tests::LoadAndWait(viewer.View(), [&] { viewer.SetUrl(server.Url("/collect")); }));
  EXPECT_EQ(viewer.Redirects(),
            (std::vector<platform::Text>{server.Url("/admin?x=1"), server.Url("/login#form")}));
  ASSERT_TRUE(
      browser_tests::LoadAndWait(viewer.View(), [&] { viewer.SetUrl(server.Url("/home")); }));
  EXPECT_EQ(viewer.Redirects(), std::vector<platform::Text>());
}

TEST(QtBrowserBoxTest, DocumentWindowAnswersToTheBrowserServerClassBelowTheBox) {
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  platform::qt::QtWindowTree windows;
  const auto children = windows.Children(viewer.Handle());
  ASSERT_FALSE(children.empty());
  EXPECT_EQ(windows.ClassName(children.front()), "Internet Explorer_Server");
  EXPECT_EQ(platform::qt::WidgetOfHandle(children.front()), viewer.View());
}

TEST(QtBrowserBoxTest, PageStaysVisibleAndRunningWhenItsTabIsHiddenOrTheWindowMinimised) {
  QTabWidget tabs;
  auto* viewer = new QtBrowserBox(QtBrowserBox::Storage::kOffTheRecord);
  tabs.addTab(new QWidget, QStringLiteral("settings"));
  tabs.addTab(viewer, QStringLiteral("back end"));
  tabs.setCurrentIndex(1);
  tabs.resize(640, 480);
  tabs.show();
  viewer->View()->setHtml(QStringLiteral(
      "<title>t</title><script>window.ticks = 0; setInterval(function () { ticks++; }, 50);"
      "</script>"));
  ASSERT_TRUE(WaitFor([&] { return viewer->View()->title() == QStringLiteral("t"); }));

  auto read = [&](const char* what) {
    viewer->View()->page()->runJavaScript(QStringLiteral("document.title = %1").arg(what));
    QTest::qWait(100);
    return viewer->View()->title();
  };
  tabs.setCurrentIndex(0);
  tabs.showMinimized();
  QTest::qWait(300);
  EXPECT_FALSE(viewer->isVisible());
  EXPECT_EQ(read("document.visibilityState"), QStringLiteral("visible"));
  const int before = read("String(ticks)").toInt();
  QTest::qWait(500);
  EXPECT_GT(read("String(ticks)").toInt(), before + 3);
}

}  // namespace

namespace {

std::string Html(const std::string& status, const std::string& body) {
  return "HTTP/1.0 " + status +
         "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

struct LoadEndCase {
  const char* name;
  std::string response;  // empty: the connection is refused
  platform::LoadReport::Phase phase;
  int http_status;
};

void PrintTo(const LoadEndCase& row, std::ostream* out) { *out << row.name; }

class QtBrowserBoxLoadTest : public testing::TestWithParam<LoadEndCase> {};

TEST_P(QtBrowserBoxLoadTest, ReportsHowTheLatestLoadEnded) {
  const LoadEndCase& c = GetParam();
  std::string address;
  std::unique_ptr<LoopbackHttpServer> server;
  if (c.response.empty()) {
    // A port that was just let go: nothing listens there.
    address = LoopbackHttpServer("HTTP/1.0 200 OK\r\n\r\n").Url("/page");
  } else {
    server = std::make_unique<LoopbackHttpServer>(c.response);
    address = server->Url("/page");
  }
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  int ended = 0;
  viewer.SetLoadEndedListener([&] { ++ended; });
  viewer.show();
  viewer.SetUrl(address);
  EXPECT_EQ(viewer.LastLoad().phase, platform::LoadReport::Phase::kLoading);
  ASSERT_TRUE(WaitFor([&] { return ended > 0; }));
  const platform::LoadReport report = viewer.LastLoad();
  EXPECT_EQ(report.phase, c.phase);
  EXPECT_EQ(report.http_status, c.http_status);
  if (c.phase != platform::LoadReport::Phase::kNetworkError) {
    EXPECT_EQ(report.address_shown, address);
    EXPECT_EQ(report.title, "answer");
  }
  // How long it took, kept as it was once it has ended.
  EXPECT_GT(report.load_ms, 0);
  QTest::qWait(100);
  EXPECT_EQ(viewer.LastLoad().load_ms, report.load_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QtBrowserBoxLoadTest,
    testing::Values(LoadEndCase{"Finished", Html("200 OK", "<title>answer</title>ok"),
                                platform::LoadReport::Phase::kFinished, 0},
                    LoadEndCase{"ServerError",
                                Html("500 Internal Server Error", "<title>answer</title>broken"),
                                platform::LoadReport::Phase::kHttpError, 500},
                    LoadEndCase{"NotFound", Html("404 Not Found", "<title>answer</title>gone"),
                                platform::LoadReport::Phase::kHttpError, 404},
                    LoadEndCase{"Refused", "", platform::LoadReport::Phase::kNetworkError, 0}),
    [](const testing::TestParamInfo<LoadEndCase>& info) { return info.param.name; });

// The box's picture as the operator would see it, written away from the event
// loop: a whole PNG of the box's size, the page's red block where the page
// has it, on white.
TEST(QtBrowserBoxTest, APictureOfThePageIsWrittenAsAPngOfTheBoxOffTheEventLoop) {
  LoopbackHttpServer server(
      Html("200 OK",
           "<title>p</title><body style='margin:0; background:#fff'>"
           "<div style='width:300px; height:120px; background:#d00000'></div>"));
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  viewer.resize(640, 360);
  viewer.show();
  ASSERT_TRUE(
      browser_tests::LoadAndWait(viewer.View(), [&] { viewer.SetUrl(server.Url("/page")); }));
  const auto red = [](const QColor& c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; };
  // Drawn a moment after it loaded.
  ASSERT_TRUE(WaitFor([&] { return red(viewer.Picture().pixelColor(10, 10)); }));

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("shots/page.png"));
  std::atomic<int> told{0};
  std::atomic<bool> written{false};
  std::atomic<bool> on_event_loop{true};
  ASSERT_TRUE(viewer.SavePicture(path.toStdString(), [&](bool ok) {
    written = ok;
    on_event_loop = QThread::currentThread() == QCoreApplication::instance()->thread();
    ++told;
  }));
  ASSERT_TRUE(WaitFor([&] { return told > 0; }));
  EXPECT_TRUE(written);
  EXPECT_FALSE(on_event_loop);
  QImageReader reader(path);
  EXPECT_EQ(reader.format(), QByteArray("png"));
  const QImage picture = reader.read();
  ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(picture.size(), viewer.size() * viewer.devicePixelRatio());
  EXPECT_TRUE(red(picture.pixelColor(10, 10))) << picture.pixelColor(10, 10).name().toStdString();
  EXPECT_EQ(picture.pixelColor(picture.width() - 10, picture.height() - 10), QColor(Qt::white));
  QTest::qWait(50);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(QDir(folder.filePath(QStringLiteral("shots"))).entryList(QDir::Files),
            QStringList{QStringLiteral("page.png")})
      << "no temporary file left beside it";

  // Not on show, the page draws nothing: no blank picture is taken for it.
  viewer.hide();
  EXPECT_FALSE(viewer.SavePicture(folder.filePath(QStringLiteral("shots/hidden.png")).toStdString(),
                                  [&](bool) { ++told; }));
  QTest::qWait(100);
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("shots/hidden.png"))));
}

TEST(QtBrowserBoxTest, ALoadNeverAnsweredStaysLoadingAndDialogTextsAreTakenOnce) {
  LoopbackHttpServer silent("", /*answer=*/false);
  LoopbackHttpServer dialogs(
      Html("200 OK", "<title>d</title><script>alert('first'); confirm('second');</script>"));
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  int ended = 0;
  viewer.SetLoadEndedListener([&] { ++ended; });
  viewer.show();
  viewer.SetUrl(dialogs.Url("/page"));
  ASSERT_TRUE(WaitFor([&] { return ended > 0; }));
  EXPECT_EQ(viewer.TakeDialogTexts(), (std::vector<platform::Text>{"first", "second"}));
  EXPECT_TRUE(viewer.TakeDialogTexts().empty());

  ended = 0;
  viewer.SetUrl(silent.Url("/page"));
  QTest::qWait(2000);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(viewer.LastLoad().phase, platform::LoadReport::Phase::kLoading);
  EXPECT_GE(viewer.LastLoad().load_ms, 2000) << "loading so far";
}

}  // namespace

namespace {

// How many GET requests for `path` the server has had.
int TimesAsked(const LoopbackHttpServer& server, const std::string& path) {
  int count = 0;
  for (const std::string& head : server.Requests())
    count += head.rfind("GET " + path + " ", 0) == 0;
  return count;
}

// Shows the box and loads `url` in it; `ended` counts the loads that end.
void ShowAndLoad(QtBrowserBox& viewer, int& ended, const std::string& url) {
  viewer.SetLoadEndedListener([&ended] { ++ended; });
  viewer.resize(640, 480);
  viewer.show();
  viewer.SetUrl(url);
}

// Asleep between rounds, the page's renderer is gone; the next load wakes it,
// and nobody hears of the blank page that stands in meanwhile.
TEST(QtBrowserBoxSleepTest, SleepsWhenQuietAndWakesOnTheNextLoadWithoutFetchingTheLastPageAgain) {
  test_support::LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
    const bool home = request.head.rfind("GET /home ", 0) == 0;
    return Html("200 OK", home ? "<title>home</title>"
                               : "<title>collect</title><input type=button value=go "
                                 "onclick=\"document.title='pressed'\">");
  });
  const auto asked = [&](const std::string& path) { return TimesAsked(server, path); };
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  int ended = 0;
  ShowAndLoad(viewer, ended, server.Url("/home"));
  ASSERT_TRUE(WaitFor([&] { return ended == 1; }));
  const platform::LoadReport home = viewer.LastLoad();
  ASSERT_NE(viewer.View()->page()->renderProcessPid(), 0);

  // Asked for sleep, then a load within the quiet time: no sleep.
  viewer.SleepWhenQuiet(300, server.Url("/login"));
  viewer.SetUrl(server.Url("/home"));
  ASSERT_TRUE(WaitFor([&] { return ended == 2; }));
  QTest::qWait(600);
  EXPECT_FALSE(viewer.Asleep());

  viewer.SleepWhenQuiet(0, server.Url("/login"));
  ASSERT_TRUE(WaitFor([&] {
    return viewer.View()->page()->lifecycleState() == QWebEnginePage::LifecycleState::Discarded;
  }));
  EXPECT_TRUE(viewer.Asleep());
  EXPECT_TRUE(WaitFor([&] { return viewer.View()->page()->renderProcessPid() == 0; }));
  EXPECT_FALSE(viewer.View()->isVisible());
  EXPECT_TRUE(viewer.findChild<QLabel*>(QStringLiteral("页面休眠提示"))->isVisible());
  EXPECT_EQ(ended, 2) << "the blank page's load is nobody's";
  const platform::LoadReport asleep = viewer.LastLoad();
  EXPECT_EQ(asleep.phase, platform::LoadReport::Phase::kFinished);
  EXPECT_EQ(asleep.address_shown, home.address_shown);
  EXPECT_EQ(asleep.title, "home");
  EXPECT_TRUE(viewer.Redirects().empty());

  viewer.SetUrl(server.Url("/collect"));
  ASSERT_TRUE(WaitFor([&] { return ended == 3; }));
  EXPECT_FALSE(viewer.Asleep());
  EXPECT_TRUE(viewer.View()->isVisible());
  EXPECT_EQ(viewer.LastLoad().phase, platform::LoadReport::Phase::kFinished);
  EXPECT_EQ(viewer.LastLoad().title, "collect");
  EXPECT_NE(viewer.View()->page()->renderProcessPid(), 0);
  EXPECT_EQ(asked("/home"), 2) << "waking fetched the last page again";
  EXPECT_EQ(asked("/collect"), 1);

  // The woken page is driven as before: the bridge came back with it.
  platform::qt::QtWindowTree windows;
  pageauto::PageAutomation automation(windows);
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer.Handle()));
  ASSERT_TRUE(automation.ClickButton("go", pageauto::PageAutomation::kByText));
  EXPECT_TRUE(WaitFor([&] { return viewer.View()->title() == QStringLiteral("pressed"); }));
}

// Woken ahead of the next round, the renderer is back behind the word that
// the page sleeps, and the next load goes out without waiting for it.
TEST(QtBrowserBoxSleepTest, WokenAheadTheRendererIsBackAndTheNextLoadGoesAtOnce) {
  test_support::LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
    const bool home = request.head.rfind("GET /home ", 0) == 0;
    return Html("200 OK", home ? "<title>home</title>" : "<title>collect</title>");
  });
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  int ended = 0;
  ShowAndLoad(viewer, ended, server.Url("/home"));
  ASSERT_TRUE(WaitFor([&] { return ended == 1; }));
  viewer.SleepWhenQuiet(0, server.Url("/login"));
  QWebEnginePage* page = viewer.View()->page();
  ASSERT_TRUE(WaitFor([&] {
    return page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded &&
           page->renderProcessPid() == 0;
  }));

  int blank_loads = 0;
  QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool) { ++blank_loads; });
  viewer.WakeAhead();
  ASSERT_TRUE(WaitFor([&] { return blank_loads == 1 && page->renderProcessPid() != 0; }));
  EXPECT_TRUE(viewer.Asleep());
  EXPECT_TRUE(viewer.findChild<QLabel*>(QStringLiteral("页面休眠提示"))->isVisible());
  EXPECT_EQ(ended, 1) << "the blank page's load is nobody's";
  EXPECT_EQ(viewer.LastLoad().title, "home");

  const QUrl collect(QString::fromStdString(server.Url("/collect")));
  viewer.SetUrl(server.Url("/collect"));
  EXPECT_EQ(page->requestedUrl(), collect) << "the load waited for a renderer already there";
  ASSERT_TRUE(WaitFor([&] { return ended == 2; }));
  EXPECT_FALSE(viewer.Asleep());
  EXPECT_TRUE(viewer.View()->isVisible());
  EXPECT_EQ(viewer.LastLoad().title, "collect");
  EXPECT_EQ(TimesAsked(server, "/home"), 1) << "waking fetched the last page again";
}

// The sleeping page never stands between the operator and the back end: a
// click on the word that it sleeps, or any key in its window, wakes it at once
// onto the address given for that (the login page), never the page it slept on.
TEST(QtBrowserBoxSleepTest, AClickOrAKeyWakesTheSleepingPageAtOnce) {
  test_support::LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
    const bool login = request.head.rfind("GET /login ", 0) == 0;
    return Html("200 OK", login ? "<title>login</title><input name=user>" : "<title>home</title>");
  });
  enum class Way { kClickOnTheWord, kKeyForThePage, kKeyOnAButton };
  for (const Way way : {Way::kClickOnTheWord, Way::kKeyForThePage, Way::kKeyOnAButton}) {
    SCOPED_TRACE(static_cast<int>(way));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* viewer = new QtBrowserBox(QtBrowserBox::Storage::kOffTheRecord, &window);
    auto* button = new QPushButton(QStringLiteral("停止挂机"), &window);
    layout->addWidget(viewer);
    layout->addWidget(button);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
    int ended = 0;
    viewer->SetLoadEndedListener([&ended] { ++ended; });
    window.resize(640, 480);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const int asked_before = static_cast<int>(server.Requests().size());
    viewer->SetUrl(server.Url("/home"));
    ASSERT_TRUE(WaitFor([&] { return ended == 1; }));
    viewer->View()->setFocus();
    viewer->SleepWhenQuiet(0, server.Url("/login"));
    QWebEnginePage* page = viewer->View()->page();
    ASSERT_TRUE(WaitFor([&] {
      return page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded &&
             page->renderProcessPid() == 0;
    }));
    auto* word = viewer->findChild<QLabel*>(QStringLiteral("页面休眠提示"));
    ASSERT_TRUE(word->isVisible());
    EXPECT_TRUE(word->text().contains(QStringLiteral("点击此处或按任意键可立即唤醒")));

    switch (way) {
      case Way::kClickOnTheWord: QTest::mouseClick(word, Qt::LeftButton); break;
      case Way::kKeyForThePage:
        // The page had the focus: the word took it over.
        EXPECT_EQ(QApplication::focusWidget(), word);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        break;
      case Way::kKeyOnAButton:
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        break;
    }
    EXPECT_FALSE(viewer->Asleep()) << "woken at once";
    EXPECT_FALSE(word->isVisible());
    EXPECT_TRUE(viewer->View()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return ended == 2; }));
    EXPECT_EQ(viewer->LastLoad().title, "login");
    // The key wakes the page and still goes where it was going, nowhere else.
    EXPECT_EQ(pressed, way == Way::kKeyOnAButton ? 1 : 0);
    std::vector<std::string> asked;
    const std::vector<std::string> requests = server.Requests();
    for (std::size_t i = asked_before; i < requests.size(); ++i) {
      if (requests[i].rfind("GET /favicon", 0) != 0) asked.push_back(requests[i].substr(0, 11));
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"GET /home H", "GET /login "}))
        << "the page slept on is not fetched again";
  }
}

}  // namespace

namespace platform {
void PrintTo(const PageRequest& r, std::ostream* out) {
  *out << static_cast<int>(r.kind) << ' ' << r.method << ' ' << r.address << ' ' << r.http_status
       << ' ' << r.network_error;
}
}  // namespace platform

namespace {

// A press on a page and what the box saw the page ask for after it.
struct SetOffCase {
  const char* name;
  const char* button;  // its id on the page
  std::vector<platform::PageRequest> seen;
};

void PrintTo(const SetOffCase& row, std::ostream* out) { *out << row.name; }

class QtBrowserBoxRequestTest : public testing::TestWithParam<SetOffCase> {};

TEST_P(QtBrowserBoxRequestTest, SeesWhatAPressSetOffAndHowItWasAnswered) {
  const SetOffCase& c = GetParam();
  // Nothing listens on a port just let go.
  const std::string gone = LoopbackHttpServer("HTTP/1.0 200 OK\r\n\r\n").Url("/gone");
  LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) -> std::string {
    const auto asked = [&](const char* head) { return request.head.rfind(head, 0) == 0; };
    if (asked("POST /form401 ")) return Html("401 Unauthorized", "<title>refused</title>");
    if (asked("POST /form500 ")) return Html("500 Internal Server Error", "<title>broken</title>");
    if (asked("GET /next ")) return Html("200 OK", "<title>next</title>");
    if (asked("POST /api ")) return Html("401 Unauthorized", "{}");
    const auto form = [](const std::string& id, const std::string& action) {
      return "<form method=post action=" + action + "><button id=" + id + ">x</button></form>";
    };
    return Html("200 OK",
                "<title>page</title><img src=/picture.png>" + form("b401", "/form401") +
                    form("b500", "/form500") + form("down", gone) +
                    "<button id=nothing>d</button><a id=link href=/next>g</a>"
                    "<button id=fetch onclick=\"fetch('/api',{method:'POST'})\">e</button>");
  });
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  viewer.show();
  ASSERT_TRUE(
      browser_tests::LoadAndWait(viewer.View(), [&] { viewer.SetUrl(server.Url("/page")); }));
  // The page's own load, its picture included, is not a press's.
  ASSERT_TRUE(viewer.TakeRequests().has_value());
  viewer.View()->page()->runJavaScript(
      QStringLiteral("document.getElementById('%1').click()").arg(QString::fromLatin1(c.button)));
  // Taken once: a failure seen after its request was taken is not told.
  QTest::qWait(1500);
  const std::vector<platform::PageRequest> seen = viewer.TakeRequests().value();
  std::vector<platform::PageRequest> expected = c.seen;
  for (platform::PageRequest& request : expected) {
    if (request.address.front() == '/') request.address = server.Url(request.address);
    if (request.address == "gone") request.address = gone;
  }
  EXPECT_EQ(seen, expected);
}

using Kind = platform::PageRequest::Kind;
INSTANTIATE_TEST_SUITE_P(
    Presses, QtBrowserBoxRequestTest,
    testing::Values(
        SetOffCase{"Refused401", "b401", {{Kind::kForm, "POST", "/form401", 401, ""}}},
        SetOffCase{"Refused500", "b500", {{Kind::kForm, "POST", "/form500", 500, ""}}},
        SetOffCase{"ConnectionRefused",
                   "down",
                   {{Kind::kForm, "POST", "gone", 0, "net::ERR_CONNECTION_REFUSED"}}},
        SetOffCase{"Nothing", "nothing", {}},
        SetOffCase{"LinkAnswered", "link", {{Kind::kNavigation, "GET", "/next", 0, ""}}},
        // Seen going; its answer (401 here) is not.
        SetOffCase{"BackgroundSeen", "fetch", {{Kind::kBackground, "POST", "/api", 0, ""}}}),
    [](const testing::TestParamInfo<SetOffCase>& info) { return info.param.name; });

}  // namespace

namespace {

// A load aside: with the page's cookies, its own redirects and password input,
// none of the back end's scripts run, and the page shown left as it was.
TEST(QtBrowserBoxAsideTest, LoadsWithThePagesCookiesAndLeavesThePageShownAlone) {
  LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) -> std::string {
    const auto asked = [&](const char* path) { return request.head.rfind(path, 0) == 0; };
    const bool session = request.head.find("Cookie: s=1") != std::string::npos;
    if (asked("GET /shown ")) {
      return "HTTP/1.0 200 OK\r\nSet-Cookie: s=1; Path=/\r\nContent-Type: text/html\r\n\r\n"
             "<title>shown</title>";
    }
    if (asked("GET /index ") && session) {
      return Html("200 OK", "<title>index</title><script>document.title = 'script ran'</script>");
    }
    if (asked("GET /index ")) return "HTTP/1.0 303 See Other\r\nLocation: /login\r\n\r\n";
    if (asked("GET /login ")) return Html("200 OK", "<title>login</title><input type=password>");
    if (asked("GET /hidden ")) {
      return Html("200 OK", "<title>hidden</title><input type=password style='display:none'>");
    }
    return Html("500 Internal Server Error", "<title>broken</title>");
  });
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  int ended = 0;
  ShowAndLoad(viewer, ended, server.Url("/shown"));
  ASSERT_TRUE(WaitFor([&] { return ended == 1; }));

  const auto aside = [&](const std::string& path) {
    std::optional<platform::AsideReport> report;
    viewer.LoadAside(server.Url(path), [&](const platform::AsideReport& r) { report = r; });
    EXPECT_TRUE(WaitFor([&] { return report.has_value(); })) << path;
    return report.value_or(platform::AsideReport{});
  };
  using Phase = platform::LoadReport::Phase;
  const platform::AsideReport index = aside("/index");
  EXPECT_EQ(index.load.phase, Phase::kFinished);
  EXPECT_EQ(index.load.address_shown, server.Url("/index"));
  EXPECT_EQ(index.load.title, "index") << "the back end's script ran";
  EXPECT_TRUE(index.redirects.empty());
  EXPECT_FALSE(index.visible_password_input);
  EXPECT_EQ(aside("/hidden").visible_password_input, false);
  const platform::AsideReport broken = aside("/broken");
  EXPECT_EQ(broken.load.phase, Phase::kHttpError);
  EXPECT_EQ(broken.load.http_status, 500);

  // The page shown is as it was, and heard of none of them.
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(viewer.LastLoad().title, "shown");
  EXPECT_EQ(viewer.View()->url().toString().toStdString(), server.Url("/shown"));

  // Its session gone, the back end sends the load to its login page.
  viewer.View()->page()->profile()->cookieStore()->deleteAllCookies();
  ASSERT_TRUE(WaitFor([&] { return aside("/index").load.title == "login"; }));
  const platform::AsideReport lost = aside("/index");
  EXPECT_EQ(lost.redirects, std::vector<platform::Text>{server.Url("/login")});
  EXPECT_TRUE(lost.visible_password_input);
  EXPECT_EQ(TimesAsked(server, "/shown"), 1);
  // No page aside outlives its answer.
  EXPECT_TRUE(WaitFor([&] {
    return viewer.findChildren<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
  }));
}

TEST(QtBrowserBoxAsideTest, NoAnswerIsANetworkError) {
  int port = 0;
  {
    LoopbackHttpServer closed("HTTP/1.0 200 OK\r\n\r\n");
    port = closed.Port();
  }
  QtBrowserBox viewer(QtBrowserBox::Storage::kOffTheRecord);
  std::optional<platform::AsideReport> report;
  viewer.LoadAside("http://127.0.0.1:" + std::to_string(port) + "/index",
                   [&](const platform::AsideReport& r) { report = r; });
  ASSERT_TRUE(WaitFor([&] { return report.has_value(); }));
  EXPECT_EQ(report->load.phase, platform::LoadReport::Phase::kNetworkError);
}

}  // namespace
