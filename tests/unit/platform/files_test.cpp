// The file functions the journal stands on: appending never blocks and never
// writes into what is no regular file; listing sees only regular files.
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
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::ReadBytes;
using FilesTest = test_support::TempFolderTest;

TEST_F(FilesTest, AppendCreatesThenAddsExactBytes) {
  const std::string path = dir_ + "/a.log";
  EXPECT_TRUE(platform::AppendToFile(path, "one\n").saved);
  EXPECT_TRUE(platform::AppendToFile(path, std::string("t\0o\r\n", 5)).saved);
  EXPECT_EQ(ReadBytes(path), std::string("one\nt\0o\r\n", 9));
}

TEST_F(FilesTest, AppendToAFifoFailsWithoutBlocking) {
  const std::string path = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  const int code = test_support::ExitCodeInChild([&] {
    const platform::SaveOutcome outcome = platform::AppendToFile(path, "x");
    return !outcome.saved && outcome.error != 0 ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << "1: reported as appended, -1: blocked or crashed";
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
