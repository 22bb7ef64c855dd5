#include "cycle/schedule_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/files.h"

namespace cycle {
namespace {

constexpr char kOn[] = "schedule=on\n";
constexpr char kOff[] = "schedule=off\n";
// Far more than either line: anything larger is not this file.
constexpr uint64_t kMaxBytes = 64;

}  // namespace

SavedSchedule ReadSavedSchedule(const std::string& path) {
  const platform::FileBytes file = platform::ReadFileBytes(path, kMaxBytes);
  if (file.missing) return SavedSchedule::kNone;
  if (!file.read) return SavedSchedule::kUnreadable;
  if (file.bytes == kOn) return SavedSchedule::kOn;
  if (file.bytes == kOff) return SavedSchedule::kOff;
  return SavedSchedule::kUnreadable;
}

int32_t FirstCycleDueMs(std::optional<int64_t> latest_started, int64_t now,
                        int32_t interval_period_ms, double time_scale) {
  if (!latest_started || interval_period_ms <= 0) return 0;
  // Both times are whole seconds: the start may have come up to a second
  // after its second began, so that second is not counted as elapsed and
  // the first cycle is never early.
  const double elapsed_ms =
      std::max<double>(0, static_cast<double>(now - *latest_started - 1) * 1000 * time_scale);
  const double left = static_cast<double>(interval_period_ms) - elapsed_ms;
  return left <= 0 ? 0 : static_cast<int32_t>(std::ceil(left));
}

ScheduleStateSink::ScheduleStateSink(std::string path) : path_(std::move(path)) {}

void ScheduleStateSink::ScheduleChanged(bool running) {
  failing_ = !platform::WriteFileAtomically(path_, running ? kOn : kOff).saved;
}

std::string ScheduleStateSink::Trouble() const {
  return failing_ ? u8"挂机状态无法保存：" + path_ : std::string();
}

}  // namespace cycle
