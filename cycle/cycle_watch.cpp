#include "cycle/cycle_watch.h"

#include <utility>

namespace cycle {

CycleWatch::CycleWatch(std::string logs_folder, WatchView& view, JournalBounds bounds)
    : view_(view),
      logs_folder_(logs_folder),
      journal_(std::move(logs_folder),
               [this](bool failing) {
                 if (!failing || told_unwritable_) return;
                 told_unwritable_ = true;
                 view_.ShowJournalUnwritable(logs_folder_);
               },
               bounds) {}

void CycleWatch::StepMet(const CycleRecord& cycle, const StepRecord& step,
                         const ClockReading& at) {
  journal_.Write(at.local, JournalLine(at.local, cycle.number, step));
}

void CycleWatch::CycleEnded(const CycleRecord& cycle, const ClockReading& at) {
  const Verdict verdict = cycle.verdict.value_or(VerdictOf(cycle.steps));
  std::vector<std::pair<std::string, std::string>> details;
  if (cycle.stopped) details.emplace_back("stopped", "yes");
  journal_.Write(at.local, CycleLine(at.local, cycle.number, "end", VerdictToken(verdict), details));

  cycles_.push_back(cycle);
  if (cycles_.size() > kCyclesKept) cycles_.pop_front();
  view_.ShowCycleHistory(cycles_);

  // A cycle stopped by the operator says nothing of the back end.
  if (cycle.stopped) return;
  if (verdict == Verdict::kOk) view_.ShowLastGoodCycle(cycle.started.local);
  const AlertDecision decision = NextAlert(alert_, verdict, cycle.started.epoch_seconds);
  alert_ = decision.next;
  if (decision.alert == Alert::kRaise) {
    journal_.Write(at.local, CycleLine(at.local, cycle.number, "alert", "raised",
                                       {{"verdict", VerdictToken(verdict)}}));
    view_.RaiseCycleAlert(verdict, cycle.started.local);
  } else if (decision.alert == Alert::kCleared) {
    journal_.Write(at.local, CycleLine(at.local, cycle.number, "alert", "cleared",
                                       {{"failed_for_s", std::to_string(decision.failed_for)}}));
    view_.ClearCycleAlert();
  }
}

}  // namespace cycle
