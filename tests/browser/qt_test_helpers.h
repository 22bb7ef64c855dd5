// Helpers for tests on real widgets: answering modal message boxes and waiting
// for conditions, each with a bound.
#pragma once

#include <algorithm>
#include <functional>
#include <ostream>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWebEngineView>

#include "tests/support/qt_support.h"

// Pages written elsewhere for browser-automation tests live outside the
// repository (SHARED_TESTPAGES_DIR, set when configuring). A clone without them
// skips the tests that read them; under CI a missing folder fails instead, so
// that they are never skipped unnoticed.
#define REQUIRE_SHARED_TESTPAGES()                                                       \
  do {                                                                                   \
    if (!QFileInfo(QStringLiteral(SHARED_TESTPAGES_DIR)).isDir()) {                      \
      const char* reason = "shared test pages not found at " SHARED_TESTPAGES_DIR        \
                           "; point to them with cmake -DSHARED_TESTPAGES_DIR=<folder>"; \
      if (qgetenv("CI") == "true") FAIL() << reason;                                     \
      GTEST_SKIP() << reason;                                                            \
    }                                                                                    \
  } while (false)

namespace browser_tests {

struct SeenMessageBox {
  QString title;
  QString text;
  QStringList buttons;
};

// Watches for modal message boxes and answers each with the button whose text
// starts with `answer` (e.g. "确定", "是", "否"), after `open_for_ms`.
class MessageBoxAnswerer : public QObject {
 public:
  explicit MessageBoxAnswerer(QString answer, int open_for_ms = 0)
      : answer_(std::move(answer)), open_for_ms_(open_for_ms) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
    poll_.start();
  }

  const QList<SeenMessageBox>& Seen() const { return seen_; }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Marked on the box itself: a later box may be given the address of one
    // already answered and gone.
    if (box == nullptr || box->property("seenByAnswerer").toBool()) return;
    box->setProperty("seenByAnswerer", true);
    SeenMessageBox seen{box->windowTitle(), box->text(), {}};
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    seen_ << seen;
    QTimer::singleShot(open_for_ms_, box, [box, answer = answer_] {
      for (QAbstractButton* button : box->buttons()) {
        if (button->text().startsWith(answer)) {
          button->click();
          return;
        }
      }
    });
  }

  QString answer_;
  int open_for_ms_;
  QTimer poll_;
  QList<SeenMessageBox> seen_;
};

using test_support::WaitFor;

// Starts a load with `start` and waits for `view` to finish it; false when it
// did not within `timeout_ms`.
inline bool LoadAndWait(QWebEngineView* view, const std::function<void()>& start,
                        int timeout_ms = 20000) {
  bool finished = false;
  const auto connection =
      QObject::connect(view, &QWebEngineView::loadFinished, [&](bool) { finished = true; });
  start();
  const bool ok = WaitFor([&] { return finished; }, timeout_ms);
  QObject::disconnect(connection);
  return ok;
}

}  // namespace browser_tests
