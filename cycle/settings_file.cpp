#include "cycle/settings_file.h"

namespace cycle {

SettingsFileContent ReadSettingsFile(const std::string& path) {
  platform::LineReader reader(path, kMaxSettingsFileBytes);
  SettingsFileContent content;
  for (const SettingField& field : kSettingFields) {
    content.settings.*field.member = reader.ReadLine();
  }
  if (reader.too_large()) content = {Settings{}, true};
  return content;
}

Settings LoadSettings(const std::string& path) { return ReadSettingsFile(path).settings; }

Text FormatSettings(const Settings& settings) {
  Text bytes;
  for (const SettingField& field : kSettingFields) {
    if (&field != &kSettingFields.front()) bytes += "\r\n";
    bytes += settings.*field.member;
  }
  return bytes;
}

SaveOutcome WriteSettingsFile(const std::string& path, const Settings& settings,
                              const std::function<void()>& before_rename) {
  return platform::WriteFileAtomically(path, FormatSettings(settings), before_rename);
}

}  // namespace cycle
