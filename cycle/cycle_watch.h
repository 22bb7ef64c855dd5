// What the operator is told of the cycles: every step into the journal, the
// latest cycles for the history page, the last good cycle, and an alert when
// cycles start failing and when they recover.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "cycle/cycle_recorder.h"
#include "cycle/journal.h"

namespace cycle {

// What the watch needs of the window.
class WatchView {
 public:
  virtual ~WatchView() = default;
  // Oldest first.
  virtual void ShowCycleHistory(const std::deque<CycleRecord>& cycles) = 0;
  virtual void ShowLastGoodCycle(const LocalTime& started) = 0;
  // Once when cycles start failing: the first failing cycle's verdict and start.
  virtual void RaiseCycleAlert(Verdict verdict, const LocalTime& since) = 0;
  // Once at the first ok cycle after an alert.
  virtual void ClearCycleAlert() = 0;
  // Once, at the journal's first failed write.
  virtual void ShowJournalUnwritable(const std::string& folder) = 0;
};

class CycleWatch : public CycleRecorder::Listener {
 public:
  static constexpr std::size_t kCyclesKept = 200;

  // The journal goes to `logs_folder`; `view` is borrowed.
  CycleWatch(std::string logs_folder, WatchView& view, JournalBounds bounds = {});

  void StepMet(const CycleRecord& cycle, const StepRecord& step, const ClockReading& at) override;
  void CycleEnded(const CycleRecord& cycle, const ClockReading& at) override;

  const std::deque<CycleRecord>& Cycles() const { return cycles_; }

 private:
  WatchView& view_;
  std::string logs_folder_;
  Journal journal_;
  bool told_unwritable_ = false;
  std::deque<CycleRecord> cycles_;
  AlertState alert_;
};

}  // namespace cycle
