// The journal as a sink of the cycles: a line for every step, one for every
// cycle's end, one when the alert is raised or cleared, and one for what became
// of each alert handed to a command or a webhook.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cycle/cycle_sink.h"
#include "journal/journal.h"

namespace journal {

using cycle::CycleEnd;
using cycle::CycleRecord;
using cycle::CycleSink;
using cycle::Delivery;
using cycle::JournalHistory;
using platform::ClockReading;

class JournalSink final : public CycleSink {
 public:
  explicit JournalSink(std::string folder, JournalBounds bounds = {});

  // An alert still on may be handed to a channel again: its raising cycle.
  void Restored(const JournalHistory& history) override;
  void StepMet(const CycleRecord& cycle, const StepRecord& step) override;
  void CycleEnded(const CycleRecord& cycle, const CycleEnd& end) override;
  // "keepalive <outcome>" under the round before, as a step's line, then the
  // alert's line as a cycle's end writes it.
  void KeepAliveMet(const cycle::KeepAliveRecord& keepalive, const CycleEnd& change) override;
  // A raise taken names its cycle's start too, so that a restart finds the
  // raise it took whatever order the days' files come in.
  void DeliveryMet(const Delivery& delivery) override;
  // "schedule	resumed	first_cycle=<time>", under cycle 0: before the run's first.
  void ScheduleResumed(const ClockReading& at, const ClockReading& first_cycle) override;
  // "<when>	problems	why=<problems>", under cycle 0: what was found wrong at
  // "start" (site.ini's values, the live view), once a run, or later ("run").
  void Problems(const ClockReading& at, const std::string& when, const std::string& problems);
  // "日志无法写入：<folder>" while the latest line could not be written.
  std::string Trouble() const override;
  // Lines that could not be written, for the metrics.
  uint64_t failed_writes() const { return journal_.failed_writes(); }

 private:
  // The alert's line, if `end` raised or cleared it; `started` the local time
  // of the raising's first line.
  void WriteAlertChange(int64_t cycle, const LocalTime& started, const CycleEnd& end);

  std::string folder_;
  Journal journal_;
  // The cycle that raised the alert now on, and its first line's time.
  std::optional<std::pair<int64_t, LocalTime>> raising_;
};

}  // namespace journal
