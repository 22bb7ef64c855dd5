// The path rules a site folder is chosen by, and the lock probe that tells a
// running tool's lock from one copied along with its folder.
#include "platform/paths.h"
#include "platform/files.h"
#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::RowName;
using test_support::operator<<;

struct DataCase {
  std::string name;
  std::string xdg_data_home;
  std::string home;
  std::string expected;
};

class UserDataDirectoryTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(UserDataDirectoryTest, FollowsTheBaseDirectoryRules) {
  const DataCase& row = GetParam();
  EXPECT_EQ(platform::UserDataDirectory("app", row.xdg_data_home, row.home), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, UserDataDirectoryTest,
    ::testing::Values(
        DataCase{"XdgDataHomeWins", "/data", "/home/op", "/data/app"},
        DataCase{"XdgDataHomeWithTrailingSlash", "/data/", "/home/op", "/data/app"},
        DataCase{"UnsetXdgDataHomeUsesHome", "", "/home/op", "/home/op/.local/share/app"},
        DataCase{"RelativeXdgDataHomeIsIgnored", "data", "/home/op", "/home/op/.local/share/app"},
        DataCase{"RelativeHomeNamesNone", "", "op", ""}, DataCase{"NeitherNamesNone", "", "", ""}),
    RowName<DataCase>);

using PathsTest = test_support::TempFolderTest;

TEST_F(PathsTest, WritableDirectoryIsOneThisUserMayCreateFilesIn) {
  const std::string read_only = dir_ + "/read-only";
  const std::string file = dir_ + "/file";
  ASSERT_EQ(mkdir(read_only.c_str(), 0555), 0);
  std::ofstream(file) << "x";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // Root writes everywhere, so the user of an installed copy is played by nobody.
  const int code = test_support::ExitCodeInChild([&] {
    if (!test_support::DropRoot()) return 9;
    return (platform::IsWritableDirectory(read_only) ? 1 : 0) |
           (platform::IsWritableDirectory(file) ? 2 : 0) |
           (platform::IsWritableDirectory(dir_ + "/missing") ? 4 : 0) |
           (platform::IsWritableDirectory("") ? 8 : 0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(platform::IsWritableDirectory(dir_));
}

// Seen from outside, without taking the lock: what --status reports.
TEST_F(PathsTest, AFolderLockIsSeenHeldOnlyWhileSomeoneHoldsIt) {
  const std::string folder = dir_ + "/site";
  EXPECT_EQ(platform::LockStateOf(folder), platform::FolderLockState::kUnknown) << "missing";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(platform::LockStateOf(folder), platform::FolderLockState::kFree);
  {
    platform::FolderLock lock;
    ASSERT_EQ(lock.Lock(folder, folder + "/note", "1\n"), platform::FolderLock::Outcome::kLocked);
    EXPECT_EQ(platform::LockStateOf(folder), platform::FolderLockState::kHeld);
    EXPECT_EQ(platform::LockStateOf(dir_), platform::FolderLockState::kFree) << "another folder";
    platform::FolderLock second;
    EXPECT_EQ(second.Lock(folder, folder + "/note", "2\n"),
              platform::FolderLock::Outcome::kHeldElsewhere)
        << "the look took nothing";
  }
  EXPECT_EQ(platform::LockStateOf(folder), platform::FolderLockState::kFree) << "let go";
}

}  // namespace
