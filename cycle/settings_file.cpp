#include "cycle/settings_file.h"

#include "platform/paths.h"

namespace cycle {

std::string SettingsFilePath() {
  return platform::JoinPath(platform::ExecutableDirectory(), "config.ini");
}

Settings LoadSettings(const std::string& path) {
  platform::LineReader reader(path);
  Settings settings;
  for (Text* member : {&settings.login_url, &settings.collect_url, &settings.channel_html_url,
                       &settings.home_html_url, &settings.round_minutes,
                       &settings.interval_minutes}) {
    *member = reader.ReadLine();
  }
  return settings;
}

Text FormatSettings(const Settings& settings) {
  const Text separator = "\r\n";
  return settings.login_url + separator + settings.collect_url + separator +
         settings.channel_html_url + separator + settings.home_html_url + separator +
         settings.round_minutes + separator + settings.interval_minutes;
}

SaveOutcome WriteSettingsFile(const std::string& path, const Settings& settings,
                              const std::function<void()>& before_rename) {
  return platform::WriteFileAtomically(path, FormatSettings(settings), before_rename);
}

}  // namespace cycle
