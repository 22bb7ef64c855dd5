// The system clock, as the cycle's records want it.
#pragma once

#include "cycle/cycle_record.h"

namespace app {

// Now: the local time with its offset from UTC, and the seconds since the epoch.
cycle::ClockReading ReadClock();

}  // namespace app
