// Lines carry the journal's priority only when stderr still is the stream the
// service manager opened: JOURNAL_STREAM is inherited by whatever the tool's
// stderr was redirected to since, so the variable alone proves nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/service_manager.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::RowName;
using test_support::operator<<;

struct StreamCase {
  std::string name;
  // JOURNAL_STREAM from the stream's own device and inode, and those of another file.
  std::function<std::string(const struct stat& stream, const struct stat& other)> value;
  bool expected;
};

std::string Named(const struct stat& file) {
  return std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino);
}

class JournalStreamTest : public test_support::TempFolderTest,
                          public ::testing::WithParamInterface<StreamCase> {};

TEST_P(JournalStreamTest, TakesOnlyTheFileItNames) {
  const int stream = open((dir_ + "/stream").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  const int other = open((dir_ + "/other").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(stream, 0);
  ASSERT_GE(other, 0);
  struct stat stream_info {};
  struct stat other_info {};
  ASSERT_EQ(fstat(stream, &stream_info), 0);
  ASSERT_EQ(fstat(other, &other_info), 0);
  const std::string value = GetParam().value(stream_info, other_info);
  EXPECT_EQ(platform::IsJournalStream(value.c_str(), stream), GetParam().expected);
  close(stream);
  close(other);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Values, JournalStreamTest,
    ::testing::Values(
        StreamCase{"ItsOwnDeviceAndInodeIsTheJournal", [](const struct stat& s, const struct stat&) { return Named(s); }, true},
        StreamCase{"AnotherFilesIsNot", [](const struct stat&, const struct stat& o) { return Named(o); }, false},
        StreamCase{"TheRightInodeOnAnotherDeviceIsNot", [](const struct stat& s, const struct stat&) { return std::to_string(s.st_dev + 1) + ":" + std::to_string(s.st_ino); }, false},
        StreamCase{"EmptyIsNot", [](const struct stat&, const struct stat&) { return std::string(); }, false},
        StreamCase{"NoColonIsNot", [](const struct stat& s, const struct stat&) { return std::to_string(s.st_ino); }, false},
        StreamCase{"TrailingTextIsNot", [](const struct stat& s, const struct stat&) { return Named(s) + "x"; }, false},
        StreamCase{"ASignIsNot", [](const struct stat& s, const struct stat&) { return "+" + Named(s); }, false},
        StreamCase{"ABlankBeforeTheInodeIsNot", [](const struct stat& s, const struct stat&) { return std::to_string(s.st_dev) + ": " + std::to_string(s.st_ino); }, false}),
    RowName<StreamCase>);
// clang-format on

TEST(JournalStreamNullTest, UnsetOrAClosedStreamIsNot) {
  EXPECT_FALSE(platform::IsJournalStream(nullptr, 2));
  struct stat info {};
  ASSERT_EQ(fstat(2, &info), 0);
  const std::string value = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  EXPECT_FALSE(platform::IsJournalStream(value.c_str(), -1));
}

}  // namespace
