// One folder, one running tool, over real files: the truth of "someone runs
// here" is the lock on the folder, which nothing put in the lock file's place
// can fake, hang or release.
#include "site/site_lock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "site/site_folder.h"
#include "tests/support/child_process.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::RowName;
using test_support::operator<<;
using Outcome = site::SiteLock::Outcome;

// Acquires in a child process, where a hang ends in the child's watchdog, not
// in the test's; the outcome comes back as the exit code.
int AcquireInChild(const site::SitePaths& site) {
  return test_support::ExitCodeInChild(
      [&] { return static_cast<int>(site::SiteLock(site).Acquire()); });
}

// Root alone may mark a file unchangeable, and not every file system lets it.
bool SetImmutable(const std::string& path, bool immutable) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

struct InPlaceCase {
  std::string name;
  // Puts something in the lock file's place; false when this system cannot.
  std::function<bool(const std::string& lock_file)> put;
  Outcome expected;
};

class SiteLockInPlaceTest : public test_support::TempFolderTest,
                            public ::testing::WithParamInterface<InPlaceCase> {
 protected:
  void TearDown() override {
    SetImmutable(site::SitePathsIn(dir_).lock_file, false);
    TempFolderTest::TearDown();
  }
};

TEST_P(SiteLockInPlaceTest, NoOneRunsHereSoTheLockIsTakenOrRefusedAtOnce) {
  const site::SitePaths site = site::SitePathsIn(dir_);
  if (!GetParam().put(site.lock_file)) GTEST_SKIP() << "cannot be made here";
  EXPECT_EQ(AcquireInChild(site), static_cast<int>(GetParam().expected));
}

bool WriteStaleLock(const std::string& path) {
  // A process id that is alive, as in a folder copied from a running tool.
  std::ofstream(path) << "1\nquorvin-assistant\nother-host\n";
  return true;
}

// One row a line, as a table reads.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, SiteLockInPlaceTest,
    ::testing::Values(
        InPlaceCase{"NothingIsAcquired", [](const std::string&) { return true; }, Outcome::kAcquired},
        InPlaceCase{"LeftByADeadOrCopiedToolIsTakenOver", WriteStaleLock, Outcome::kAcquired},
        InPlaceCase{"LeftReadOnlyIsTakenOver", [](const std::string& p) { return WriteStaleLock(p) && chmod(p.c_str(), 0444) == 0; }, Outcome::kAcquired},
        InPlaceCase{"FifoFailsWithoutWaiting", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }, Outcome::kFailed},
        InPlaceCase{"FolderFails", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }, Outcome::kFailed},
        InPlaceCase{"UnchangeableFileFails", [](const std::string& p) { return WriteStaleLock(p) && SetImmutable(p, true); }, Outcome::kFailed}),
    RowName<InPlaceCase>);
// clang-format on

using SiteLockTest = test_support::TempFolderTest;

TEST_F(SiteLockTest, TheFolderStaysHeldWhateverBecomesOfTheLockFile) {
  const site::SitePaths site = site::SitePathsIn(dir_);
  {
    site::SiteLock running(site);
    ASSERT_EQ(running.Acquire(), Outcome::kAcquired);
    const std::string note = test_support::ReadBytes(site.lock_file);
    EXPECT_EQ(note.substr(0, note.find('\n')), std::to_string(getpid())) << "names who runs here";

    EXPECT_EQ(AcquireInChild(site), static_cast<int>(Outcome::kRunningElsewhere));
    ASSERT_EQ(unlink(site.lock_file.c_str()), 0);
    EXPECT_EQ(AcquireInChild(site), static_cast<int>(Outcome::kRunningElsewhere))
        << "another process, the lock file removed";
    EXPECT_EQ(site::SiteLock(site).Acquire(), Outcome::kRunningElsewhere)
        << "another start in this process";
    std::ofstream(site.lock_file) << "stale\n";
    EXPECT_EQ(AcquireInChild(site), static_cast<int>(Outcome::kRunningElsewhere))
        << "a lock file put back";
  }
  EXPECT_EQ(test_support::NamesIn(dir_).count("quorvin-assistant.lock"), 0u)
      << "the end removes the lock file";
  EXPECT_EQ(AcquireInChild(site), static_cast<int>(Outcome::kAcquired)) << "let go at the end";
}

TEST_F(SiteLockTest, ALinkToTheFolderIsTheSameSite) {
  site::SiteLock running(site::SitePathsIn(dir_));
  ASSERT_EQ(running.Acquire(), Outcome::kAcquired);
  const std::string link = dir_ + "/link";
  ASSERT_EQ(symlink(dir_.c_str(), link.c_str()), 0);
  EXPECT_EQ(AcquireInChild(site::SitePathsIn(link)), static_cast<int>(Outcome::kRunningElsewhere));
}

}  // namespace
