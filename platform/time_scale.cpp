#include "platform/time_scale.h"

#include <charconv>
#include <string_view>

namespace platform {

TimeScale ParseTimeScale(const char* value) {
  if (value == nullptr || *value == '\0') return {};
  const std::string_view text(value);
  // Digits with at most one point between digits: no sign, blank, exponent or
  // "inf" slips through as a number.
  constexpr auto kNone = std::string_view::npos;
  const std::size_t point = text.find('.');
  const bool well_formed = text.size() <= 32 && text.find_first_not_of("0123456789.") == kNone &&
                           point != 0 && point + 1 != text.size() &&
                           (point == kNone || text.find('.', point + 1) == kNone);
  double factor = 0;
  if (well_formed) std::from_chars(text.data(), text.data() + text.size(), factor);
  if (well_formed && factor >= 1 && factor <= kMaxTimeScale) return {factor, {}};
  // A value of any length is named by its start only.
  std::string shown(text.substr(0, 40));
  if (shown.size() < text.size()) shown += "...";
  return {1, std::string(kTimeScaleVariable) + "=" + shown + u8" 无效（应为 1 到 " +
                 std::to_string(static_cast<int>(kMaxTimeScale)) + u8" 之间的数），时间不缩放"};
}

}  // namespace platform
