// The test-only time factor of the real executable: what the environment
// variable may say, and that anything else leaves time as it is and says so.
#include "platform/time_scale.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/row_names.h"

namespace {

using test_support::RowName;
using test_support::operator<<;

struct ScaleCase {
  std::string name;
  const char* value;
  double factor;
  bool complains;
};

class TimeScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TimeScaleTest, TakesANumberFromOneToAThousandElseOneWithAComplaint) {
  const platform::TimeScale scale = platform::ParseTimeScale(GetParam().value);
  EXPECT_EQ(scale.factor, GetParam().factor);
  if (!GetParam().complains) {
    EXPECT_EQ(scale.complaint, "");
    return;
  }
  EXPECT_NE(scale.complaint.find(std::string("QUORVIN_TIME_SCALE=") + GetParam().value),
            std::string::npos)
      << scale.complaint;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TimeScaleTest,
    ::testing::Values(
        ScaleCase{"UnsetIsRealTime", nullptr, 1, false}, ScaleCase{"EmptyIsRealTime", "", 1, false},
        ScaleCase{"OneIsRealTime", "1", 1, false}, ScaleCase{"WholeNumber", "10", 10, false},
        ScaleCase{"DecimalNumber", "2.5", 2.5, false}, ScaleCase{"LeadingZeros", "007", 7, false},
        ScaleCase{"TheLargest", "1000", 1000, false}, ScaleCase{"Zero", "0", 1, true},
        ScaleCase{"SlowerThanRealTime", "0.5", 1, true},
        ScaleCase{"PastTheLargest", "1000.5", 1, true}, ScaleCase{"Negative", "-5", 1, true},
        ScaleCase{"SignedPositive", "+5", 1, true}, ScaleCase{"Letters", "fast", 1, true},
        ScaleCase{"TrailingLetters", "10x", 1, true}, ScaleCase{"Blanks", " 10", 1, true},
        ScaleCase{"Exponent", "1e2", 1, true}, ScaleCase{"Infinity", "inf", 1, true},
        ScaleCase{"NoDigitsBeforeThePoint", ".5", 1, true},
        ScaleCase{"NoDigitsAfterThePoint", "5.", 1, true},
        ScaleCase{"TwoPoints", "1.2.3", 1, true}),
    RowName<ScaleCase>);

TEST(TimeScaleTest, AValueOfAnyLengthIsNamedByItsStartOnly) {
  const std::string value(100000, '9');
  const platform::TimeScale scale = platform::ParseTimeScale(value.c_str());
  EXPECT_EQ(scale.factor, 1);
  EXPECT_NE(scale.complaint.find(value.substr(0, 40) + "..."), std::string::npos);
  EXPECT_LT(scale.complaint.size(), 200u);
}

}  // namespace
