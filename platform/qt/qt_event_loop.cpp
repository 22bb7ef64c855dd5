#include "platform/qt/qt_event_loop.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/qt/qt_text.h"

using namespace Qt::Literals::StringLiterals;

namespace platform::qt {
namespace {

// Schedule milliseconds to real ones; at least 1 for any positive time.
int RealMs(int32_t schedule_ms, double time_scale) {
  return static_cast<int>(std::max<double>(1, std::round(schedule_ms / time_scale)));
}

class QtTimer : public Timer {
 public:
  QtTimer(std::function<void()> on_fire, double time_scale)
      : on_fire_(std::move(on_fire)), time_scale_(time_scale) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
  }

  void SetPeriod(int32_t period_ms) override {
    if (period_ms <= 0) {
      period_ms_ = 0;
      timer_.stop();
      return;
    }
    if (period_ms == period_ms_) return;
    period_ms_ = period_ms;
    due_ = QDeadlineTimer(RealMs(period_ms_, time_scale_), Qt::PreciseTimer);
    timer_.start(static_cast<int>(due_.remainingTime()));
  }

  int32_t Period() const override { return period_ms_; }

  std::optional<int32_t> RemainingMs() const override {
    if (period_ms_ <= 0) return std::nullopt;
    return static_cast<int32_t>(std::min<double>(
        period_ms_, std::round(static_cast<double>(due_.remainingTime()) * time_scale_)));
  }

 private:
  // Qt never delivers a timer inside its own handler, but a window timer must be
  // able to fire again while its handler waits in PumpingDelay. Re-arming before
  // the handler runs registers a fresh timer that is free to fire nested.
  // The next beat counts from this one's due time, not from its late delivery,
  // so a countdown of an hour's seconds keeps to the hour; beats missed in a
  // pause of the whole process are skipped, not delivered in a burst.
  void Fire() {
    const int real_ms = RealMs(period_ms_, time_scale_);
    due_ += real_ms;
    if (due_.hasExpired()) due_ = QDeadlineTimer(real_ms, Qt::PreciseTimer);
    timer_.start(static_cast<int>(due_.remainingTime()));
    on_fire_();
  }

  std::function<void()> on_fire_;
  double time_scale_;
  QTimer timer_;
  QDeadlineTimer due_;  // when the next beat is due
  int32_t period_ms_ = 0;
};

}  // namespace

QtEventLoop::QtEventLoop(double time_scale) : time_scale_(time_scale >= 1 ? time_scale : 1) {}

std::unique_ptr<Timer> QtEventLoop::CreateTimer(std::function<void()> on_fire) {
  return std::make_unique<QtTimer>(std::move(on_fire), time_scale_);
}

void QtEventLoop::PumpingDelay(int32_t schedule_ms) {
  if (schedule_ms <= 0 || quit_requested_) return;
  const int ms = RealMs(schedule_ms, time_scale_);
  const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
  // Only there to end the blocking wait for events when the time is up.
  QTimer wake_up;
  wake_up.setSingleShot(true);
  wake_up.setTimerType(Qt::PreciseTimer);
  wake_up.start(ms);
  while (!deadline.hasExpired() && !quit_requested_) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!wake_up.isActive() && !deadline.hasExpired()) {
      // A nested wait may have consumed our wake-up; arm it again for the rest.
      wake_up.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
  }
}

void QtEventLoop::RequestQuit() {
  if (quit_requested_) return;
  quit_requested_ = true;
  for (const QPointer<QMessageBox>& box : open_boxes_) {
    if (box) box->reject();
  }
  QCoreApplication::exit(0);
}

MessageBoxAnswer QtEventLoop::RunMessageBox(const Text& text, const Text& title,
                                            MessageBoxButtons buttons) {
  QString body = ToQString(text);
  body.replace(u"\r\n"_s, u"\n"_s);
  QMessageBox box(
      buttons == MessageBoxButtons::kOk ? QMessageBox::Information : QMessageBox::Question,
      ToQString(title), body);
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* yes = nullptr;
  if (buttons == MessageBoxButtons::kOk) {
    box.setEscapeButton(box.addButton(u"确定"_s, QMessageBox::AcceptRole));
  } else {
    yes = box.addButton(u"是(&Y)"_s, QMessageBox::YesRole);
    box.setEscapeButton(box.addButton(u"否(&N)"_s, QMessageBox::NoRole));
    box.setDefaultButton(yes);
  }
  open_boxes_.append(&box);
  box.exec();
  open_boxes_.removeAll(&box);
  if (buttons == MessageBoxButtons::kOk) return MessageBoxAnswer::kOk;
  return !quit_requested_ && box.clickedButton() == yes ? MessageBoxAnswer::kYes
                                                        : MessageBoxAnswer::kNo;
}

}  // namespace platform::qt
