// The local-time module: the calendar arithmetic and every text form of a
// time the tool writes, shows or reads back.
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/row_names.h"

namespace {

using platform::LocalTime;
using test_support::RowName;
using test_support::operator<<;

struct LaterCase {
  std::string name;
  LocalTime from;
  int64_t seconds;
  LocalTime expected;
};

class LocalTimeAfterTest : public ::testing::TestWithParam<LaterCase> {};

TEST_P(LocalTimeAfterTest, CarriesIntoTheCalendar) {
  const LocalTime later = platform::LocalTimeAfter(GetParam().from, GetParam().seconds);
  const LocalTime& expected = GetParam().expected;
  EXPECT_EQ(std::vector<int>({later.year, later.month, later.day, later.hour, later.minute,
                              later.second, later.utc_offset_minutes}),
            std::vector<int>({expected.year, expected.month, expected.day, expected.hour,
                              expected.minute, expected.second, expected.utc_offset_minutes}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Calendar, LocalTimeAfterTest,
    ::testing::Values(
        LaterCase{"WithinTheHour", {2024, 5, 1, 9, 14, 7, 480}, 720, {2024, 5, 1, 9, 26, 7, 480}},
        LaterCase{"PastMidnightIntoTheNextYear", {2023, 12, 31, 23, 59, 30, -210}, 45, {2024, 1, 1, 0, 0, 15, -210}},
        LaterCase{"IntoALeapDay", {2024, 2, 28, 12, 0, 0, 0}, 86400, {2024, 2, 29, 12, 0, 0, 0}},
        LaterCase{"OverTheEndOfFebruaryInACommonYear", {2023, 2, 28, 12, 0, 0, 0}, 86400, {2023, 3, 1, 12, 0, 0, 0}},
        LaterCase{"ALongIntervalOfWeeks", {2024, 5, 1, 9, 0, 0, 480}, 24LL * 86400 + 3600, {2024, 5, 25, 10, 0, 0, 480}}),
    RowName<LaterCase>);
// clang-format on

// Each form pads every field, so that times line up and sort as text.
TEST(LocalTimeTextTest, EachFormPadsEveryField) {
  const LocalTime early{2024, 5, 1, 9, 3, 7, -330};
  EXPECT_EQ(platform::DateText(early), "2024-05-01");
  EXPECT_EQ(platform::TimeText(early), "2024-05-01T09:03:07-05:30");
  EXPECT_EQ(platform::ShownText(early), "2024-05-01 09:03:07");
  EXPECT_EQ(platform::ShownText(early, false), "2024-05-01 09:03");
  EXPECT_EQ(platform::ClockText(early), "09:03");
  EXPECT_EQ(platform::DayClockText(early), "05-01 09:03");
}

TEST(LocalTimeTextTest, TimeTextReadsBackToTheSameReading) {
  const LocalTime local{2024, 5, 1, 23, 59, 58, 480};
  const std::optional<platform::ClockReading> read =
      platform::ParseTimeText(platform::TimeText(local));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(platform::TimeText(read->local), "2024-05-01T23:59:58+08:00");
  // 2024-05-01T15:59:58Z
  EXPECT_EQ(read->epoch_seconds, 1714579198);
  for (const char* other :
       {"2024-05-01 23:59:58", "2024-05-01T23:59:58+0800", "2024-05-0xT23:59:58+08:00", ""}) {
    EXPECT_EQ(platform::ParseTimeText(other), std::nullopt) << other;
  }
}

TEST(LocalTimeTextTest, DateTextReadsBackToItsDayAndNothingElseDoes) {
  EXPECT_EQ(platform::ParseDateText("1970-01-01"), 0);
  EXPECT_EQ(platform::ParseDateText("2024-05-01"), platform::DayNumber(2024, 5, 1));
  for (const char* other : {"2024-13-01", "2024-00-01", "2024-05-32", "2024-05-00", "2024-5-01",
                            "2024/05/01", "2024-05-0a", "2024-05-011"}) {
    EXPECT_EQ(platform::ParseDateText(other), std::nullopt) << other;
  }
}

TEST(LocalTimeTest, SameDayLooksAtTheDateAlone) {
  EXPECT_TRUE(platform::SameDay({2024, 5, 1, 0, 0, 0, 0}, {2024, 5, 1, 23, 59, 59, 480}));
  EXPECT_FALSE(platform::SameDay({2024, 5, 1, 9, 0, 0, 0}, {2024, 6, 1, 9, 0, 0, 0}));
  EXPECT_FALSE(platform::SameDay({2024, 5, 1, 9, 0, 0, 0}, {2023, 5, 1, 9, 0, 0, 0}));
}

TEST(LocalTimeTest, DayNumberCountsFromTheEpoch) {
  EXPECT_EQ(platform::DayNumber(1970, 1, 1), 0);
  EXPECT_EQ(platform::DayNumber(1969, 12, 31), -1);
  EXPECT_EQ(platform::DayNumber(2000, 3, 1) - platform::DayNumber(2000, 2, 28), 2);
}

}  // namespace
