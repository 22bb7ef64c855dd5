// The unattended cycle: load the collection page and press "开始采集", count
// down the set minutes, press "停止采集", press the channel generation page's
// second then first button, load the home page generation address, and start
// again at every interval. Handlers are not guarded against nesting: while one
// waits, ticks and clicks run inside the wait; only a stop (or the program's
// end) makes a waiting handler give up its remaining steps. The interval never
// starts a cycle inside a running one: its firing waits for that cycle's home
// page, so an interval shorter than a cycle runs cycles back to back. No press
// is ever made on a page taken for the login page.
#pragma once

#include <cstdint>

#include "cycle/cycle_observer.h"
#include "cycle/cycle_view.h"
#include "cycle/settings.h"
#include "platform/browser_box.h"
#include "platform/event_loop.h"
#include "platform/window_tree.h"

namespace pageauto {
class PageAutomation;
}

namespace cycle {

class CollectionCycle final {
 public:
  struct Timers {
    platform::Timer& countdown;  // 时钟1
    platform::Timer& interval;   // 时钟2
  };

  // Everything is borrowed; `settings` is read afresh at each use. The
  // observer hears every step and never changes one.
  CollectionCycle(platform::EventLoop& loop, platform::BrowserBox& browser,
                  platform::WindowTree& windows, CycleView& view, const Settings& settings,
                  Timers timers, CycleObserver& observer = NoCycleObserver());

  // The waits every cycle makes, whatever its minutes: each load's, and each
  // generation press's.
  static constexpr int32_t kPageLoadWaitMs = 5000;
  static constexpr int32_t kGenerationWaitMs = 20000;
  static constexpr int32_t kFixedWaitsMs = 2 * kPageLoadWaitMs + 2 * kGenerationWaitMs;

  // 开始挂机: a new cycle at once, cutting short one that runs.
  void StartCollecting();
  // The schedule that ran when the program last ended, taken up at its start:
  // the first cycle after `first_due_ms` (at once for 0), as if 开始挂机 were
  // pressed then. 开始挂机, 停止挂机 or 修改配置 meanwhile take its place.
  void ResumeSchedule(int32_t first_due_ms);
  // Every firing of the interval timer: a new cycle, or, while one runs, one
  // held until it has loaded its home page. One is held at most.
  void IntervalFired();
  // Every firing of the countdown timer; generates once the count has run out.
  void CountdownTick();
  // 停止挂机: ends the schedule until the next 开始挂机.
  void StopCycle();
  // The program is closing: the cycle that runs ends where it is.
  void ProgramEnding();
  // 修改配置; answered 是, it stops as 停止挂机 does and shows the settings.
  void EditSettings();

  int32_t RemainingSeconds() const { return remaining_seconds_; }

  // Minutes as typed to the period of the interval timer; 0 stops it.
  static int32_t IntervalPeriodMs(const platform::Text& interval_minutes);
  // Minutes as typed to the seconds of one collecting phase.
  static int32_t CollectingSeconds(const platform::Text& round_minutes);

 private:
  void StopAndGenerate();
  // Once the running cycle has asked for its home page: starts the cycle held
  // meanwhile, after the wait every load gets.
  void StartHeldCycle(uint64_t stops_at_start);
  // Presses the button unless the attached page is the login page: a press
  // there would submit the empty login form.
  void PressUnlessLoginPage(int64_t cycle, pageauto::PageAutomation& automation,
                            const platform::Text& text, int32_t kind);
  void Load(int64_t cycle, StepKind step, const platform::Text& address);
  // True when the program is ending or a stop came since the handler began at
  // `stops_at_start`: the handler stops where it is.
  bool Abandoned(uint64_t stops_at_start) const {
    return loop_.QuitRequested() || stops_ != stops_at_start;
  }

  platform::EventLoop& loop_;
  platform::BrowserBox& browser_;
  platform::WindowTree& windows_;
  CycleView& view_;
  const Settings& settings_;
  Timers timers_;
  CycleObserver* observer_;  // never null
  int32_t remaining_seconds_ = 0;
  int64_t cycles_ = 0;  // cycles started; the latest is the one that runs
  // From a cycle's start until it has asked for its home page (and, with a
  // firing held, until the held one starts).
  bool running_ = false;
  bool held_ = false;          // an interval firing waits for the running cycle
  bool resuming_ = false;      // the interval timer counts to a resumed first cycle
  bool told_dropped_ = false;  // this cycle has told of a dropped firing
  // Counts the stops, so that a handler waiting when one came can tell; a
  // start does not count, so nested starts leave the outer handler going.
  uint64_t stops_ = 0;
};

}  // namespace cycle
