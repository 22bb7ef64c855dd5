// One place where what the cycles met is told: the journal, the history page,
// the window's header band, a desktop notification. Sinks do not know each
// other; the recorder hands each the same records, in the order they were
// wired.
#pragma once

#include <string>

#include "cycle/cycle_history.h"
#include "cycle/cycle_record.h"

namespace cycle {

class CycleSink {
 public:
  virtual ~CycleSink() = default;

  // What the journal of earlier runs says, told once at start before any
  // cycle: a sink shows it again, but sends nothing that was sent before.
  virtual void Restored(const JournalHistory& /*history*/) {}

  // `step` as met; `cycle` as it stands, with `step` its last.
  virtual void StepMet(const CycleRecord& /*cycle*/, const StepRecord& /*step*/) {}
  // `cycle` has ended and has its verdict. Not told for a stop between cycles.
  virtual void CycleEnded(const CycleRecord& /*cycle*/, const CycleEnd& /*end*/) {}
  // A keep-alive between rounds as judged, and what it did to the alert
  // (`alert_change.alert`, with its verdict, time and failed_for_s as a
  // cycle's end has them).
  virtual void KeepAliveMet(const KeepAliveRecord& /*keepalive*/,
                            const CycleEnd& /*alert_change*/) {}
  // The schedule (挂机) started, before its first cycle, or stopped (停止挂机,
  // 修改配置: told at each, also while it was off), before the stop's step.
  // Off at the start of the program.
  virtual void ScheduleChanged(bool /*running*/) {}
  // The schedule ran when the tool last ended and is taken up again, its first
  // cycle due at `first_cycle`. Told at start, after ScheduleChanged(true).
  virtual void ScheduleResumed(const ClockReading& /*at*/, const ClockReading& /*first_cycle*/) {}

  // What became of an alert event a sink handed on (see DeliveryReport).
  virtual void DeliveryMet(const Delivery& /*delivery*/) {}

  // What keeps this sink from doing its part, for the operator (UTF-8), or
  // empty while it works. Read after everything it is told.
  virtual std::string Trouble() const { return {}; }
  // Another sink's trouble began (`trouble` says what it is) or ended (empty).
  // Told once each way, however often that sink fails meanwhile.
  virtual void SinkTrouble(const CycleSink& /*sink*/, const std::string& /*trouble*/) {}
};

// A sink that tells the alert's changes as cycles end (a channel, the
// desktop notification): a keep-alive that raised or cleared the alert
// reaches it as a cycle's end, numbered as the round before, started at the
// keep-alive, its one step.
class AlertEndSink : public CycleSink {
 public:
  void KeepAliveMet(const KeepAliveRecord& keepalive, const CycleEnd& change) final {
    if (change.alert == Alert::kNone) return;
    CycleRecord record;
    record.number = keepalive.cycle;
    record.started = keepalive.step.at;
    record.verdict = change.verdict;
    record.met = change.verdict;
    record.steps = {keepalive.step};
    CycleEnded(record, change);
  }
};

// Where a sink that hands alerts on outside the tool (a command, a webhook)
// says what became of each, when it knows: the recorder tells every sink.
class DeliveryReport {
 public:
  virtual ~DeliveryReport() = default;
  virtual void Report(const Delivery& delivery) = 0;
};

// The recorder's partners between rounds (the back-end page's sleep, the
// keep-alive): each hears where the alert stood at start, the schedule going
// on and off, each round's start, and each round's end and keep-alive with
// the alert's next state, after the sinks. None has trouble of its own.
class RoundPartner {
 public:
  virtual ~RoundPartner() = default;
  virtual void Restored(const JournalHistory& /*history*/) {}
  virtual void ScheduleChanged(bool running) = 0;
  virtual void RoundStarted() {}
  virtual void RoundEnded(const CycleRecord& cycle, const CycleEnd& end) = 0;
  virtual void KeepAliveMet(const KeepAliveRecord& /*keepalive*/,
                            const CycleEnd& /*alert_change*/) {}
};

}  // namespace cycle
