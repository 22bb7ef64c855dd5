// A back end whose log-in is a session ending after a while without requests
// loses it during a long rest between rounds, and the tool learns it only at
// the next round. While the schedule runs, from a round's end until the next
// round starts, the keep-alive loads an address of the back end that only
// answers (its admin index, say) every so often, aside from the page shown,
// so the session sees a request; one that lands on the login page is the loss
// of the log-in, told at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cycle/cycle_record.h"
#include "cycle/cycle_sink.h"
#include "cycle/settings.h"
#include "platform/browser_box.h"
#include "platform/event_loop.h"

namespace cycle {

// A load aside as judged: its outcome as a load step's, logged-out when it
// landed on the login page (by address, redirect or password input, as a
// round's presses judge it).
StepRecord JudgeKeepAlive(const platform::AsideReport& report, const platform::Text& address,
                          const platform::Text& login_address);

// The keep-alive site.ini asks for, checked against the back end's login
// address and the rest between rounds (a round's end to the next start): its
// period, or why it stays off (UTF-8, for the start-up problems). Both empty
// is off without a word.
struct KeepAliveChoice {
  int32_t every_ms = 0;  // 0: off
  std::string problem;
};
KeepAliveChoice ChooseKeepAlive(const platform::Text& address, const platform::Text& every_minutes,
                                const platform::Text& login_address, int64_t rest_ms);

// The schedule's milliseconds from a round's end to the next round's start
// with these settings: the interval less a round (its collecting and its
// fixed waits); 0 or less when rounds run back to back or no interval is set.
int64_t RestBetweenRoundsMs(const Settings& settings);

class KeepAlive final : public RoundPartner {
 public:
  using Clock = std::function<ClockReading()>;
  using LoginAddress = std::function<platform::Text()>;
  // Each keep-alive as judged, when it is; its cycle number is the teller's.
  using Met = std::function<void(const StepRecord&)>;

  // `box` is borrowed; the period is in the schedule's milliseconds (the
  // loop's timers keep its time scale). An empty address or a period of 0 is
  // off.
  KeepAlive(platform::BrowserBox& box, platform::EventLoop& loop, Clock clock,
            platform::Text address, int32_t every_ms, LoginAddress login_address, Met met);

  // From the next round's end on.
  void Configure(platform::Text address, int32_t every_ms);

  void ScheduleChanged(bool running) override;
  // A keep-alive still loading then is dropped: the round says more.
  void RoundStarted() override;
  void RoundEnded(const CycleRecord& cycle, const CycleEnd& end) override;

 private:
  void Due();
  void Stop();

  platform::BrowserBox& box_;
  Clock clock_;
  platform::Text address_;
  int32_t every_ms_ = 0;
  LoginAddress login_address_;
  Met met_;
  std::unique_ptr<platform::Timer> timer_;
  bool running_ = false;
  // Counts the loads asked: an answer of one asked before a stop or a round
  // start is not told. Shared with the answers, which may outlive this.
  std::shared_ptr<int64_t> asked_ = std::make_shared<int64_t>(0);
};

}  // namespace cycle
