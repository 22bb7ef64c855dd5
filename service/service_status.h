// The service manager's view of the tool: ready once the window is up, a
// status line kept current with the cycles and the schedule, and the
// watchdog's pings from the event loop, so that a loop stuck in one handler
// stops them and the manager restarts the tool. A sink of the cycles.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QTimer>

#include "cycle/cycle_sink.h"
#include "platform/service_manager.h"

namespace service {

class ServiceStatus final : public cycle::CycleSink {
 public:
  // Milliseconds of the schedule until the interval timer fires next; none
  // while it is not set.
  using NextCycleDue = std::function<std::optional<int32_t>()>;

  // `manager` is borrowed. Pings at half the watchdog's interval from here on,
  // when the manager watches one.
  ServiceStatus(platform::ServiceManager& manager, NextCycleDue next_cycle_due);
  // Tells the manager the tool is winding down.
  ~ServiceStatus() override;

  // From the event loop's first turn on: the window is up, the settings read.
  void ReadyOnceLoopRuns();

  void StepMet(const cycle::CycleRecord& cycle, const cycle::StepRecord& step) override;
  void CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) override;
  // Only one that raised or cleared the alert: the round's status holds else.
  void KeepAliveMet(const cycle::KeepAliveRecord& keepalive,
                    const cycle::CycleEnd& change) override;
  void ScheduleChanged(bool running) override;
  void ScheduleResumed(const cycle::ClockReading& at,
                       const cycle::ClockReading& first_cycle) override;

 private:
  std::optional<cycle::LocalTime> NextDue(const cycle::LocalTime& now) const;
  platform::ServiceManager& manager_;
  NextCycleDue next_cycle_due_;
  QTimer watchdog_;
  bool running_ = false;
  int64_t latest_cycle_ = 0;  // the latest cycle whose step was told
};

}  // namespace service
