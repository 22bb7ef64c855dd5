#include "platform/time_scale.h"

#include <algorithm>
#include <cstring>

namespace platform {

TimeScale ParseTimeScale(const char* value) {
  if (value == nullptr || *value == '\0') return {};
  // Digits with at most one point between digits: no sign, blank, exponent or
  // "inf" slips through as a number.
  double whole = 0;
  double fraction = 0;
  double unit = 1;
  bool point = false;
  bool digits_before = false;
  bool digits_after = false;
  bool well_formed = std::strlen(value) <= 32;
  for (const char* c = value; well_formed && *c != '\0'; ++c) {
    if (*c == '.' && !point && digits_before) {
      point = true;
    } else if (*c >= '0' && *c <= '9') {
      if (point) {
        unit /= 10;
        fraction += (*c - '0') * unit;
        digits_after = true;
      } else {
        whole = whole * 10 + (*c - '0');
        digits_before = true;
      }
    } else {
      well_formed = false;
    }
  }
  well_formed = well_formed && digits_before && (!point || digits_after);
  const double factor = whole + fraction;
  if (well_formed && factor >= 1 && factor <= kMaxTimeScale) return {factor, {}};
  // A value of any length is named by its start only.
  std::string shown(value, std::min<std::size_t>(std::strlen(value), 40));
  if (shown.size() < std::strlen(value)) shown += "...";
  return {1, std::string(kTimeScaleVariable) + "=" + shown + u8" 无效（应为 1 到 " +
                 std::to_string(static_cast<int>(kMaxTimeScale)) + u8" 之间的数），时间不缩放"};
}

}  // namespace platform
