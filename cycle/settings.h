// The six settings the cycle runs on, as the operator typed them.
#pragma once

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace cycle {

using platform::Text;

struct Settings {
  Text login_url;
  Text collect_url;
  Text channel_html_url;
  Text home_html_url;
  Text round_minutes;
  Text interval_minutes;

  bool AnyEmpty() const;
  bool operator==(const Settings& other) const;
};

enum class SettingKind { kAddress, kMinutes };

struct SettingField {
  Text Settings::*member;
  const char16_t* box;  // the name of its edit box on the settings page
  SettingKind kind;
};

// The six, in the order of config.ini: loading, saving, filling the boxes and
// reading them back all go by this table.
inline constexpr std::array<SettingField, 6> kSettingFields = {{
    {&Settings::login_url, u"后台登录地址", SettingKind::kAddress},
    {&Settings::collect_url, u"频道采集地址", SettingKind::kAddress},
    {&Settings::channel_html_url, u"频道生成地址", SettingKind::kAddress},
    {&Settings::home_html_url, u"生成首页地址", SettingKind::kAddress},
    {&Settings::round_minutes, u"每次采集时间", SettingKind::kMinutes},
    {&Settings::interval_minutes, u"采集间隔时间", SettingKind::kMinutes},
}};

inline bool Settings::AnyEmpty() const {
  return std::any_of(kSettingFields.begin(), kSettingFields.end(),
                     [this](const SettingField& field) { return (this->*field.member).empty(); });
}

inline bool Settings::operator==(const Settings& other) const {
  return std::all_of(kSettingFields.begin(), kSettingFields.end(), [&](const SettingField& field) {
    return this->*field.member == other.*field.member;
  });
}

}  // namespace cycle
