// Which minutes, as typed, the cycle cannot honour as a schedule.
#include "cycle/schedule_values.h"

#include <gtest/gtest.h>

namespace {

using cycle::MinutesProblem;

struct MinutesCase {
  const char* name;
  platform::Text typed;
  MinutesProblem round;
  MinutesProblem interval;
};

TEST(ScheduleValuesTest, MinutesThatCannotRunAScheduleAreNamed) {
  const MinutesCase cases[] = {
      {"OneMinuteWorksForBoth", "1", MinutesProblem::kNone, MinutesProblem::kNone},
      {"FullWidthDigitsWork", "\xA3\xB1\xA3\xB0", MinutesProblem::kNone, MinutesProblem::kNone},
      {"LeadingNumberWithTrailingWordsWorks", "10分钟", MinutesProblem::kNone,
       MinutesProblem::kNone},
      {"EmptyIsNotPositive", "", MinutesProblem::kNotPositive, MinutesProblem::kNotPositive},
      {"WordsAreNotPositive", "abc", MinutesProblem::kNotPositive, MinutesProblem::kNotPositive},
      {"ZeroIsNotPositive", "0", MinutesProblem::kNotPositive, MinutesProblem::kNotPositive},
      {"NegativeIsNotPositive", "-5", MinutesProblem::kNotPositive, MinutesProblem::kNotPositive},
      {"LongestIntervalTheTimerHolds", "35791", MinutesProblem::kNone, MinutesProblem::kNone},
      {"OneMoreIntervalMinuteIsTooLarge", "35792", MinutesProblem::kNone,
       MinutesProblem::kTooLarge},
      {"LongestCollectingTheCountdownHolds", "35791394", MinutesProblem::kNone,
       MinutesProblem::kTooLarge},
      {"OneMoreCollectingMinuteIsTooLarge", "35791395", MinutesProblem::kTooLarge,
       MinutesProblem::kTooLarge},
      {"BeyondThirtyTwoBitsIsTooLarge", "99999999999", MinutesProblem::kTooLarge,
       MinutesProblem::kTooLarge},
  };
  for (const MinutesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cycle::RoundMinutesProblem(c.typed), c.round);
    EXPECT_EQ(cycle::IntervalMinutesProblem(c.typed), c.interval);
  }
}

// A cycle is its collecting minutes and 50 s of fixed waits; an interval not
// longer than that runs the cycles back to back.
TEST(ScheduleValuesTest, AnIntervalNotLongerThanACycleIsMarkedBackToBack) {
  const struct {
    const char* name;
    platform::Text round;
    platform::Text interval;
    MinutesProblem problem;
    // One row a line, as a table reads.
    // clang-format off
  } cases[] = {
      {"OneAndOne", "1", "1", MinutesProblem::kBackToBack},
      {"FiveAndFive", "5", "5", MinutesProblem::kBackToBack},
      {"OneAndTwoLeavesRoom", "1", "2", MinutesProblem::kNone},
      {"TenAndTenIsNotLonger", "10", "10", MinutesProblem::kBackToBack},
      {"TenAndElevenLeavesRoom", "10", "11", MinutesProblem::kNone},
      {"AnIntervalThatCannotRunSaysThatInstead", "5", "0", MinutesProblem::kNotPositive},
      {"WithoutWorkingCollectingMinutesNothingIsMarked", "0", "1", MinutesProblem::kNone},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cycle::Settings typed;
    typed.round_minutes = c.round;
    typed.interval_minutes = c.interval;
    EXPECT_EQ(cycle::MinutesProblemOf(&cycle::Settings::interval_minutes, typed), c.problem);
    EXPECT_NE(cycle::MinutesProblemOf(&cycle::Settings::round_minutes, typed),
              MinutesProblem::kBackToBack);
  }
}

}  // namespace
