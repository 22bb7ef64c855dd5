// A desktop notification when cycles start failing and when they recover, for
// an operator who is not looking at the window. A sink of the cycles.
#pragma once

#include <QString>

#include "alerts/alert_event.h"
#include "cycle/cycle_sink.h"

namespace alerts {

class DesktopNotifier;

class DesktopAlerts final : public cycle::AlertEndSink {
 public:
  // `notifier` is borrowed; `title`, the window's, names the site in each.
  DesktopAlerts(DesktopNotifier& notifier, QString title);

  void CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) override;

 private:
  DesktopNotifier& notifier_;
  QString title_;
};

}  // namespace alerts
