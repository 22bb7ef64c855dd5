// When a cycle's end lets the back-end page sleep until the next round.
#include "cycle/page_sleep.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_back_end.h"
#include "tests/support/fake_window_tree.h"
#include "tests/support/simulated_event_loop.h"

namespace {

using cycle::PageSleep;

struct RestCase {
  const char* name;
  bool running;
  std::optional<int64_t> rest_ms;
  bool sleeps;
};

void PrintTo(const RestCase& row, std::ostream* out) { *out << row.name; }

class PageSleepTest : public testing::TestWithParam<RestCase> {};

TEST_P(PageSleepTest, AsksTheBoxToSleepOnlyForALongRestOfARunningSchedule) {
  const RestCase& c = GetParam();
  test_support::SimulatedEventLoop loop{0};
  test_support::Timeline timeline{loop};
  test_support::FakeWindowTree windows;
  test_support::FakeBrowserBox box{windows, timeline};
  PageSleep sleep(box, loop, [&] { return c.rest_ms; });
  sleep.ScheduleChanged(true);
  if (!c.running) sleep.ScheduleChanged(false);
  sleep.CycleEnded({}, {});
  loop.RunFor(c.rest_ms.value_or(0) + 1000);
  std::vector<std::string> expected;
  if (c.sleeps) {
    expected = {"0 sleep when quiet 2000",
                std::to_string((*c.rest_ms - PageSleep::kWakeLeadMs) / 1000) + " wake ahead"};
  }
  EXPECT_EQ(timeline.Only({"sleep", "wake"}), expected);
}

// The wake-up follows the latest cycle's end, and a stopped schedule has none.
TEST(PageSleepWakeTest, FollowsTheLatestEndAndIsDroppedWhenTheScheduleStops) {
  test_support::SimulatedEventLoop loop{0};
  test_support::Timeline timeline{loop};
  test_support::FakeWindowTree windows;
  test_support::FakeBrowserBox box{windows, timeline};
  PageSleep sleep(box, loop, [] { return std::optional<int64_t>{60000}; });
  sleep.ScheduleChanged(true);
  sleep.CycleEnded({}, {});
  // A round started early by hand ends with the same rest as before.
  loop.RunFor(20000);
  sleep.CycleEnded({}, {});
  loop.RunFor(60000);
  EXPECT_EQ(timeline.Only({"wake"}), std::vector<std::string>{"70 wake ahead"});

  sleep.CycleEnded({}, {});
  loop.RunFor(10000);
  sleep.ScheduleChanged(false);
  loop.RunFor(120000);
  EXPECT_EQ(timeline.Only({"wake"}), std::vector<std::string>{"70 wake ahead"});
}

INSTANTIATE_TEST_SUITE_P(Rests, PageSleepTest,
                         testing::Values(RestCase{"ten_minutes", true, 600000, true},
                                         RestCase{"just_long_enough", true, 30000, true},
                                         RestCase{"just_too_short", true, 29999, false},
                                         RestCase{"a_few_seconds", true, 3000, false},
                                         RestCase{"no_round_scheduled", true, std::nullopt, false},
                                         RestCase{"stopped", false, 600000, false}),
                         [](const testing::TestParamInfo<RestCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
