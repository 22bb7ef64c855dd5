/*
 * Picks the folder a site lives in and lays out the fixed paths inside it. CurrentSiteFolderFacts
 * gathers the facts from the running process, ChooseSiteFolder applies the order of preference to
 * them without touching the system, and SitePathsIn names each file and folder under the chosen
 * one.
 */
#include "site/site_folder.h"

#include "platform/paths.h"

namespace site {
namespace {

// Where packages install programs: root may write there, but a site kept
// there would be left behind when the package goes.
bool IsSystemFolder(const std::string& folder) {
  // Matches "/usr" itself and anything beneath it. "/usrlocal" does not match, because it lacks
  // "/usr/".
  return folder == "/usr" || folder.rfind("/usr/", 0) == 0;
}

}  // namespace

std::string ChooseSiteFolder(const SiteFolderFacts& facts) {
  std::string folder;
  // The order is: --site, resolved against the working directory; then the executable's folder,
  // when it is writable and outside /usr; then the user data folder.
  if (facts.site_option) {
    folder = platform::AbsolutePath(*facts.site_option, facts.working_directory);
  } else if (!facts.executable_directory.empty() && facts.executable_directory_writable &&
             !IsSystemFolder(facts.executable_directory)) {
    folder = facts.executable_directory;
  } else {
    folder = facts.user_data_directory;
  }
  // An empty or relative result becomes an empty string, so callers only ever see an absolute path
  // or nothing.
  return !folder.empty() && folder.front() == '/' ? folder : std::string();
}

SiteFolderFacts CurrentSiteFolderFacts(const std::optional<std::string>& site_option) {
  SiteFolderFacts facts;
  facts.site_option = site_option;
  facts.working_directory = platform::CurrentDirectory();
  facts.executable_directory = platform::ExecutableDirectory();
  facts.executable_directory_writable = platform::IsWritableDirectory(facts.executable_directory);
  facts.user_data_directory = platform::UserDataDirectory(kApplicationName);
  return facts;
}

SitePaths SitePathsIn(const std::string& site_folder) {
  SitePaths paths;
  paths.folder = site_folder;
  paths.config_file = platform::JoinPath(site_folder, "config.ini");
  paths.browser_profile = platform::JoinPath(site_folder, "browser-profile");
  paths.site_settings = platform::JoinPath(site_folder, "site.ini");
  paths.logs = platform::JoinPath(site_folder, "logs");
  paths.lock_file = platform::JoinPath(site_folder, "quorvin-assistant.lock");
  paths.schedule_state = platform::JoinPath(site_folder, "schedule.state");
  paths.live = platform::JoinPath(site_folder, "live");
  return paths;
}

bool BrowserProfileFitsIn(const std::string& site_folder) {
  // Both the folder as given and its resolved form must be at most kLongestSiteFolder long.
  return site_folder.size() <= kLongestSiteFolder &&
         platform::ResolvedPath(site_folder).size() <= kLongestSiteFolder;
}

}  // namespace site
