/*
 * Turns the cycle sink's events into journal lines, each written through Journal at the event's
 * local time. Restored fills raising_ from the history read at start. WriteAlertChange sets
 * raising_ when the alert is raised and empties it when the alert is cleared. DeliveryMet reads
 * raising_ so that a "raised" delivery also names its raising cycle's start, which is why Restored
 * must run before such deliveries.
 */
#include "journal/journal_sink.h"

#include <optional>
#include <utility>
#include <vector>

namespace journal {

using cycle::Alert;

// folder_ is declared before journal_, so it copies the string before the move into journal_
// empties it.
JournalSink::JournalSink(std::string folder, JournalBounds bounds)
    : folder_(folder), journal_(std::move(folder), bounds) {}

void JournalSink::Restored(const JournalHistory& history) {
  // Only an alert still on fills raising_. Otherwise it stays empty, and a later "raised" delivery
  // gets no cycle_started.
  if (history.alert_active()) raising_.emplace(history.raised_cycle, history.raised_at.local);
}

void JournalSink::StepMet(const CycleRecord& cycle, const StepRecord& step) {
  journal_.Write(step.at.local, JournalLine(cycle.number, step));
}

void JournalSink::CycleEnded(const CycleRecord& cycle, const CycleEnd& end) {
  const char* verdict = VerdictToken(end.verdict);
  std::vector<std::pair<std::string, std::string>> details;
  // The "met" field is added only when MetBeside gives a verdict; otherwise the end line has no
  // details.
  if (const std::optional<Verdict> met = cycle::MetBeside(end.verdict, cycle.met)) {
    details.emplace_back("met", VerdictToken(*met));
  }
  journal_.Write(end.at.local, CycleLine(end.at.local, cycle.number, "end", verdict, details));
  // As the journal read back starts a cycle: at its first line.
  WriteAlertChange(cycle.number,
                   cycle.steps.empty() ? cycle.started.local : cycle.steps.front().at.local, end);
}

void JournalSink::KeepAliveMet(const cycle::KeepAliveRecord& keepalive, const CycleEnd& change) {
  journal_.Write(keepalive.step.at.local, JournalLine(keepalive.cycle, keepalive.step));
  WriteAlertChange(keepalive.cycle, keepalive.step.at.local, change);
}

void JournalSink::WriteAlertChange(int64_t cycle, const LocalTime& started, const CycleEnd& end) {
  // An alert that is neither raised nor cleared writes no line and leaves raising_ as it was.
  if (end.alert == Alert::kRaise) {
    // emplace replaces any earlier raise, so raising_ always holds the latest one.
    raising_.emplace(cycle, started);
    journal_.Write(end.at.local, CycleLine(end.at.local, cycle, "alert", "raised",
                                           {{"verdict", VerdictToken(end.verdict)}}));
  } else if (end.alert == Alert::kCleared) {
    raising_.reset();
    journal_.Write(end.at.local, CycleLine(end.at.local, cycle, "alert", "cleared",
                                           {{"failed_for_s", std::to_string(end.failed_for_s)}}));
  }
}

void JournalSink::DeliveryMet(const Delivery& delivery) {
  std::vector<std::pair<std::string, std::string>> details{{"event", delivery.event}};
  // Example: with raising_ holding (12, 09:03:07), a "raised" delivery for cycle 12 gets
  // cycle_started set to that time's text, while one for cycle 13 does not.
  if (delivery.event == "raised" && raising_ && raising_->first == delivery.cycle) {
    details.emplace_back("cycle_started", platform::TimeText(raising_->second));
  }
  details.insert(details.end(), delivery.details.begin(), delivery.details.end());
  // skipped is checked before ok, so a skipped delivery is written "skipped" whatever ok holds.
  journal_.Write(delivery.at.local,
                 CycleLine(delivery.at.local, delivery.cycle, "deliver " + delivery.channel,
                           delivery.skipped ? "skipped"
                           : delivery.ok    ? "ok"
                                            : "failed",
                           details));
}

void JournalSink::ScheduleResumed(const ClockReading& at, const ClockReading& first_cycle) {
  journal_.Write(at.local, CycleLine(at.local, 0, "schedule", "resumed",
                                     {{"first_cycle", platform::TimeText(first_cycle.local)}}));
}

void JournalSink::Problems(const ClockReading& at, const std::string& when,
                           const std::string& problems) {
  journal_.Write(at.local, CycleLine(at.local, 0, when, "problems", {{"why", problems}}));
}

std::string JournalSink::Trouble() const {
  return journal_.failing() ? u8"日志无法写入：" + folder_ : std::string();
}

}  // namespace journal
