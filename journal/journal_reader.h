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

#include "cycle/cycle_history.h"
#include "cycle/cycle_record.h"
#include "cycle/verdict.h"

namespace journal {

using cycle::JournalHistory;
using cycle::Outcome;
using cycle::Verdict;
using platform::ClockReading;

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

// All the journal's own files hold at most 20 MB; this leaves room for an
// operator who raised that bound by hand, and keeps a start from reading more.
inline constexpr uint64_t kJournalBytesRead = 64u * 1024u * 1024u;

// Reads the newest journal files of `logs_folder`, newest by the time of their
// own latest line, as many as hold `max_cycles`, within `max_bytes`: a file
// the bound cuts is read from its end, so the newest cycles are always there.
// `now` tells a file of a clock that was ahead.
JournalHistory ReadJournalHistory(const std::string& logs_folder, std::size_t max_cycles,
                                  const ClockReading& now, uint64_t max_bytes = kJournalBytesRead);

// What an operator should hear of the reading itself (UTF-8, a line each):
// files that could not be read, files of a clock that was ahead.
std::vector<std::string> JournalReadProblems(const JournalHistory& history);

}  // namespace journal
