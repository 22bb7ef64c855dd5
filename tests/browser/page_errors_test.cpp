// What fails a browser test unasked: a fault of the bridge script, seen
// through the one decoder, and an error a page writes to its console; what
// callers meet now and then (a missing member, a gone object) does not.
#include "tests/browser/page_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "pageauto/page_automation.h"
#include "platform/qt/bridge_answer.h"
#include "platform/qt/qt_browser_box.h"
#include "platform/qt/qt_window_tree.h"
#include "tests/browser/qt_test_helpers.h"

namespace {

using browser_tests::ExpectPageErrors;
using platform::qt::QtBrowserBox;

class PageErrorsTest : public ::testing::Test {
 public:
  void SetUp() override {
    viewer_.resize(400, 300);
    viewer_.show();
    QWebEngineView* view = viewer_.View();
    ASSERT_TRUE(browser_tests::LoadAndWait(view, [&] {
      view->setUrl(QUrl::fromLocalFile(QStringLiteral(TEST_FIXTURES_DIR "/buttons.html")));
    }));
    ASSERT_TRUE(automation_.AttachDocument(std::nullopt, viewer_.Handle()));
  }

  // Runs `script` in the world given and decodes its value as the answer of
  // an invoke.
  void DecodeAnswerOf(const QString& script, quint32 world) {
    bool done = false;
    viewer_.View()->page()->runJavaScript(script, world, [&](const QVariant& value) {
      platform::qt::DecodeInvokeAnswer(value);
      done = true;
    });
    ASSERT_TRUE(browser_tests::WaitFor([&] { return done; }));
  }

  platform::qt::QtWindowTree windows_;
  QtBrowserBox viewer_{QtBrowserBox::Storage::kOffTheRecord};
  pageauto::PageAutomation automation_{windows_};
};

struct ErrorCase {
  std::string name;
  std::function<void(PageErrorsTest&)> provoke;
  bool counted;
};

TEST_F(PageErrorsTest, FaultsAndConsoleErrorsAreSeenExpectedFailuresAreNot) {
  const auto bridge = [](const char* call) {
    return [call](PageErrorsTest& test) {
      test.DecodeAnswerOf(QString::fromLatin1(call), QWebEngineScript::ApplicationWorld);
    };
  };
  const ErrorCase cases[] = {
      {"MissingMember",
       [](PageErrorsTest& test) { test.automation_.AttachedDocument().GetText("noSuchMember"); },
       false},
      {"DocumentNavigatedAway", bridge("__pageBridge.invoke('gone', 1, 'title', 'g', [])"), false},
      {"ObjectLetGo",
       bridge("(d => __pageBridge.invoke(d.d, 999999, 'title', 'g', []))(__pageBridge.document())"),
       false},
      {"FaultInTheBridgeScript",
       bridge("(d => __pageBridge.invoke(d.d, d.v, 'title', 'g', null))(__pageBridge.document())"),
       true},
      {"FaultInAnObjectTakenAhead",
       bridge("(d => __pageBridge.invokeAhead(d.d, d.v, 'body', 'g', null, 7))"
              "(__pageBridge.document())"),
       true},
      {"AnswerInNoShape", bridge("42"), true},
      {"ConsoleErrorOfThePage",
       [](PageErrorsTest& test) {
         test.viewer_.View()->page()->runJavaScript(QStringLiteral("console.error('broken')"));
       },
       true},
  };
  for (const ErrorCase& row : cases) {
    SCOPED_TRACE(row.name);
    ExpectPageErrors expect;
    row.provoke(*this);
    if (row.counted) {
      EXPECT_TRUE(browser_tests::WaitFor([&] { return expect.Seen() > 0; }, 5000));
    } else {
      // A later console error shows everything before it has been handled.
      viewer_.View()->page()->runJavaScript(QStringLiteral("console.error('marker')"));
      ASSERT_TRUE(browser_tests::WaitFor([&] { return expect.Seen() > 0; }, 5000));
      EXPECT_EQ(expect.Seen(), 1);
    }
  }
}

}  // namespace
