// Runs the real-widget and real-Chromium tests inside one QApplication.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTimer>

#include "platform/qt/chromium_setup.h"
#include "tests/browser/page_errors.h"

namespace {

// A test that ends the program (Esc, the close button, a quit of the event
// loop) calls QCoreApplication::exit with no loop running; Qt then keeps every
// later nested loop, message boxes included, from running at all. Running the
// application's loop once clears that, so each test starts as a fresh program.
class ForgetQuitAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::qt::PrepareChromium();
  QApplication application(argc, argv);
  browser_tests::FailOnPageErrors();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetQuitAfterEachTest);
  return RUN_ALL_TESTS();
}
