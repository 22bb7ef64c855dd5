// config.ini: the six settings as six lines joined by CR LF, no line end after
// the sixth, no BOM, no keys; bytes in the system code page. Files written by
// earlier versions of the tool load unchanged and ours load there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cycle/settings.h"
#include "platform/files.h"

namespace cycle {

using platform::SaveOutcome;

// Six short lines never come near this; a larger file is something else in
// config.ini's place, and reading it whole could hold up the start for long.
inline constexpr uint64_t kMaxSettingsFileBytes = 1024 * 1024;

struct SettingsFileContent {
  Settings settings;
  bool too_large = false;  // over kMaxSettingsFileBytes, so read as no settings
};

// Six lines in the order of the file; missing lines read as empty texts. A
// file over kMaxSettingsFileBytes reads as six empty texts and is left as it is.
SettingsFileContent ReadSettingsFile(const std::string& path);
Settings LoadSettings(const std::string& path);

Text FormatSettings(const Settings& settings);

// Replaces the file whole, so a failure never leaves it cut; a read-only file
// is left as it is (platform::WriteFileAtomically).
SaveOutcome WriteSettingsFile(const std::string& path, const Settings& settings,
                              const std::function<void()>& before_rename = {});

}  // namespace cycle
