// The unattended cycle: load the collection page and press "开始采集", count
// down the set minutes, press "停止采集", press the channel generation page's
// second then first button, load the home page generation address, and start
// again at every interval. Handlers are not guarded against nesting: while one
// waits, ticks, interval firings and clicks run inside the wait; only a stop
// (or the program's end) makes a waiting handler give up its remaining steps.
// No press is ever made on a page taken for the login page.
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

  // From the next step on, `observer` (borrowed) hears the steps.
  void SetObserver(CycleObserver& observer) { observer_ = &observer; }

  // 开始挂机, and every firing of the interval timer.
  void StartCollecting();
  // Every firing of the countdown timer; generates once the count has run out.
  void CountdownTick();
  // 停止挂机: ends the schedule until the next 开始挂机.
  void StopCycle();
  // 修改配置; answered 是, it stops as 停止挂机 does and shows the settings.
  void EditSettings();

  int32_t RemainingSeconds() const { return remaining_seconds_; }

  // Minutes as typed to the period of the interval timer; 0 stops it.
  static int32_t IntervalPeriodMs(const platform::Text& interval_minutes);
  // Minutes as typed to the seconds of one collecting phase.
  static int32_t CollectingSeconds(const platform::Text& round_minutes);

 private:
  void StopAndGenerate();
  // Presses the button unless the attached page is the login page: a press
  // there would submit the empty login form.
  void PressUnlessLoginPage(pageauto::PageAutomation& automation, const platform::Text& text,
                            int32_t kind);
  // Starts loading `address` and tells the observer.
  void Load(const char* step, const platform::Text& address);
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
  // Counts the stops, so that a handler waiting when one came can tell; a
  // start does not count, so nested starts leave the outer handler going.
  uint64_t stops_ = 0;
};

}  // namespace cycle
