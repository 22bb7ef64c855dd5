/*
 * Reports the health of one or more site folders for a status command. StatusOf reads a folder's
 * lock state, its journal history and, for a running tool only, the live view's address, and from
 * them picks a Health and a reason. PrintStatus gathers the folders (the --all list, the folders
 * named, or the default), judges them all against one clock reading, and prints journal problems
 * to stderr and a table or JSON to stdout. It returns the worst health as the exit code.
 */
#include "site/site_status.h"

#include <algorithm>
#include <cstdio>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "cycle/verdict.h"
#include "journal/journal_line.h"
#include "journal/journal_reader.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/paths.h"
#include "site/command_line.h"
#include "site/live_view.h"
#include "site/site_folder.h"

namespace site {
namespace {

// By Health, whose values are the exit codes 0 to 3.
constexpr const char* kHealthTokens[] = {"ok", "warning", "critical", "unknown"};
// Indexed by Health value. Unknown (3) ranks 2 and critical (2) ranks 3, so one failing site
// outweighs one whose folder could not be read.
constexpr int kHealthRank[] = {0, 1, 3, 2};  // critical before unknown before warning

const char* HealthToken(Health health) { return kHealthTokens[static_cast<int>(health)]; }
int Rank(Health health) { return kHealthRank[static_cast<int>(health)]; }

std::string Shown(const cycle::ClockReading& at) { return platform::ShownText(at.local); }

// Pads `text` with blanks to `width` columns, a CJK character counting two.
std::string Padded(const std::string& text, int width) {
  int columns = 0;
  for (const QChar c : QString::fromStdString(text)) {
    // Any UTF-16 unit from U+1100 up counts as two columns. For example, 站点 is 4 columns, so
    // Padded(u8"站点", 16) adds 12 blanks.
    columns += c.unicode() >= 0x1100 ? 2 : 1;
  }
  // At least one blank is always added, even when the text is wider than `width`, so neighbouring
  // columns never run together.
  return text + std::string(std::max(1, width - columns), ' ');
}

}  // namespace

SiteStatus StatusOf(const std::string& folder) { return StatusOf(folder, platform::ReadClock()); }

SiteStatus StatusOf(const std::string& folder, const cycle::ClockReading& now) {
  SiteStatus status;
  status.folder = folder;
  status.name = platform::NameOf(folder);
  const SitePaths paths = SitePathsIn(folder);
  status.lock = platform::LockStateOf(folder);
  const cycle::JournalHistory history = journal::ReadJournalHistory(paths.logs, 1, now);
  status.journal_problems = journal::JournalReadProblems(history);
  // An unknown lock state or any unread journal file makes the site unknown, whatever the alert
  // state says.
  const bool readable = status.lock != platform::FolderLockState::kUnknown && history.readable &&
                        history.unreadable_files.empty();
  if (!history.cycles.empty()) {
    status.latest = history.cycles.back().verdict;
    status.latest_started = history.cycles.back().started;
  }
  status.last_good_started = history.last_good_started;
  status.alert_active = history.alert_active();
  // Only a running tool's: a killed one leaves its file behind.
  const LiveAddress live = status.lock == platform::FolderLockState::kHeld
                               ? ReadLiveAddress(LiveAddressFile(paths))
                               : LiveAddress();
  // The web viewer's page when a web address was recorded, otherwise the socket.
  status.live_view = live.web.empty() ? live.socket : LiveViewPage(live.web);

  // The order decides overlaps. An unreadable site is unknown even if an alert shows. An alert on
  // a stopped tool is critical, not merely "not running".
  if (!readable) {
    // A journal file that cannot be read may hold the latest cycles.
    status.health = Health::kUnknown;
    status.why = history.unreadable_files.empty() ? u8"站点文件夹无法读取" : u8"日志文件无法读取";
  } else if (status.alert_active) {
    status.health = Health::kCritical;
    status.why = u8"提醒中：采集失败";
  } else if (status.lock != platform::FolderLockState::kHeld) {
    status.health = Health::kWarning;
    status.why = u8"程序未在运行";
  } else if (!status.latest) {
    status.health = Health::kWarning;
    status.why = u8"尚无采集";
  } else {
    status.health = Health::kOk;
    status.why = u8"正常";
  }
  return status;
}

// Folder names are sorted, then joined to `sites_folder`. The default folder goes last unless it
// is already listed.
std::vector<std::string> AllSiteFolders(const std::string& sites_folder,
                                        const std::string& default_folder) {
  std::vector<std::string> names = platform::ListFolders(sites_folder);
  std::sort(names.begin(), names.end());
  std::vector<std::string> folders;
  for (const std::string& name : names) folders.push_back(platform::JoinPath(sites_folder, name));
  // The default is compared both as given and with links resolved, so a default reached through a
  // link into `sites_folder` is not listed twice. The emptiness check keeps two paths that failed
  // to resolve from matching as equal empties.
  const std::string resolved_default = platform::ResolvedPath(default_folder);
  const bool listed = std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
    return folder == default_folder ||
           (!resolved_default.empty() && platform::ResolvedPath(folder) == resolved_default);
  });
  // An empty default, when no folder could be chosen, is left out.
  if (!default_folder.empty() && !listed) folders.push_back(default_folder);
  return folders;
}

Health OverallHealth(const std::vector<SiteStatus>& sites) {
  Health worst = Health::kOk;
  for (const SiteStatus& site : sites) {
    if (Rank(site.health) > Rank(worst)) worst = site.health;
  }
  return worst;
}

std::string StatusTable(const std::vector<SiteStatus>& sites) {
  // The header uses the same widths as the rows, so the columns line up.
  std::string table = Padded(u8"站点", 16) + Padded(u8"运行", 6) + Padded(u8"最近一轮", 36) +
                      Padded(u8"最近成功", 21) + Padded(u8"提醒", 6) + Padded(u8"状态", 10) +
                      Padded(u8"远程视图", 36) + u8"文件夹\n";
  for (const SiteStatus& site : sites) {
    // "?" is shown when the lock state is unknown.
    const char* running = site.lock == platform::FolderLockState::kHeld   ? u8"是"
                          : site.lock == platform::FolderLockState::kFree ? u8"否"
                                                                          : "?";
    const std::string latest = site.latest ? std::string(cycle::VerdictToken(*site.latest)) + " " +
                                                 Shown(site.latest_started)
                                           : std::string("-");
    table += Padded(journal::EscapedField(site.name), 16) + Padded(running, 6) +
             Padded(latest, 36) +
             Padded(site.last_good_started ? Shown(*site.last_good_started) : "-", 21) +
             Padded(site.alert_active ? u8"是" : u8"否", 6) + Padded(HealthToken(site.health), 10) +
             Padded(site.live_view.empty() ? "-" : journal::EscapedField(site.live_view), 36) +
             journal::EscapedField(site.folder) + "\n";
  }
  return table;
}

std::string StatusJson(const std::vector<SiteStatus>& sites) {
  // Empty text becomes JSON null, so a reader sees null rather than "" for a missing verdict, time
  // or view.
  const auto text_or_null = [](const std::string& text) {
    return text.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(text));
  };
  QJsonArray list;
  for (const SiteStatus& site : sites) {
    list.append(QJsonObject{
        {"site", QString::fromStdString(site.name)},
        {"folder", QString::fromStdString(site.folder)},
        {"running", site.lock == platform::FolderLockState::kHeld},
        {"alert_active", site.alert_active},
        {"status", HealthToken(site.health)},
        {"reason", QString::fromStdString(site.why)},
        {"live_view", text_or_null(site.live_view)},
        {"latest_verdict", text_or_null(site.latest ? cycle::VerdictToken(*site.latest) : "")},
        {"latest_started",
         text_or_null(site.latest ? platform::TimeText(site.latest_started.local) : "")},
        {"last_good_started",
         text_or_null(site.last_good_started ? platform::TimeText(site.last_good_started->local)
                                             : "")},
    });
  }
  // This is the worst health over all sites. An empty list gives "ok".
  const QJsonObject root{{"status", HealthToken(OverallHealth(sites))}, {"sites", list}};
  return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

int PrintStatus(const CommandLine& command_line) {
  std::vector<std::string> folders;
  // The default folder is worked out even with --all, so it can be added to that list. No --site
  // option is passed here, so the rule falls to the executable's folder or the user's data folder.
  const std::string default_folder = ChooseSiteFolder(CurrentSiteFolderFacts(std::nullopt));
  if (command_line.all) {
    const std::string user_data = platform::UserDataDirectory(kApplicationName);
    folders = AllSiteFolders(
        user_data.empty() ? std::string() : platform::JoinPath(user_data, "sites"), default_folder);
  }
  const std::string working = platform::CurrentDirectory();
  for (const std::string& site : command_line.sites) {
    // Each named site is made absolute against the working directory.
    folders.push_back(platform::AbsolutePath(site, working));
  }
  // Only with neither --all nor any named site is the default used alone. An --all that finds
  // nothing prints an empty report.
  if (folders.empty() && !command_line.all) folders.push_back(default_folder);

  std::vector<SiteStatus> sites;
  // One clock reading is shared, so every site is judged at the same moment.
  const cycle::ClockReading now = platform::ReadClock();
  for (const std::string& folder : folders) {
    // Journal problems go to stderr, leaving stdout to the table or JSON.
    sites.push_back(StatusOf(folder, now));
    // Beside the table or JSON, which a program reads.
    for (const std::string& problem : sites.back().journal_problems) {
      std::fprintf(stderr, "%s\n", problem.c_str());
    }
  }
  const std::string text = command_line.json ? StatusJson(sites) : StatusTable(sites);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The exit code is the worst Health's value: 0 ok, 1 warning, 2 critical, 3 unknown. It is 0
  // when no folder was judged.
  return static_cast<int>(OverallHealth(sites));
}

}  // namespace site
