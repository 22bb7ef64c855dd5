#include "alerts/desktop_alerts.h"

#include <utility>

#include "alerts/desktop_notifier.h"

namespace alerts {

DesktopAlerts::DesktopAlerts(DesktopNotifier& notifier, QString title)
    : notifier_(notifier), title_(std::move(title)) {}

void DesktopAlerts::CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) {
  if (const std::optional<AlertEvent> event = AlertEventOf({title_, {}, {}}, cycle, end)) {
    notifier_.Notify(event->wording.title, event->wording.body);
  }
}

}  // namespace alerts
