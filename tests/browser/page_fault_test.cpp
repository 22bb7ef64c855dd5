// Pages and renderers that misbehave: every page access still returns within
// its bound with the neutral value, and the next good page works again.
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <thread>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "pageauto/page_automation.h"
#include "platform/qt/page_bridge.h"
#include "platform/qt/qt_browser_box.h"
#include "platform/qt/qt_window_tree.h"
#include "tests/browser/qt_test_helpers.h"
#include "tests/support/loopback_http_server.h"

namespace {

using browser_tests::WaitFor;
using pageauto::PageAutomation;
using platform::qt::PageBridge;
using platform::qt::QtBrowserBox;
using test_support::LoopbackHttpServer;

// Far above the one-second bound of a call, far below a hang.
constexpr qint64 kHangMs = 8000;
// How soon a renderer held by a page's script must be ended, counted from
// the first call it left unanswered.
constexpr int kHungRendererEndedWithinMs = 20000;

class PageFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_.resize(800, 600);
    viewer_.show();
  }

  bool LoadHtml(const QString& html) {
    return browser_tests::LoadAndWait(viewer_.View(), [&] {
      viewer_.View()->setHtml(html, QUrl(QStringLiteral("http://127.0.0.1/")));
    });
  }
  bool LoadFixture(const std::string& page) {
    return browser_tests::LoadAndWait(viewer_.View(),
                                      [&] { viewer_.SetUrl(fixtures_.Url("/") + page); });
  }
  QString Title() const { return viewer_.View()->title(); }
  // Set when the renderer of the page shown goes, for whatever reason.
  void WatchRendererEnd() {
    renderer_ended_ = false;
    QObject::connect(viewer_.View()->page(), &QWebEnginePage::renderProcessTerminated,
                     [this] { renderer_ended_ = true; });
  }

  LoopbackHttpServer fixtures_{LoopbackHttpServer::FilesUnder(TEST_FIXTURES_DIR)};
  platform::qt::QtWindowTree windows_;
  bool renderer_ended_ = false;
  QtBrowserBox viewer_{QtBrowserBox::Storage::kOffTheRecord};
};

// A renderer looping forever keeps every later page of the same site as well;
// once it has stayed silent for its bound the bridge ends it, so the next load
// gets a fresh one.
TEST_F(PageFaultTest, ScriptLoopingForeverLeavesEveryCallBoundedAndTheNextPageWorks) {
  ASSERT_TRUE(LoadHtml(QStringLiteral("<title>busy</title><input type=button value=go>")));
  PageAutomation automation(windows_);
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  viewer_.View()->page()->runJavaScript(
      QStringLiteral("setTimeout(function () { for (;;) {} }, 0)"));
  QTest::qWait(100);

  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(automation.GetPageContent("title"), "");
  EXPECT_FALSE(automation.ClickButton("go", 3));
  PageAutomation again(windows_);
  EXPECT_FALSE(again.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_LT(clock.elapsed(), 3 * kHangMs) << "calls into a looping page must end at their bound";
  bool ended = false;
  QObject::connect(viewer_.View()->page(), &QWebEnginePage::renderProcessTerminated,
                   [&] { ended = true; });
  for (int i = 0; i < 3; ++i) automation.GetPageContent("title");
  EXPECT_TRUE(WaitFor([&] { return ended; }, kHangMs)) << "the hung renderer was not ended";

  ASSERT_TRUE(LoadHtml(QStringLiteral("<title>fine</title>")));
  ASSERT_TRUE(again.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_EQ(again.GetPageContent("title"), "fine");
}

// The cycle may make one call and then wait minutes for its next step: the
// renderer must be ended from the event loop, not only by later calls.
TEST_F(PageFaultTest, RendererSpinningForeverIsEndedAfterOneUnansweredCallAndTheNextPageWorks) {
  ASSERT_TRUE(LoadFixture("spinning.html?forever"));
  ASSERT_TRUE(WaitFor([&] { return Title() == QStringLiteral("spinning"); }));
  WatchRendererEnd();

  QElapsedTimer since_first_unanswered;
  since_first_unanswered.start();
  PageAutomation automation(windows_);
  EXPECT_FALSE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_TRUE(WaitFor([&] { return renderer_ended_; }, kHungRendererEndedWithinMs))
      << "the renderer was left spinning after one unanswered call";
  std::cout << "spinning renderer ended after " << since_first_unanswered.elapsed() << " ms\n";

  ASSERT_TRUE(LoadFixture("spinning.html"));
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_TRUE(automation.ClickButton("go", 3));
  EXPECT_EQ(automation.GetPageContent("title"), "pressed");
}

// The cycle asks for its next page while a looping script holds the renderer:
// that load dies with the renderer the tool ends, so the box asks for it again
// of the fresh one, and says why it ended the renderer.
TEST_F(PageFaultTest, LoadAskedWhileTheRendererWasHeldLoadsOnceTheToolHasEndedIt) {
  ASSERT_TRUE(LoadFixture("spinning.html?forever"));
  ASSERT_TRUE(WaitFor([&] { return Title() == QStringLiteral("spinning"); }));
  viewer_.TakeRendererEndings();
  PageAutomation automation(windows_);
  EXPECT_FALSE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  viewer_.SetUrl(fixtures_.Url("/") + "buttons.html");

  using Phase = platform::LoadReport::Phase;
  EXPECT_TRUE(WaitFor([&] { return viewer_.LastLoad().phase != Phase::kLoading; },
                      kHungRendererEndedWithinMs + 10000));
  EXPECT_EQ(viewer_.LastLoad().phase, Phase::kFinished);
  EXPECT_NE(viewer_.LastLoad().address_shown.find("buttons.html"), std::string::npos)
      << viewer_.LastLoad().address_shown;
  const std::vector<std::string> endings = viewer_.TakeRendererEndings();
  ASSERT_EQ(endings.size(), 1u);
  EXPECT_NE(endings[0].find("load asked again: " + fixtures_.Url("/") + "buttons.html"),
            std::string::npos)
      << endings[0];
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_NE(automation.GetPageContent("URL").find("buttons.html"), std::string::npos);
}

// A page that computes for a few seconds is slow, not hung: it is left alone
// and answers once done, also when no call of the tool comes meanwhile.
TEST_F(PageFaultTest, RendererBusyForLessThanTheBoundIsLeftAliveAndAnswersAfterwards) {
  constexpr int kBusyMs = 4000;
  static_assert(kBusyMs + PageBridge::kCallTimeoutMs < PageBridge::kHungRendererMs);
  ASSERT_TRUE(LoadFixture("spinning.html?busy=" + std::to_string(kBusyMs)));
  ASSERT_TRUE(WaitFor([&] { return Title() == QStringLiteral("spinning"); }));
  WatchRendererEnd();

  PageAutomation automation(windows_);
  EXPECT_FALSE(automation.AttachDocument(std::nullopt, viewer_.Handle()))
      << "the busy page answered inside the bound of a call";
  QTest::qWait(PageBridge::kHungRendererMs + 3000);
  EXPECT_FALSE(renderer_ended_) << "a renderer that was only busy for a while was ended";
  EXPECT_EQ(Title(), QStringLiteral("done spinning"));
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_TRUE(automation.ClickButton("go", 3));
  EXPECT_EQ(automation.GetPageContent("title"), "pressed");
}

// Every dialog answered OK would keep `while (confirm(...)) {}` going forever,
// the renderer and the tool both busy and no press reaching the page. After a
// burst, the page's dialogs are cancelled unshown until its next load.
TEST_F(PageFaultTest, PageAskingInALoopIsAnsweredNoAfterABurstUntilItsNextLoad) {
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(LoadFixture("dialogs.html?loop")) << "the confirm loop did not end";
  EXPECT_LT(clock.elapsed(), 10000) << "the confirm loop took too long to end";
  std::cout << "confirm loop ended after " << clock.elapsed() << " ms\n";
  EXPECT_EQ(Title(), QStringLiteral("answered OK %1 times").arg(QtBrowserBox::kDialogBurstLimit));

  QMessageBox* message = viewer_.PageMessage();
  ASSERT_NE(message, nullptr);
  message->close();
  const QString last_shown = message->text();
  PageAutomation automation(windows_);
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()))
      << "the page no longer answers calls";
  EXPECT_TRUE(automation.ClickButton("ask", 3));
  EXPECT_EQ(automation.GetPageContent("title"), "false,,alerted") << "cancelled while silenced";
  QTest::qWait(200);
  EXPECT_FALSE(message->isVisible()) << "a silenced dialog was shown";
  EXPECT_EQ(message->text(), last_shown);

  ASSERT_TRUE(LoadFixture("dialogs.html"));
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_TRUE(automation.ClickButton("ask", 3));
  EXPECT_EQ(automation.GetPageContent("title"), "true,x,alerted")
      << "still silenced after a new load";
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text(), QStringLiteral("note"));
}

// A page that asks now and then, all night long, is never taken for a loop.
TEST_F(PageFaultTest, DialogsSpacedApartAreAllAnsweredOk) {
  ASSERT_TRUE(LoadFixture("dialogs.html?spaced"));
  EXPECT_TRUE(WaitFor([&] { return Title().startsWith(QStringLiteral("answered")); }));
  EXPECT_EQ(Title(), QStringLiteral("answered OK 25 of 25"));
}

TEST_F(PageFaultTest, PageThatNeverFinishesLoadingLeavesTheToolWorking) {
  ASSERT_TRUE(LoadHtml(QStringLiteral("<title>before</title>")));
  LoopbackHttpServer silent("", /*answer=*/false);
  viewer_.SetUrl(silent.Url("/never.html"));
  ASSERT_TRUE(WaitFor([&] { return !silent.Requests().empty(); }));
  PageAutomation automation(windows_);
  QElapsedTimer clock;
  clock.start();
  automation.AttachDocument(std::nullopt, viewer_.Handle());
  // The document still shown answers, or nothing does; either way within the bound.
  const platform::Text title = automation.GetPageContent("title");
  EXPECT_TRUE(title == "before" || title.empty()) << title;
  EXPECT_FALSE(automation.ClickButton("1", 2));
  EXPECT_LT(clock.elapsed(), kHangMs);
}

TEST_F(PageFaultTest, RendererKilledDuringAWalkEndsItWithNothingPressed) {
  QString html = QStringLiteral("<title>many</title>");
  for (int i = 0; i < 20000; ++i) html += QStringLiteral("<input value=x%1>").arg(i);
  html += QStringLiteral("<input type=button value=target onclick=\"document.title='pressed'\">");
  ASSERT_TRUE(LoadHtml(html));
  PageAutomation automation(windows_);
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  const qint64 pid = viewer_.View()->page()->renderProcessPid();
  ASSERT_GT(pid, 0);

  // No handler of ours runs while a call waits, so another thread ends the renderer.
  std::thread killer([pid] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  });
  QElapsedTimer clock;
  clock.start();
  bool pressed = false;
  for (int i = 0; i < 50 && !pressed; ++i) pressed = automation.ClickButton("target", 3);
  killer.join();
  EXPECT_LT(clock.elapsed(), 3 * kHangMs);
  EXPECT_FALSE(automation.ClickButton("target", 3));
  EXPECT_EQ(automation.GetPageContent("title"), "");

  ASSERT_TRUE(LoadHtml(QStringLiteral("<title>back</title>")));
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_EQ(automation.GetPageContent("title"), "back");
}

}  // namespace
