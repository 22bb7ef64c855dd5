// What the cycles met as lines on stderr, for an operator on a server: every
// cycle's end, every alert raised or cleared, every sink's trouble beginning
// and ending. Under systemd stderr is the journal, and each line carries its
// priority there. A sink of the cycles.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "cycle/cycle_sink.h"
#include "service/service_lines.h"

namespace service {

class ConsoleLines final : public cycle::CycleSink {
 public:
  // `out` is borrowed; `journal`: the system journal reads it (see
  // platform::IsJournalStream), so each line starts with its "<N>".
  ConsoleLines(std::FILE* out, bool journal);

  // What the journal's reading met at start (files unreadable, or of a clock
  // that was ahead), as warnings.
  void Restored(const cycle::JournalHistory& history) override;
  void CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) override;
  void KeepAliveMet(const cycle::KeepAliveRecord& keepalive,
                    const cycle::CycleEnd& change) override;
  void SinkTrouble(const cycle::CycleSink& sink, const std::string& trouble) override;
  // What was found wrong at start, told as a trouble that began.
  void StartupProblems(const std::string& problems);
  void ScheduleResumed(const cycle::ClockReading& at,
                       const cycle::ClockReading& first_cycle) override;
  // While the latest line could not be written.
  std::string Trouble() const override;

 private:
  void Write(const service::ServiceLine& line);

  std::FILE* out_;
  bool journal_;
  bool failing_ = false;
  // What each sink in trouble said when it began, for the line when it ends.
  std::map<const cycle::CycleSink*, std::string> troubles_;
};

}  // namespace service
