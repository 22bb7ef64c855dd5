#include "app/desktop_alerts.h"

#include <utility>

#include "app/desktop_notifier.h"

namespace app {

DesktopAlerts::DesktopAlerts(DesktopNotifier& notifier, QString title)
    : notifier_(notifier), title_(std::move(title)) {}

void DesktopAlerts::CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) {
  if (const std::optional<AlertEvent> event = AlertEventOf({title_, {}, {}}, cycle, end)) {
    notifier_.Notify(event->wording.title, event->wording.body);
  }
}

}  // namespace app
