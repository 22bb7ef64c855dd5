// The journal read back: at start, so that a restart forgets neither the
// latest cycles nor an alert that is still on, and for --status, which tells a
// shell or a monitoring agent how a site fares without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cycle/cycle_record.h"
#include "cycle/verdict.h"

namespace cycle {

// One journal line, its fields unescaped.
struct JournalEntry {
  ClockReading at;
  int64_t cycle = 0;
  std::string what;   // the step, "end", "alert", "deliver command", ...
  std::string token;  // its outcome, verdict, "raised", "ok", ...
  std::vector<std::pair<std::string, std::string>> fields;

  // The first field named `key`, or empty.
  std::string Field(const std::string& key) const;
};

// None for a line that is not the journal's (cut, edited, of another tool).
std::optional<JournalEntry> ParseJournalLine(const std::string& line);

// The tokens back to what they name; none for an unknown token.
std::optional<Outcome> OutcomeFromToken(const std::string& token);
std::optional<Verdict> VerdictFromToken(const std::string& token);

// What the journal says of the cycles so far.
struct JournalHistory {
  // Ended cycles, oldest first, the latest `max_cycles`. A cycle whose run was
  // killed before its end line is there as stopped.
  std::vector<CycleRecord> cycles;
  std::optional<ClockReading> last_good_started;  // of the latest ok cycle
  std::optional<ClockReading> last_good_end;      // its end line's time
  std::optional<ClockReading> last_end;           // the latest end line's time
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
  // journal says took its raising.
  std::vector<std::string> raised_delivered_to;
};

// Reads the newest journal files of `logs_folder` (as many as hold
// `max_cycles`, within a bound of bytes); nothing for a folder that cannot be
// read. `readable` says whether the folder is missing (no cycle yet) or could
// be read: false when it is there and cannot be.
JournalHistory ReadJournalHistory(const std::string& logs_folder, std::size_t max_cycles,
                                  bool* readable = nullptr);

}  // namespace cycle
