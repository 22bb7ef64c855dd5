// Scaled time, for tests of the real executable: at a factor of 10 a minute of
// the schedule lasts 6 s. Only the event loop's timers and waits take it; the
// bounds that guard other processes and people (a call into the page, a
// renderer's silence, network time-outs) always run in real time.
#pragma once

#include <string>

namespace platform {

// The environment variable that names the factor, read once at start.
constexpr const char kTimeScaleVariable[] = "QUORVIN_TIME_SCALE";
constexpr double kMaxTimeScale = 1000;

struct TimeScale {
  double factor = 1;
  // Why the value given was not taken; empty when it was, or none was given.
  std::string complaint;
};

// A decimal number from 1 to kMaxTimeScale ("10", "2.5"); unset or empty
// gives 1, and anything else gives 1 with a complaint naming the value.
TimeScale ParseTimeScale(const char* value);

}  // namespace platform
