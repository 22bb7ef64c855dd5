// Between rounds the back-end page has nothing to do, yet its renderer holds
// a quarter of a site's memory. Once a cycle has ended with the next round far
// enough off, the browser box is asked to let its page sleep (the renderer
// ends), and to start the renderer again shortly before the next round, so
// that the round's first load goes out on time. The page never sleeps on the
// login page while the back end wants a log-in: the operator needs it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "cycle/cycle_sink.h"
#include "platform/browser_box.h"
#include "platform/event_loop.h"

namespace cycle {

class PageSleep final : public RoundPartner {
 public:
  // The schedule's milliseconds to the next round; none while no round is
  // scheduled.
  using RestMs = std::function<std::optional<int64_t>()>;
  // What the page loads when the operator wakes it by hand: the login page,
  // as at start.
  using WakeAddress = std::function<platform::Text()>;

  // `box` is borrowed; the wake-up's timer comes from `loop`.
  PageSleep(platform::BrowserBox& box, platform::EventLoop& loop, RestMs rest_ms,
            WakeAddress wake_address);

  // The page sleeps only for a rest of at least kShortestRestMs (waking
  // starts a new renderer: worth it for a rest of many seconds, not a few),
  // and only once nothing has happened to it for kQuietMs of real time after
  // the cycle's end: a round held back starts at once, and its load keeps the
  // page awake.
  static constexpr int64_t kShortestRestMs = 30000;
  static constexpr int32_t kQuietMs = 2000;
  // The renderer is started again this long (the schedule's time) before the
  // next round: a new renderer and its blank page took up to 0.7 s on a slow
  // machine, and the round's load would otherwise wait for them.
  static constexpr int32_t kWakeLeadMs = 10000;

  // An alert raised by a lost log-in keeps the page awake, even across a
  // restart, until it clears.
  void Restored(const JournalHistory& history) override;
  void ScheduleChanged(bool running) override;
  void RoundEnded(const CycleRecord& cycle, const CycleEnd& end) override;
  // Only follows the alert: a keep-alive neither wakes the page nor lets it sleep.
  void KeepAliveMet(const KeepAliveRecord& keepalive, const CycleEnd& alert_change) override;

 private:
  void FollowAlert(const CycleEnd& change);

  platform::BrowserBox& box_;
  RestMs rest_ms_;
  WakeAddress wake_address_;
  std::unique_ptr<platform::Timer> wake_timer_;
  bool running_ = false;
  bool logged_out_alert_ = false;  // the alert is on, raised by logged-out
};

}  // namespace cycle
