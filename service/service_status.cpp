#include "service/service_status.h"

#include <algorithm>

#include "service/service_lines.h"

namespace service {

ServiceStatus::ServiceStatus(platform::ServiceManager& manager, NextCycleDue next_cycle_due)
    : manager_(manager), next_cycle_due_(std::move(next_cycle_due)) {
  manager_.Status(service::ScheduleStatus(service::Schedule::kNotStarted));
  const int64_t interval_us = manager_.WatchdogIntervalUs();
  if (interval_us <= 0) return;
  // A Qt timer, not one of the schedule's: the watchdog guards the process in
  // real time, whatever the time scale. Held back like every timer while a
  // call into the page waits, so the longest such wait bounds WatchdogSec.
  watchdog_.setInterval(static_cast<int>(std::clamp<int64_t>(interval_us / 2000, 1, 1 << 30)));
  QObject::connect(&watchdog_, &QTimer::timeout, [this] { manager_.WatchdogPing(); });
  watchdog_.start();
}

ServiceStatus::~ServiceStatus() { manager_.Stopping(); }

void ServiceStatus::ReadyOnceLoopRuns() {
  QTimer::singleShot(0, &watchdog_, [this] {
    manager_.Ready();
    if (manager_.WatchdogIntervalUs() > 0) manager_.WatchdogPing();
  });
}

void ServiceStatus::StepMet(const cycle::CycleRecord& cycle, const cycle::StepRecord&) {
  // A leftover step of a cycle that has ended is told under its own, older number.
  if (cycle.number <= latest_cycle_ || cycle.verdict) return;
  latest_cycle_ = cycle.number;
  manager_.Status(service::CycleRunningStatus(cycle.number, cycle.started.local));
}

void ServiceStatus::CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) {
  // A newer cycle already under way keeps its own status.
  if (cycle.number < latest_cycle_) return;
  manager_.Status(service::CycleEndedStatus(cycle.number, end.verdict, end.at.local,
                                            NextDue(end.at.local), running_));
}

std::optional<cycle::LocalTime> ServiceStatus::NextDue(const cycle::LocalTime& now) const {
  const std::optional<int32_t> due_ms = next_cycle_due_();
  if (!due_ms) return std::nullopt;
  return platform::LocalTimeAfter(now, (*due_ms + 999) / 1000);
}

void ServiceStatus::KeepAliveMet(const cycle::KeepAliveRecord& keepalive,
                                 const cycle::CycleEnd& change) {
  if (change.alert == cycle::Alert::kNone) return;
  manager_.Status(service::KeepAliveStatus(keepalive, change, NextDue(change.at.local), running_));
}

void ServiceStatus::ScheduleChanged(bool running) {
  running_ = running;
  manager_.Status(
      service::ScheduleStatus(running ? service::Schedule::kStarted : service::Schedule::kStopped));
}

void ServiceStatus::ScheduleResumed(const cycle::ClockReading& at,
                                    const cycle::ClockReading& first_cycle) {
  manager_.Status(service::ScheduleResumedStatus(at.local, first_cycle.local));
}

}  // namespace service
