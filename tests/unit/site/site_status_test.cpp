// --status over real site folders: the health each gets, the worst news
// deciding the exit code, and output a program can read.
#include "site/site_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "journal/journal_reader.h"
#include "platform/folder_lock.h"
#include "site/site_folder.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using site::Health;

// Two tab-separated journal lines for cycle 1: time, cycle number, step, and outcome, the last
// line ending the cycle with ok.
const char kOkCycle[] =
    "2026-12-13T10:00:00+08:00\tcycle=1\tload collection\tfinished\n"
    "2026-12-13T10:01:00+08:00\tcycle=1\tend\tok\n";
// Cycle 2 starts ten minutes after cycle 1 and ends logged-out. Appended after kOkCycle, it
// becomes the latest verdict, while cycle 1 stays the last good one.
const char kFailedCycle[] =
    "2026-12-13T10:10:00+08:00\tcycle=2\tload collection\tfinished\n"
    "2026-12-13T10:11:00+08:00\tcycle=2\tend\tlogged-out\n";

// The day after the journal's.
const cycle::ClockReading kNow =
    journal::ParseJournalLine("2026-12-14T09:00:00+08:00\tcycle=0\tnow\tnow")->at;

// Builds site folders under dir_. The locks the sites hold stay in locks_ until the fixture is
// destroyed.
class SiteStatusTest : public test_support::TempFolderTest {
 protected:
  // A site folder named `name`, its journal holding `journal` (none when
  // empty), run by this process when `running`.
  std::string Site(const std::string& name, const std::string& journal, bool running) {
    // The journal goes into the folder's logs subfolder under a journal-<day>.log name, as
    // StatusOf reads it. A running site takes the real folder lock, so StatusOf sees a live
    // holder.
    const std::string folder = dir_ + "/" + name;
    mkdir(folder.c_str(), 0755);
    if (!journal.empty()) {
      mkdir((folder + "/logs").c_str(), 0755);
      std::ofstream(folder + "/logs/journal-2026-12-13.log") << journal;
    }
    if (running) {
      locks_.push_back(std::make_unique<platform::FolderLock>());
      // The lock is taken with "1\n" as the lock file's content. This is an EXPECT, so the folder
      // is still returned after a failed lock.
      EXPECT_EQ(locks_.back()->Lock(folder, site::SitePathsIn(folder).lock_file, "1\n"),
                platform::FolderLock::Outcome::kLocked);
    }
    return folder;
  }

  // Each lock lives on the heap, so it stays where it is as the vector grows and stays held for
  // the whole test.
  std::vector<std::unique_ptr<platform::FolderLock>> locks_;
};

// As the rows show, a latest cycle that failed is critical whether or not the tool runs. A last
// cycle that was ok, with nothing running, is only a warning, and so is a running site with no
// cycle yet.
TEST_F(SiteStatusTest, EachSiteGetsItsHealthAndTheWorstNewsDecides) {
  const struct {
    const char* name;
    std::string journal;
    bool running;
    Health expected;
  } rows[] = {
      {"working", kOkCycle, true, Health::kOk},
      {"alerting", std::string(kOkCycle) + kFailedCycle, true, Health::kCritical},
      {"stopped-failing", std::string(kOkCycle) + kFailedCycle, false, Health::kCritical},
      {"not-running", kOkCycle, false, Health::kWarning},
      {"no-cycle-yet", "", true, Health::kWarning},
  };
  std::vector<site::SiteStatus> all;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // kNow is the day after the journal's, so every site is read at the same instant.
    const site::SiteStatus status = site::StatusOf(Site(row.name, row.journal, row.running), kNow);
    EXPECT_EQ(status.health, row.expected) << status.why;
    all.push_back(status);
  }
  EXPECT_EQ(all[0].latest, cycle::Verdict::kOk);
  EXPECT_EQ(all[1].latest, cycle::Verdict::kLoggedOut);
  ASSERT_TRUE(all[1].last_good_started.has_value());
  EXPECT_EQ(all[1].last_good_started->local.hour, 10);

  // A folder that does not exist gives unknown health.
  const site::SiteStatus missing = site::StatusOf(dir_ + "/missing", kNow);
  EXPECT_EQ(missing.health, Health::kUnknown);
  // By these rows, overall health is ranked ok, then warning, then unknown, then critical, and the
  // worst one present wins.
  EXPECT_EQ(site::OverallHealth({all[0], all[3]}), Health::kWarning);
  EXPECT_EQ(site::OverallHealth({all[0], missing, all[3]}), Health::kUnknown);
  EXPECT_EQ(site::OverallHealth({missing, all[1]}), Health::kCritical);
  EXPECT_EQ(site::OverallHealth({all[0]}), Health::kOk);
  // A status read creates nothing, not even the folder it was asked about.
  EXPECT_FALSE(std::ifstream(dir_ + "/missing").good()) << "reads only: nothing made";

  // The JSON is parsed back with Qt. status holds the overall health's name, and sites keeps the
  // order given.
  const QJsonObject json =
      QJsonDocument::fromJson(QByteArray::fromStdString(site::StatusJson({all[1], missing})))
          .object();
  EXPECT_EQ(json["status"].toString(), "critical");
  const QJsonObject first = json["sites"].toArray()[0].toObject();
  EXPECT_EQ(first["site"].toString(), "alerting");
  EXPECT_TRUE(first["running"].toBool());
  EXPECT_TRUE(first["alert_active"].toBool());
  EXPECT_EQ(first["latest_verdict"].toString(), "logged-out");
  EXPECT_EQ(first["latest_started"].toString(), "2026-12-13T10:10:00+08:00");
  EXPECT_EQ(first["last_good_started"].toString(), "2026-12-13T10:00:00+08:00");
  // The missing site has no verdict, so its latest_verdict is null rather than absent or empty.
  EXPECT_TRUE(json["sites"].toArray()[1].toObject()["latest_verdict"].isNull());

  // The table shows each site's folder name and its latest verdict with the start time of that
  // cycle.
  const std::string table = site::StatusTable({all[0]});
  EXPECT_NE(table.find("working"), std::string::npos) << table;
  EXPECT_NE(table.find("ok 2026-12-13 10:00:00"), std::string::npos) << table;
}

// Whatever a folder is called, its site is one row of the table, read in
// order: line breaks, other controls and direction marks show escaped, bytes
// that are no UTF-8 as U+FFFD.
TEST_F(SiteStatusTest, EachSiteIsOneRowOfTheTableWhateverItsName) {
  // Each folder name paired with how it must appear at the start of its row.
  const struct {
    std::string name;
    std::string shown;
  } rows[] = {
      {"two\nlines", "two\\nlines"},
      {"back\rspace\bbell\a", "back\\rspace\\x08bell\\x07"},
      {u8"abc\u202Eevil\u2066x\u200Fy", "abc\\u202Eevil\\u2066x\\u200Fy"},
      {"caf\xE9", u8"caf\uFFFD"},
  };
  std::vector<site::SiteStatus> sites;
  // Health is not checked here, only how each name is shown, so StatusOf runs without kNow.
  for (const auto& row : rows) sites.push_back(site::StatusOf(Site(row.name, kOkCycle, false)));
  const std::string table = site::StatusTable(sites);
  std::vector<std::string> lines;
  // The table is cut into lines at each '\n': a header line followed by one line for each site.
  for (std::size_t start = 0; start < table.size();) {
    const std::size_t end = table.find('\n', start);
    lines.push_back(table.substr(start, end - start));
    start = end + 1;
  }
  // One header line plus one line for each site. A raw line break in a name would add an extra
  // line here.
  ASSERT_EQ(lines.size(), 1 + std::size(rows)) << table;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].shown);
    // An rfind at position 0 that returns 0 means the line starts with the escaped name followed
    // by a space.
    EXPECT_EQ(lines[1 + i].rfind(rows[i].shown + " ", 0), 0u) << lines[1 + i];
    EXPECT_NE(lines[1 + i].find("/" + rows[i].shown), std::string::npos) << "the folder too";
  }
  // None of the raw bytes may appear anywhere in the table, header included.
  for (const char* raw : {"\r", "\b", "\a", u8"\u202E", u8"\u2066", u8"\u200F", "caf\xE9"}) {
    EXPECT_EQ(table.find(raw), std::string::npos) << "raw in the table: " << raw;
  }
}

// A clock set years ahead for a while left a file that sorts last by name; the
// site's real latest cycles, failing, still decide, and the file is named.
TEST_F(SiteStatusTest, AJournalFileOfAClockAheadDecidesNothingAndIsNamed) {
  // Both cycles sit in the day's file. The file added next has a later date in its name and a
  // single ok cycle.
  const std::string folder = Site("clock-was-ahead", std::string(kOkCycle) + kFailedCycle, true);
  std::ofstream(folder + "/logs/journal-2099-01-01.log")
      << "2099-01-01T10:00:00+08:00\tcycle=1\tend\tok\n";
  // Although that file sorts last by name, it decides nothing: the logged-out cycle stays the
  // latest, and the file is reported by its full path.
  const site::SiteStatus status = site::StatusOf(folder, kNow);
  EXPECT_EQ(status.health, Health::kCritical) << status.why;
  EXPECT_EQ(status.latest, cycle::Verdict::kLoggedOut);
  ASSERT_EQ(status.journal_problems.size(), 1u);
  EXPECT_NE(status.journal_problems[0].find(folder + "/logs/journal-2099-01-01.log"),
            std::string::npos)
      << status.journal_problems[0];
}

// A journal file that cannot be read may hold the latest cycles: nothing is
// known of the site, whatever the files that could be read say.
TEST_F(SiteStatusTest, AJournalFileThatCannotBeReadMakesTheSiteUnknown) {
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // so that "nobody" can reach it
  const std::string folder = Site("unreadable", kOkCycle, false);
  const std::string newest = folder + "/logs/journal-2026-12-14.log";
  std::ofstream(newest) << kFailedCycle;
  // Mode 0 on the newest journal file, which holds the failing cycle. Read as "nobody", that file
  // cannot be opened.
  ASSERT_EQ(chmod(newest.c_str(), 0), 0);
  const int code = test_support::ExitCodeInChild([&] {
    // 77 means dropping root did not work here; the parent turns that into a skip.
    if (!test_support::DropRoot()) return 77;
    // The health goes back to the parent as the child's exit code.
    return static_cast<int>(site::StatusOf(folder, kNow).health);
  });
  if (code == 77) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(code, static_cast<int>(Health::kUnknown)) << "the exit code --status would end with";
}

TEST_F(SiteStatusTest, AllSitesAreTheUsersSitesThenTheDefaultOnce) {
  // b is made before a and a plain file sits beside them. The result must list subfolders only,
  // sorted by name, followed by the default folder once. A default that is already among them is
  // not repeated, and a sites folder that does not exist, with no default, gives an empty list.
  const std::string sites = dir_ + "/sites";
  mkdir(sites.c_str(), 0755);
  mkdir((sites + "/b").c_str(), 0755);
  mkdir((sites + "/a").c_str(), 0755);
  std::ofstream(sites + "/not-a-site") << "x";
  mkdir((dir_ + "/default").c_str(), 0755);
  EXPECT_EQ(site::AllSiteFolders(sites, dir_ + "/default"),
            (std::vector<std::string>{sites + "/a", sites + "/b", dir_ + "/default"}));
  EXPECT_EQ(site::AllSiteFolders(sites, sites + "/b"),
            (std::vector<std::string>{sites + "/a", sites + "/b"}));
  EXPECT_EQ(site::AllSiteFolders(dir_ + "/none", ""), std::vector<std::string>{});
}

}  // namespace
