// A site is a folder: its config.ini, its browser profile and its journal all
// live there, so copies in different folders share nothing and a folder moved
// or backed up keeps its settings and its log-in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace site {

constexpr char kApplicationName[] = "quorvin-assistant";

// What decides which folder a start runs.
struct SiteFolderFacts {
  std::optional<std::string> site_option;  // --site DIR, as given
  std::string working_directory;
  std::string executable_directory;  // empty when unknown
  bool executable_directory_writable = false;
  std::string user_data_directory;  // empty when unknown
};

// --site DIR, relative to the working directory; else the folder beside the
// executable, as a portable copy has always kept its config.ini; else, when that
// folder is not writable or lies under /usr (an installed package, even for
// root), the user's data folder. Empty
// when the rule names no absolute folder.
std::string ChooseSiteFolder(const SiteFolderFacts& facts);

// The facts of this process.
SiteFolderFacts CurrentSiteFolderFacts(const std::optional<std::string>& site_option);

// A site's folder and what the tool keeps in it, each named here alone.
struct SitePaths {
  std::string folder;
  std::string config_file;      // config.ini: the six settings
  std::string site_settings;    // site.ini: where alerts go, where metrics are served
  std::string browser_profile;  // cookies, cache and local storage: the log-in
  std::string logs;             // the journal
  std::string lock_file;        // one running tool per folder
  std::string schedule_state;   // whether 挂机 is on, for the next start
  std::string live;             // the live view's secret, key, socket and address
};

SitePaths SitePathsIn(const std::string& site_folder);

// The longest site folder path, in bytes, whose browser profile keeps the
// log-in. Chromium keeps cookies in an SQLite database in the profile, and
// SQLite opens no file whose path, links resolved, is longer than 512 bytes:
// from a site folder of 481 bytes on, browser-profile/Cookies-journal is out
// of reach and no log-in is ever kept (measured). The rest is room for
// Chromium's longer database names.
constexpr std::size_t kLongestSiteFolder = 432;

// True when `site_folder` is no longer than kLongestSiteFolder, as given and
// with its links resolved (when it can be).
bool BrowserProfileFitsIn(const std::string& site_folder);

}  // namespace site
