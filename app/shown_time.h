// A time as the window shows it: the local-time module's forms as QStrings,
// for any widget that shows one.
#pragma once

#include <QString>

#include "platform/local_time.h"

namespace app {

// "2026-12-13 04:05:06", or without the seconds "2026-12-13 04:05".
inline QString ShownTime(const platform::LocalTime& time, bool with_seconds = true) {
  return QString::fromStdString(platform::ShownText(time, with_seconds));
}

}  // namespace app
