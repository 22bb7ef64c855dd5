// Whether 挂机 is on is part of the site's state, kept in a small file of the
// site folder: a tool that ended while its schedule ran (a crash, a kill, the
// watchdog, a reboot, the close button) takes it up again at its next start,
// and only an operator's stop stays stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cycle/cycle_sink.h"

namespace cycle {

enum class SavedSchedule {
  kNone,        // no file: no schedule ever started in this folder
  kOn,          // the schedule ran when the tool last ended
  kOff,         // an operator stopped it
  kUnreadable,  // something else is there: taken as off, and named
};

// What the file at `path` says.
SavedSchedule ReadSavedSchedule(const std::string& path);

// The schedule's milliseconds until a resumed schedule's first cycle: what is
// left of the interval since the latest cycle started (`latest_started`, in
// epoch seconds), at once when that is past or unknown, never more than one
// interval (a clock set back), never before a whole interval (the second of
// each time is not counted). `time_scale` turns the real seconds elapsed into
// the schedule's. 0 means at once.
int32_t FirstCycleDueMs(std::optional<int64_t> latest_started, int64_t now,
                        int32_t interval_period_ms, double time_scale);

// Keeps the file in step with the schedule: on when it starts, off when an
// operator stops it. The program's end changes nothing. Each write replaces
// the file whole: a cut write leaves the old state, never a broken one.
class ScheduleStateSink final : public CycleSink {
 public:
  explicit ScheduleStateSink(std::string path);

  void ScheduleChanged(bool running) override;
  // "挂机状态无法保存：<file>" while the latest write failed.
  std::string Trouble() const override;

 private:
  std::string path_;
  bool failing_ = false;
};

}  // namespace cycle
