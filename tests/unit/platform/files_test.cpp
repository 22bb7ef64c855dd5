// The file functions the settings and the journal stand on: a save never
// replaces what is no regular file, also where a link leads; appending never
// blocks, never follows a link and never writes into what is no regular file;
// reading stops at its bound; listing sees only regular files.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::kNotRegularFileError;
using test_support::ExitCodeInChild;
using test_support::NamesIn;
using test_support::ReadBytes;
using test_support::RowName;
using test_support::operator<<;
using FilesTest = test_support::TempFolderTest;

struct stat LstatOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) info.st_mode = 0;
  return info;
}

std::string LinkTarget(const std::string& path) {
  std::error_code error;
  return std::filesystem::read_symlink(path, error).string();
}

// What stands at a path: its kind, and a device's number.
std::pair<mode_t, dev_t> KindOf(const std::string& path) {
  const struct stat info = LstatOf(path);
  return {info.st_mode & S_IFMT, S_ISCHR(info.st_mode) ? info.st_rdev : 0};
}

enum class Target { kRegular, kMissing, kDevice, kFifo, kFolder };

// Makes `kind` at `dir`/target and gives its path. A device is the test's own
// where it may make one (as root); else /dev/null, which only root could
// replace, so root never gets it: empty then.
std::string MakeTarget(const std::string& dir, Target kind) {
  const std::string path = dir + "/target";
  switch (kind) {
    case Target::kRegular: std::ofstream(path, std::ios::binary) << "old"; break;
    case Target::kMissing: break;
    case Target::kDevice:
      if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        return geteuid() == 0 ? std::string() : "/dev/null";
      }
      break;
    case Target::kFifo: mkfifo(path.c_str(), 0644); break;
    case Target::kFolder: std::filesystem::create_directory(path); break;
  }
  return path;
}

// The call's outcome as an exit code: 0 saved, else its errno (255 for none).
int OutcomeCode(const platform::SaveOutcome& outcome) {
  if (outcome.saved) return 0;
  return outcome.error > 0 && outcome.error < 255 ? outcome.error : 255;
}

struct WriteCase {
  std::string name;
  Target target;
  bool through_link;  // config.ini links to the target; else it is the target
  int error;          // 0: saved
};

class WriteThroughTest : public FilesTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteThroughTest, WritesOnlyARegularFileOrANewOneAndLeavesAllElseAsItWas) {
  const std::string target = MakeTarget(dir_, GetParam().target);
  if (target.empty()) GTEST_SKIP() << "cannot make a device node of the test's own";
  const std::string path = GetParam().through_link ? dir_ + "/config.ini" : target;
  if (GetParam().through_link) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  }
  const auto kind_before = KindOf(target);
  const auto names_before = NamesIn(dir_);

  // In a child: a FIFO opened by mistake would block, and the watchdog ends it.
  const int code = ExitCodeInChild(
      [&] { return OutcomeCode(platform::WriteFileAtomically(path, "new\r\nbytes")); });

  EXPECT_EQ(code, GetParam().error) << "0: saved, -1: blocked or crashed, else the errno";
  if (GetParam().through_link) {
    EXPECT_EQ(LinkTarget(path), target) << "the link stays";
  }
  if (GetParam().error == 0) {
    EXPECT_TRUE(S_ISREG(LstatOf(target).st_mode));
    EXPECT_EQ(ReadBytes(target), "new\r\nbytes");
  } else {
    EXPECT_EQ(KindOf(target), kind_before) << "what was there is there still";
    EXPECT_EQ(NamesIn(dir_), names_before) << "no file made beside it";
  }
}

// One row a line, as a table reads.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Targets, WriteThroughTest,
    ::testing::Values(
        WriteCase{"LinkToARegularFileRewritesItsTarget", Target::kRegular, true, 0},
        WriteCase{"DanglingLinkCreatesItsTarget", Target::kMissing, true, 0},
        WriteCase{"LinkToADeviceLeavesTheDevice", Target::kDevice, true, kNotRegularFileError},
        WriteCase{"LinkToAFifoLeavesTheFifo", Target::kFifo, true, kNotRegularFileError},
        WriteCase{"LinkToAFolderLeavesTheFolder", Target::kFolder, true, EISDIR},
        WriteCase{"DeviceInItsPlaceIsLeft", Target::kDevice, false, kNotRegularFileError},
        WriteCase{"FifoInItsPlaceIsLeft", Target::kFifo, false, kNotRegularFileError},
        WriteCase{"FolderInItsPlaceIsLeft", Target::kFolder, false, EISDIR}),
    RowName<WriteCase>);
// clang-format on

TEST_F(FilesTest, AppendCreatesThenAddsExactBytes) {
  const std::string path = dir_ + "/a.log";
  EXPECT_TRUE(platform::AppendToFile(path, "one\n").saved);
  EXPECT_TRUE(platform::AppendToFile(path, std::string("t\0o\r\n", 5)).saved);
  EXPECT_EQ(ReadBytes(path), std::string("one\nt\0o\r\n", 9));
}

struct AppendCase {
  std::string name;
  Target target;
  bool through_link;
};

class RefusedAppendTest : public FilesTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(RefusedAppendTest, FailsWithAnErrnoWithoutBlockingAndChangesNothing) {
  const std::string target = MakeTarget(dir_, GetParam().target);
  const std::string path = GetParam().through_link ? dir_ + "/journal.log" : target;
  if (GetParam().through_link) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  }
  const auto kind_before = KindOf(target);
  // Read only a regular file: opening the FIFO would wait for a writer.
  const auto bytes = [&] { return S_ISREG(LstatOf(target).st_mode) ? ReadBytes(target) : ""; };
  const std::string bytes_before = bytes();

  const int code = ExitCodeInChild([&] { return OutcomeCode(platform::AppendToFile(path, "x")); });

  EXPECT_GT(code, 0) << "0: reported as appended, -1: blocked or crashed";
  EXPECT_NE(code, 255) << "failed without an errno";
  EXPECT_EQ(KindOf(target), kind_before);
  EXPECT_EQ(bytes(), bytes_before);
  if (GetParam().through_link) {
    EXPECT_EQ(LinkTarget(path), target) << "the link stays";
  }
}

// One row a line, as a table reads.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedAppendTest,
    ::testing::Values(
        AppendCase{"LinkToARegularFile", Target::kRegular, true},
        AppendCase{"DanglingLink", Target::kMissing, true},
        AppendCase{"LinkToAFifo", Target::kFifo, true},
        AppendCase{"Fifo", Target::kFifo, false},
        AppendCase{"Folder", Target::kFolder, false}),
    RowName<AppendCase>);
// clang-format on

TEST_F(FilesTest, ReadingStopsAtItsBoundAlsoWhenTheFileGrowsMeanwhile) {
  const std::string path = dir_ + "/lines";
  std::ofstream(path, std::ios::binary) << "a\nb\n";
  {
    platform::LineReader reader(path, 3);
    EXPECT_TRUE(reader.too_large());
    EXPECT_EQ(reader.ReadLine(), "");
  }
  platform::LineReader reader(path, 4);
  EXPECT_FALSE(reader.too_large());
  std::ofstream(path, std::ios::binary | std::ios::app) << "cd\n";
  EXPECT_EQ(reader.ReadLine(), "a");
  EXPECT_EQ(reader.ReadLine(), "b");
  reader.ReadLine();
  EXPECT_TRUE(reader.too_large());
  EXPECT_EQ(reader.ReadLine(), "");
}

TEST_F(FilesTest, ListsOnlyRegularFilesWithTheirSizes) {
  std::ofstream(dir_ + "/three", std::ios::binary) << "abc";
  std::ofstream(dir_ + "/empty", std::ios::binary);
  ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("three", (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
  std::vector<std::pair<std::string, uint64_t>> listed;
  for (const auto& entry : platform::ListFiles(dir_)) listed.emplace_back(entry.name, entry.size);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, uint64_t>>{{"empty", 0}, {"three", 3}}));
  EXPECT_TRUE(platform::ListFiles(dir_ + "/missing").empty());
}

TEST_F(FilesTest, MakesMissingFoldersAndRefusesUnderAFile) {
  EXPECT_TRUE(platform::MakeDirectories(dir_ + "/a/b/c"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/a/b/c"));
  EXPECT_TRUE(platform::MakeDirectories(dir_ + "/a/b/c"));
  std::ofstream(dir_ + "/file") << "x";
  EXPECT_FALSE(platform::MakeDirectories(dir_ + "/file/sub"));
  EXPECT_FALSE(platform::MakeDirectories(dir_ + "/file"));
}

TEST_F(FilesTest, RemoveSaysWhetherTheFileWent) {
  std::ofstream(dir_ + "/f") << "x";
  EXPECT_TRUE(platform::RemoveFile(dir_ + "/f"));
  EXPECT_FALSE(platform::RemoveFile(dir_ + "/f"));
}

}  // namespace
