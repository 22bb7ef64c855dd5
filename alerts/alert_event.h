// An alert event as the operator hears of it outside the window: its wording
// (the desktop notification's, and one sentence of it for a command or a
// webhook) and the fields a command and a webhook are handed.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "cycle/cycle_record.h"

namespace alerts {

enum class AlertEventKind { kRaised, kCleared, kTest };

// "raised", "cleared", "test".
const char* AlertEventToken(AlertEventKind kind);

// The desktop notification's title and body.
struct AlertWording {
  QString title;
  QString body;
};

// Which site an event is about.
struct AlertSite {
  QString title;   // as the desktop notification names it
  QString name;    // the site folder's name
  QString folder;  // the site folder's absolute path
  // Where the operator reaches the site's live view (site.ini [live] url=);
  // empty: nowhere named.
  QString live_url{};
};

struct AlertEvent {
  AlertEventKind kind = AlertEventKind::kTest;
  int64_t cycle = 0;  // whose end raised or cleared it; 0 for a test
  QString verdict;    // its token; for a test the latest cycle's, empty before any
  QString since;      // ISO 8601: when the state announced began
  AlertWording wording;
};

// The event a cycle's end raises or clears, if any. `since` is that cycle's
// start: a raise comes with the first failing cycle, a clear with the first ok.
std::optional<AlertEvent> AlertEventOf(const AlertSite& site, const cycle::CycleRecord& cycle,
                                       const cycle::CycleEnd& end);

// A test event sent now.
AlertEvent TestAlertEvent(const AlertSite& site, const QString& latest_verdict,
                          const cycle::LocalTime& now);

// The fields a command gets in its environment (QUORVIN_ and the key in
// capitals) and a webhook in its JSON, in this order: event, verdict, site,
// site_dir, since, text.
std::vector<std::pair<QString, QString>> AlertFields(const AlertSite& site,
                                                     const AlertEvent& event);

}  // namespace alerts
