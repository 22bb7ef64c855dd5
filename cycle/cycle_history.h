// What earlier runs left, as the journal tells it at start: the latest
// cycles and the alert that may still be on. Read by journal/journal_reader.h;
// the recorder and the sinks go on from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cycle/cycle_record.h"
#include "cycle/verdict.h"

namespace cycle {

// What the journal says of the cycles so far.
struct JournalHistory {
  // Ended cycles, oldest first, the latest `max_cycles`. A cycle whose run was
  // killed before its end line is there as stopped.
  std::vector<CycleRecord> cycles;
  std::optional<ClockReading> last_good_started;  // of the latest ok cycle
  std::optional<ClockReading> last_good_end;      // its end line's time
  std::optional<ClockReading> last_end;           // the latest end line's time
  // The latest keep-alive that found the back end logged in.
  std::optional<ClockReading> last_good_keepalive;
  // When the latest cycle started, ended or not (its run may have been killed).
  std::optional<ClockReading> latest_started;
  // What the alert rules make of all the cycles read: the recorder goes on
  // from here, so a failure that goes on past a restart is no new alert.
  AlertState alert;
  bool alert_active() const { return alert.last && *alert.last != Verdict::kOk; }
  // While the alert is on: the cycle that raised it, as the raising told it.
  Verdict raised_by = Verdict::kOk;
  ClockReading raised_at;  // that cycle's start
  int64_t raised_cycle = 0;
  // While the alert is on: the channels ("command", "webhook") that the
  // journal says took its raising, wherever the line of each stands.
  std::vector<std::string> raised_delivered_to;

  // False when the logs folder is there and cannot be read (a missing one is
  // no cycle yet).
  bool readable = true;
  // Journal files (paths) that are there and could not be read.
  std::vector<std::string> unreadable_files;
  // Journal files (paths) dated after today whose latest line is later than
  // now: a clock that was ahead wrote them, so they are taken as the oldest.
  std::vector<std::string> files_ahead_of_clock;
};

}  // namespace cycle
