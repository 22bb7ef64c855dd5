// Between rounds the back-end page has nothing to do, yet its renderer holds
// a quarter of a site's memory. Once a cycle has ended with the next round far
// enough off, the browser box is asked to let its page sleep (the renderer
// ends) until the next round's first load wakes it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "cycle/cycle_sink.h"
#include "platform/browser_box.h"

namespace cycle {

class PageSleep final : public CycleSink {
 public:
  // The schedule's milliseconds to the next round; none while no round is
  // scheduled.
  using RestMs = std::function<std::optional<int64_t>()>;

  // `box` is borrowed.
  PageSleep(platform::BrowserBox& box, RestMs rest_ms) : box_(box), rest_ms_(std::move(rest_ms)) {}

  // The page sleeps only for a rest of at least kShortestRestMs (waking
  // starts a new renderer: worth it for a rest of many seconds, not a few),
  // and only once nothing has happened to it for kQuietMs of real time after
  // the cycle's end: a round held back starts at once, and its load keeps the
  // page awake.
  static constexpr int64_t kShortestRestMs = 30000;
  static constexpr int32_t kQuietMs = 2000;

  void ScheduleChanged(bool running) override { running_ = running; }
  void CycleEnded(const CycleRecord& cycle, const CycleEnd& end) override;

 private:
  platform::BrowserBox& box_;
  RestMs rest_ms_;
  bool running_ = false;
};

}  // namespace cycle
