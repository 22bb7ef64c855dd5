// What the collection cycle tells of its steps as it takes them. It only
// listens: nothing an observer does changes what the cycle does or when. The
// base does nothing, and is what a cycle hears by default.
//
// Cycles are numbered from 1 as they start; each step carries the number of the
// cycle that took it. A cycle cut short by a newer one may still finish a step
// it was waiting on: that step is the older cycle's.
#pragma once

#include <cstdint>
#include <optional>

#include "cycle/cycle_record.h"
#include "pageauto/page_automation.h"
#include "platform/text.h"

namespace cycle {

class CycleObserver {
 public:
  virtual ~CycleObserver() = default;

  // Cycle `cycle` begins (开始挂机 or the interval), cutting short one that runs.
  virtual void CycleStarted(int64_t /*cycle*/) {}
  // A load of kind `kind` was asked for, before the browser was told.
  // Addresses are in the code page, as the captions pressed are.
  virtual void LoadAsked(int64_t /*cycle*/, StepKind /*kind*/, const platform::Text& /*address*/) {}
  // A press (`kind`, of `pressed`: a caption or a position) found the page to
  // be the login page and was not made.
  virtual void PressSkipped(int64_t /*cycle*/, StepKind /*kind*/,
                            const platform::Text& /*pressed*/) {}
  // A press is about to be tried: what the page asks for from now on is its.
  virtual void PressAbout(int64_t /*cycle*/) {}
  // A press was made (`chosen`) or found nothing (none).
  virtual void Pressed(int64_t /*cycle*/, StepKind /*kind*/, const platform::Text& /*pressed*/,
                       const std::optional<pageauto::PressChoice>& /*chosen*/) {}
  // The interval fell due while `cycle` ran: the next cycle waits for it to end
  // (held), or, one already waiting, this firing is dropped.
  virtual void IntervalHeld(int64_t /*cycle*/) {}
  virtual void IntervalDropped(int64_t /*cycle*/) {}
  // The cycle's last load has been asked for, and the browser told: the cycle
  // ends when that load ends.
  virtual void CycleDone(int64_t /*cycle*/) {}
  // The schedule is stopping; the login page's load follows, then CycleDone.
  virtual void Stopping() {}
  // The program is closing: whatever runs ends here.
  virtual void ProgramEnding() {}
};

// The observer that does nothing, for a cycle nobody watches.
inline CycleObserver& NoCycleObserver() {
  static CycleObserver nobody;
  return nobody;
}

}  // namespace cycle
