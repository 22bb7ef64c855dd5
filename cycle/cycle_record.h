// One cycle as its steps met it, from its start to its end, for the journal,
// the history page and the operator's alerts.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cycle/journal_line.h"
#include "cycle/verdict.h"

namespace cycle {

// A reading of the clock: the local time for people and the seconds since the
// epoch for durations.
struct ClockReading {
  LocalTime local;
  int64_t epoch_seconds = 0;
};

struct CycleRecord {
  int64_t number = 0;  // from 1, counted since the program started
  ClockReading started;
  std::vector<StepRecord> steps;
  // Set once the cycle has ended (its last load ended, or it was stopped).
  std::optional<Verdict> verdict;
  bool stopped = false;  // ended by 停止挂机, 修改配置 or the program's end
};

}  // namespace cycle
