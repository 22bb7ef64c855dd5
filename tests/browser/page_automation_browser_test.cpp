// PageAutomation on real Chromium through the browser box: attachment by
// window handle, lookups and presses checked in the page itself.
#include "pageauto/collection_walk.h"
#include "pageauto/option_groups.h"
#include "pageauto/page_automation.h"
#include "pageauto/password_input.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "platform/qt/page_bridge.h"
#include "platform/qt/qt_browser_box.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_tree.h"
#include "tests/browser/qt_test_helpers.h"
#include "tests/support/press_cases.h"

namespace {

using browser_tests::WaitFor;
using pageauto::CallAhead;
using pageauto::GetAhead;
using pageauto::PageAutomation;
using platform::qt::QtBrowserBox;

// Each test gets a shown browser box and a window tree. Load navigates the box to a fixture file
// and waits for it to finish. Attached returns a PageAutomation bound to the document under the
// box's window handle.
class PageAutomationBrowserTest : public ::testing::Test {
 protected:
  // Showing the box at a fixed size gives the page a real layout. The shown-password test depends
  // on what Chromium actually lays out.
  void SetUp() override {
    viewer_.resize(800, 600);
    viewer_.show();
  }

  // The ASSERT_TRUE only leaves this helper. A test that calls Load keeps running after a failed
  // load, but gtest has already recorded the failure.
  void Load(const char* fixture) {
    QWebEngineView* view = viewer_.View();
    ASSERT_TRUE(browser_tests::LoadAndWait(view, [&] {
      view->setUrl(QUrl::fromLocalFile(QStringLiteral(TEST_FIXTURES_DIR "/") + fixture));
    }));
  }

  // This uses EXPECT, not ASSERT, because the helper returns a value. A failed attach is recorded,
  // and the unattached automation is still returned to the test.
  PageAutomation Attached() {
    PageAutomation automation(windows_);
    EXPECT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
    return automation;
  }

  // The fixture pages write a pressed element's id into the title. So the title names what a press
  // reached, and stays empty when nothing was pressed.
  platform::Text Pressed(PageAutomation& automation) { return automation.GetPageContent("title"); }

  // Declared before viewer_, so it is built first and destroyed last.
  platform::qt::QtWindowTree windows_;
  QtBrowserBox viewer_{QtBrowserBox::Storage::kOffTheRecord};
};

// Attachment goes through the server window found under the box handle, which must be the view
// widget's own handle. The reads then show that the live document answers.
TEST_F(PageAutomationBrowserTest, AttachesThroughTheBrowserBoxWindowAndReadsThePage) {
  Load("buttons.html");
  PageAutomation automation(windows_);
  EXPECT_EQ(automation.FindBrowserServerWindow(viewer_.Handle()),
            platform::qt::HandleOfWidget(viewer_.View()));
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_NE(automation.GetPageContent("outerHTML").find("<input type=\"text\" id=\"box\""),
            std::string::npos);
  EXPECT_NE(automation.GetPageContent("innerText").find("首页 Home"), std::string::npos);
  EXPECT_EQ(automation.GetPageContent("URL").rfind("file://", 0), 0u);
  // Property names are matched case by case. A wrong-case name reads as an empty string, not as
  // the outer HTML.
  EXPECT_EQ(automation.GetPageContent("OUTERHTML"), "");
  // The second argument of GetElement picks the lookup: 0 looks up by id and 1 by name. A miss
  // under either gives an empty object, as the next two lines check.
  EXPECT_EQ(automation.GetElement("target", 0).GetText("innerText"), "text");
  EXPECT_EQ(automation.GetElement("plain", 1).GetText("value"), "按钮");
  EXPECT_TRUE(automation.GetElement("nobody", 0).IsEmpty());
  EXPECT_TRUE(automation.GetElement("nobody", 1).IsEmpty());
}

// Chromium lays out what the page shows; only such a password input marks a
// login page.
TEST_F(PageAutomationBrowserTest, TellsAShownPasswordInputFromHiddenOnes) {
  Load("hidden_passwords.html");
  PageAutomation automation = Attached();
  // Before the press, the page has only password inputs that are not shown. Pressing the button
  // captioned 显示 by text reveals one.
  EXPECT_FALSE(pageauto::HasShownPasswordInput(automation.AttachedDocument()));
  ASSERT_TRUE(automation.ClickButton("显示", PageAutomation::kByText));
  EXPECT_TRUE(pageauto::HasShownPasswordInput(automation.AttachedDocument()));
  Load("login.html");
  // Navigating away leaves the automation on the old document, so it must attach again before the
  // login page can be read.
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_TRUE(pageauto::HasShownPasswordInput(automation.AttachedDocument()));
}

// link chooses ClickLink over ClickButton. kind picks the lookup: 0 id, 1 name, 2 one-based
// position, 3 caption or link text, 4 image source or link address. Any other kind presses
// nothing. exact stays unset to use the default matching. pressed is the title expected
// afterwards.
struct PressCase {
  const char* name;
  bool link;
  platform::Text text;
  int32_t kind;
  std::optional<bool> exact;
  bool result;
  const char* pressed;
};

TEST_F(PageAutomationBrowserTest, EachKindPressesTheRightElementInThePage) {
  // Positions count button-like inputs in document order. For example, "1" gives submit, "2" gives
  // plain and "3" gives upper, while "9" runs past the candidates and returns false with the title
  // still empty.
  const PressCase cases[] = {
      {"SecondButtonLikeInputIsThePlainButton", false, "2", 2, {}, true, "plain"},
      {"FirstButtonLikeInputIsTheSubmit", false, "1", 2, {}, true, "submit"},
      {"UpperCaseTypeCountsAsButtonLike", false, "3", 2, {}, true, "upper"},
      {"FullWidthDigitsArePositionsToo", false, "\xA3\xB2", 2, {}, true, "plain"},
      {"PositionPastTheCandidatesPressesNothing", false, "9", 2, {}, false, ""},
      {"CaptionContainingTheTextWinsFirstInDocumentOrder", false, "开始采集", 3, {}, true, "upper"},
      {"ExactCaptionSkipsTheOneThatOnlyContainsIt", false, "开始采集", 3, true, true,
       "second-start"},
      {"CaptionCaseIsFoldedWithoutExact", false, "START", 3, {}, true, "upper"},
      {"CaptionCaseMattersWithExact", false, "start 开始采集 now", 3, true, false, ""},
      {"ImageInputFoundBySource", false, "start.png", 4, {}, true, "image"},
      {"ByIdPressesEvenATextBox", false, "box", 0, {}, true, "text"},
      {"ByNamePressesTheNamedElement", false, "plain", 1, {}, true, "plain"},
      {"KindFivePressesNothing", false, "1", 5, {}, false, ""},
      {"LinkByTextSkipsTheEmptyLink", true, "", 3, {}, true, "link-home"},
      {"LinkByAddress", true, "home.html", 4, {}, true, "link-home"},
      {"LinkByPosition", true, "1", 2, {}, true, "link-empty"},
      {"ThirdOfTwoLinksIsNothing", true, "3", 2, {}, false, ""},
  };
  // The page is reloaded for every case, so the title written by one press cannot leak into the
  // next case.
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load("buttons.html");
    PageAutomation automation = Attached();
    const bool result = c.link ? automation.ClickLink(c.text, c.kind, c.exact)
                               : automation.ClickButton(c.text, c.kind, c.exact);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Pressed(automation), c.pressed);
  }
}

// The addresses of the press table name no real host: their loads end before
// they leave the machine.
class LocalOnly : public QWebEngineUrlRequestInterceptor {
 public:
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    if (!url.isLocalFile() && url.scheme() != QLatin1String("data") &&
        url.host() != QLatin1String("127.0.0.1")) {
      info.block(true);
    }
  }
};

// The press table's mixed page as HTML. The page records each element
// clicked, in order, and keeps a click from following a link.
QString MixedPageHtml() {
  using platform::qt::ToQString;
  // Consecutive elements with in_panel set are wrapped in one div with id panel, opened and closed
  // where the flag changes. For example, outside A, inside B and C, then outside D give A, <div
  // id="panel">B C</div>, D.
  QString body;
  bool in_panel = false;
  for (const test_support::MixedPageElement& element : test_support::MixedPage()) {
    if (element.in_panel != in_panel) {
      body += in_panel ? QStringLiteral("</div>") : QStringLiteral("<div id=\"panel\">");
      in_panel = element.in_panel;
    }
    const QString tag = ToQString(element.tag);
    QString attributes;
    QString text;
    for (const auto& [name, value] : element.properties) {
      // innerText becomes the escaped element content. Every other property becomes an escaped
      // attribute.
      if (name == "innerText") {
        text = ToQString(value).toHtmlEscaped();
      } else {
        attributes += u' ' + ToQString(name) + QStringLiteral("=\"") +
                      ToQString(value).toHtmlEscaped() + u'"';
      }
    }
    body += u'<' + tag + attributes + u'>';
    // input and img are void elements. They get neither content nor a closing tag, so any
    // innerText they carry is dropped.
    if (tag != QLatin1String("input") && tag != QLatin1String("img")) {
      body += text + QStringLiteral("</") + tag + u'>';
    }
  }
  // The panel is closed here when the last element was inside it.
  if (in_panel) body += QStringLiteral("</div>");
  // The listener runs in the capture phase on the document, so it sees every click before the
  // target does. It appends each target id, separated by spaces, to data-clicked on the root
  // element. preventDefault keeps a pressed link from navigating away.
  return QStringLiteral(
             "<!doctype html><html><head><meta charset=\"utf-8\"><script>"
             "document.addEventListener('click', (event) => {"
             "  event.preventDefault();"
             "  const root = document.documentElement;"
             "  const seen = root.dataset.clicked;"
             "  root.dataset.clicked = seen ? seen + ' ' + event.target.id : event.target.id;"
             "}, true);"
             "</script></head><body>") +
         body + QStringLiteral("</body></html>");
}

// The press table the unit tests run on the in-memory page, on Chromium.
TEST_F(PageAutomationBrowserTest, ThePressTableHoldsInChromium) {
  // The interceptor is set on the page and cleared before the test ends, because local_only lives
  // on this stack frame.
  LocalOnly local_only;
  viewer_.View()->page()->setUrlRequestInterceptor(&local_only);
  const QString html = MixedPageHtml();
  // Button rows and link rows run in one pass over the same page.
  std::vector<test_support::ClickCase> cases = test_support::ButtonClickCases();
  for (test_support::ClickCase& link_case : test_support::LinkClickCases()) {
    cases.push_back(std::move(link_case));
  }
  for (const test_support::ClickCase& row : cases) {
    SCOPED_TRACE(row.name);
    QWebEngineView* view = viewer_.View();
    ASSERT_TRUE(browser_tests::LoadAndWait(view, [&] {
      // The base address is the fixture folder, so relative addresses in the page resolve to local
      // files, which the interceptor lets through.
      view->setHtml(html, QUrl::fromLocalFile(QStringLiteral(TEST_FIXTURES_DIR "/")));
    }));
    PageAutomation automation = Attached();
    const bool result = row.operation == test_support::Operation::kLink
                            ? automation.ClickLink(row.text, row.kind, row.exact)
                            : automation.ClickButton(row.text, row.kind, row.exact);
    // A row presses something exactly when its expected click list is non-empty.
    EXPECT_EQ(result, !row.clicked.empty());
    // The whole recorded list is compared, so pressing a second element or the wrong one shows up
    // as a mismatch.
    EXPECT_EQ(automation.AttachedDocument()
                  .GetObject("documentElement")
                  .Call("getAttribute", {platform::Text("data-clicked")})
                  .ToText(),
              row.clicked);
  }
  viewer_.View()->page()->setUrlRequestInterceptor(nullptr);
}

TEST_F(PageAutomationBrowserTest, ObjectsOfANavigatedAwayDocumentGiveNeutralValues) {
  Load("buttons.html");
  PageAutomation automation = Attached();
  // The element is held across a navigation. It belongs to buttons.html, not to the page loaded
  // next.
  const platform::ComObject element = automation.GetElement("plain", 0);
  ASSERT_EQ(element.GetText("value"), "按钮");
  Load("login.html");
  // Once its document is gone, the held element reads as an empty string and refuses writes. The
  // automation, still bound to the old document, fails presses and reads an empty title.
  EXPECT_EQ(element.GetText("value"), "");
  EXPECT_FALSE(element.Put("value", "x"));
  EXPECT_FALSE(automation.ClickButton("1", 2));
  EXPECT_EQ(automation.GetPageContent("title"), "");
  // Attaching again binds to the current document, whose title the login fixture sets.
  ASSERT_TRUE(automation.AttachDocument(std::nullopt, viewer_.Handle()));
  EXPECT_EQ(automation.GetPageContent("title"), "login-fixture");
}

// Members taken ahead are sent without waiting; the next call that names them
// finds them, and one that gave no object fails like a call on nothing.
TEST_F(PageAutomationBrowserTest, ObjectsTakenAheadAnswerAtOnceOrFailNeutrallyAndAreLetGo) {
  Load("buttons.html");
  PageAutomation automation = Attached();
  const platform::ComObject document = automation.AttachedDocument();
  // held asks the bridge script in the application world how many objects the page holds. It spins
  // the event loop until the answer arrives.
  auto held = [&] {
    QVariant answer;
    bool done = false;
    viewer_.View()->page()->runJavaScript(QStringLiteral("__pageBridge.held()"),
                                          QWebEngineScript::ApplicationWorld,
                                          [&](const QVariant& value) {
                                            answer = value;
                                            done = true;
                                          });
    EXPECT_TRUE(WaitFor([&] { return done; }));
    return answer.toInt();
  };
  // This round trip comes before the baseline count. The file's comment says releases go out with
  // the next call, so any pending ones reach the page first.
  ASSERT_EQ(document.GetText("title"), "");
  const int before = held();
  {
    // GetAhead sends the read without waiting for it. The first use of body finds the answer
    // already filed.
    const platform::ComObject body = GetAhead(document, "body");
    EXPECT_EQ(body.GetText("tagName"), "BODY");
    const platform::ComObject plain =
        CallAhead(CallAhead(document, "getElementsByName", {"plain"}), "item", {0.0});
    EXPECT_EQ(plain.GetText("value"), "按钮");
    EXPECT_TRUE(body.Call("contains", {plain}).ToBool()) << "taken ahead, passed as an argument";

    // The three lookups give no object: an id that matches nothing, a member holding text, and an
    // unknown member. Each still returns a non-empty handle, but every use of it fails neutrally,
    // even a further chained lookup.
    for (const platform::ComObject& nothing :
         {CallAhead(document, "getElementById", {"nobody"}), GetAhead(document, "title"),
          GetAhead(document, "noSuchMember")}) {
      EXPECT_FALSE(nothing.IsEmpty());
      EXPECT_EQ(nothing.GetText("id"), "");
      EXPECT_FALSE(nothing.Put("title", "x"));
      EXPECT_FALSE(viewer_.Bridge()->ReadEach(nothing.ObjectId(), {"id"}, {}).has_value());
      EXPECT_TRUE(GetAhead(nothing, "parentNode").GetObject("ownerDocument").IsEmpty());
      EXPECT_FALSE(body.Call("contains", {nothing}).ToBool());
    }
    // body, plain and the chained collection are still alive, so the page holds more objects than
    // at the start.
    EXPECT_GT(held(), before);
  }
  {
    // A number let go is taken again at once, before its release has gone
    // out: the page must let the old object go before it files the new one.
    std::optional<platform::ComObject> let_go = GetAhead(document, "body");
    const platform::ComObject::Id number = let_go->ObjectId();
    let_go.reset();
    const platform::ComObject plains = CallAhead(document, "getElementsByName", {"plain"});
    // The freed number is handed out again at once. The new object answering with length 1 shows
    // that the page filed the collection, not the old body.
    EXPECT_EQ(plains.ObjectId(), number);
    EXPECT_EQ(plains.GetNumber("length"), 1);
  }
  // Releases go out with the next call or on their own soon after.
  EXPECT_TRUE(WaitFor([&] { return held() == before; }, 2000)) << held() << " held";
}

TEST_F(PageAutomationBrowserTest, NoTimerHandlerRunsWhileACallWaitsForThePage) {
  Load("buttons.html");
  PageAutomation automation = Attached();
  platform::qt::QtEventLoop loop;
  bool in_call = false;
  bool ran_inside_call = false;
  int fired = 0;
  auto timer = loop.CreateTimer([&] {
    ++fired;
    if (in_call) ran_inside_call = true;
  });
  // Keep the renderer busy so the next call has to wait, with the timer due meanwhile.
  automation.AttachedDocument().GetObject("parentWindow");
  // This busy loop holds the renderer for 400 ms, so the title read below has to wait for the
  // page.
  viewer_.View()->page()->runJavaScript(
      "setTimeout(function () { var end = Date.now() + 400; while (Date.now() < end) {} }, 0);");
  // With a 20 ms period, the timer falls due several times while the call waits. The 30 ms wait
  // before the call lets the busy loop begin.
  platform::SetTimerPeriod(*timer, 20);
  QTest::qWait(30);
  const int before = fired;
  in_call = true;
  QElapsedTimer clock;
  clock.start();
  // The automation is used through the earlier attach, and buttons.html has an empty title, so an
  // empty string is the expected answer.
  const platform::Text title = automation.GetPageContent("title");
  in_call = false;
  EXPECT_EQ(title, "");
  EXPECT_FALSE(ran_inside_call) << "a timer handler ran nested inside a page call";
  platform::SetTimerPeriod(*timer, 0);
  // Under 40 ms would mean the call never blocked on the renderer, so a timer that stayed quiet
  // would prove nothing.
  ASSERT_GT(clock.elapsed(), 40) << "the call did not wait, so the test proves nothing";
  // No event loop runs between the call's return and this check. Any extra firing would therefore
  // have happened inside the call.
  EXPECT_EQ(fired, before);
}

TEST_F(PageAutomationBrowserTest, CallIntoAKilledRendererFailsAndTheNextPageWorks) {
  Load("buttons.html");
  PageAutomation automation = Attached();
  const qint64 pid = viewer_.View()->page()->renderProcessPid();
  ASSERT_GT(pid, 0);
  bool terminated = false;
  QObject::connect(viewer_.View()->page(), &QWebEnginePage::renderProcessTerminated,
                   [&] { terminated = true; });
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  // The press fails both before and after Qt reports the termination. The automation bound to the
  // dead page stays failed.
  EXPECT_FALSE(automation.ClickButton("1", 2));
  EXPECT_TRUE(WaitFor([&] { return terminated; }, 5000));
  EXPECT_FALSE(automation.ClickButton("1", 2));
  Load("buttons.html");
  // After a fresh load, a new automation works again, and position 1 among button-like inputs is
  // the submit input.
  PageAutomation fresh = Attached();
  EXPECT_TRUE(fresh.ClickButton("1", 2));
  EXPECT_EQ(Pressed(fresh), "submit");
}

}  // namespace

namespace {

TEST_F(PageAutomationBrowserTest, PageScriptsThatBreakBuiltInsDoNotReachTheBridge) {
  // The page scripts override built-ins. Lookups must still find the button by caption, and the
  // title shows what the press reached.
  Load("hostile.html");
  PageAutomation automation = Attached();
  EXPECT_TRUE(automation.ClickButton("开始采集", 3));
  EXPECT_EQ(automation.GetPageContent("title"), "go");
  EXPECT_EQ(automation.GetElement("go", 0).GetText("value"), "开始采集");
}

}  // namespace

namespace {

// Whole pages of many kinds of element. A listener of the test records each
// pressed element's name (or id, or text) in the title and keeps the press from
// navigating, so that the page stays to be read.
class WholePageTest : public PageAutomationBrowserTest {
 protected:
  // The listener is installed after the page has loaded, in the capture phase. It names the
  // nearest enclosing link, or else the target, by name, id or text. The script ends with true so
  // the callback fires, and the test waits for it before pressing.
  void LoadPage(const QString& folder, const char* page) {
    QWebEngineView* view = viewer_.View();
    ASSERT_TRUE(browser_tests::LoadAndWait(
        view, [&] { view->setUrl(QUrl::fromLocalFile(folder + QLatin1Char('/') + page)); }));
    bool installed = false;
    view->page()->runJavaScript(QStringLiteral("document.addEventListener('click', function (e) {"
                                               "  var t = e.target.closest('a') || e.target;"
                                               "  document.title = t.name || t.id || t.textContent;"
                                               "  e.preventDefault(); }, true); true"),
                                [&](const QVariant&) { installed = true; });
    ASSERT_TRUE(WaitFor([&] { return installed; }));
  }

  struct Case {
    const char* page;
    bool link;
    platform::Text text;
    int32_t kind;
    bool result;
    const char* pressed;
  };

  void PressEach(const QString& folder, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.page) + " " + c.text + " kind " + std::to_string(c.kind));
      LoadPage(folder, c.page);
      PageAutomation automation = Attached();
      // The title is read before the press. A failed press must leave it unchanged, whatever the
      // page started with.
      const platform::Text before = automation.GetPageContent("title");
      const bool result =
          c.link ? automation.ClickLink(c.text, c.kind) : automation.ClickButton(c.text, c.kind);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(automation.GetPageContent("title"), c.result ? platform::Text(c.pressed) : before);
    }
  }
};

TEST_F(WholePageTest, PressesTheElementTheRulesChoose) {
  // presses.html has four button-like inputs at positions 1 to 4, so 5 finds nothing. The link
  // text lookup ignores case, and empty text picks the first link.
  PressEach(QStringLiteral(TEST_FIXTURES_DIR),
            {
                {"presses.html", false, "1", 2, true, "plain_input"},
                {"presses.html", false, "2", 2, true, "image_input"},
                {"presses.html", false, "3", 2, true, "reset_input"},
                {"presses.html", false, "4", 2, true, "submit_input"},
                {"presses.html", false, "5", 2, false, ""},
                {"presses.html", false, "go.gif", 4, true, "image_input"},
                {"presses.html", false, "SUBMIT", 3, true, "submit_input"},
                {"presses.html", false, "text box", 3, false, ""},
                {"presses.html", false, "ticked", 0, true, "ticked"},
                {"presses.html", false, "plain_input", 1, true, "plain_input"},
                {"presses.html", true, "", 3, true, "first_link"},
                {"presses.html", true, "ELSEWHERE", 3, true, "first_link"},
                {"presses.html", true, "frames.html", 4, true, "frames_link"},
                {"presses.html", true, "1", 2, true, "anchor_only"},
                {"presses.html", true, "4", 2, true, "top-link"},
                {"presses.html", true, "5", 2, false, ""},
                {"presses.html", true, "first-link-id", 0, true, "first_link"},
                {"presses.html", true, "frames_link", 1, true, "frames_link"},
            });
}

// The same rules on pages written elsewhere for browser-automation tests.
TEST_F(WholePageTest, PressesTheElementTheRulesChooseOnSharedTestPages) {
  REQUIRE_SHARED_TESTPAGES();
  PressEach(QStringLiteral(SHARED_TESTPAGES_DIR),
            {
                {"inputs.html", false, "1", 2, true, "button_input"},
                {"inputs.html", false, "2", 2, true, "image_input"},
                {"inputs.html", false, "3", 2, true, "reset_input"},
                {"inputs.html", false, "4", 2, true, "submit_input"},
                {"inputs.html", false, "5", 2, false, ""},
                {"inputs.html", false, "icon.gif", 4, true, "image_input"},
                {"inputs.html", false, "SUBMIT", 3, true, "submit_input"},
                {"inputs.html", false, "text input", 3, false, ""},
                {"formPage.html", false, "hello", 3, true, "submitButton"},
                {"formPage.html", false, "button.gif", 4, true, "imageButton"},
                {"formPage.html", false, "checky", 0, true, "checky"},
                {"xhtmlTest.html", true, "click me", 3, true, "click me"},
                {"xhtmlTest.html", true, "iframes.html", 4, true, "windowTwo"},
                {"xhtmlTest.html", true, "sameWindow", 1, true, "sameWindow"},
                {"xhtmlTest.html", true, "linkId", 0, true, "linkId"},
            });
}

}  // namespace

namespace {

// Walks read everything they need in one call into the page where they can
// (in parts when the page is slow to read); item by item they must choose
// exactly the same elements.
TEST_F(PageAutomationBrowserTest, WalksInOneCallChooseWhatItemByItemWalksChoose) {
  Load("generated.html");
  // Presses write the pressed element's id into the title; lists name themselves
  // in their one option.
  auto press = [](bool link, platform::Text text, int32_t kind, std::optional<bool> exact = {}) {
    // The title is cleared first, so a press that reaches nothing cannot be mistaken for one left
    // by an earlier lookup. A failed press answers "nothing", so misses compare too.
    return [=](PageAutomation& automation) {
      automation.AttachedDocument().Put("title", "");
      const bool pressed = link ? automation.ClickLink(text, kind, exact)
                                : automation.ClickButton(text, kind, exact);
      return pressed ? automation.GetPageContent("title") : platform::Text("nothing");
    };
  };
  // The lookups cover every walk kind: buttons, images, links, select lists and forms, by
  // position, caption, address or name, each with at least one miss or edge case.
  const std::vector<std::pair<std::string, std::function<platform::Text(PageAutomation&)>>>
      lookups = {
          {"ButtonByPosition", press(false, "37", 2)},
          {"ButtonByCaption", press(false, "开始采集 1", 3)},
          {"ButtonByExactCaption", press(false, "v9", 3, true)},
          {"ButtonByCaptionNowhere", press(false, "无此按钮", 3)},
          {"ImageBySource", press(false, "img7", 4)},
          {"LinkByText", press(true, "链接2", 3)},
          {"LinkByEmptyText", press(true, "", 3)},
          {"LinkByAddress", press(true, "#link12", 4)},
          {"LinkByPosition", press(true, "250", 2)},
          {"SelectByName",
           [](PageAutomation& a) { return a.GetSelectList("LIST2", 0).GetOptionText(1); }},
          {"SelectByPosition",
           [](PageAutomation& a) { return a.GetSelectList("7", 2).GetOptionText(1); }},
          {"FormByName", [](PageAutomation& a) { return a.GetForm("Form2", 0).GetText("id"); }},
          {"FormByPosition", [](PageAutomation& a) { return a.GetForm("4", 2).GetText("id"); }},
      };
  // The bridge's switches are set per lookup, and each one is put back to the fast path with the
  // normal part time before the next lookup.
  auto& bridge = *viewer_.Bridge();
  PageAutomation automation = Attached();
  for (const auto& [name, lookup] : lookups) {
    SCOPED_TRACE(name);
    // The same lookup runs three ways against the same document: in one call, in the smallest
    // parts, and item by item. All three results must agree.
    bridge.SetFastPath(true);
    const platform::Text in_one_call = lookup(automation);
    // No time at all: every part is the least the page reads between looks at the clock.
    bridge.SetReadEachPartMs(0);
    const platform::Text in_parts = lookup(automation);
    bridge.SetReadEachPartMs(platform::qt::PageBridge::kReadEachPartMs);
    bridge.SetFastPath(false);
    const platform::Text item_by_item = lookup(automation);
    bridge.SetFastPath(true);
    // A non-empty one-call result keeps the three ways from agreeing only because all of them came
    // back empty.
    EXPECT_FALSE(in_one_call.empty());
    EXPECT_EQ(in_one_call, item_by_item);
    EXPECT_EQ(in_parts, item_by_item);
  }
}

}  // namespace
