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
  PageSleep sleep(box, [&] { return c.rest_ms; });
  sleep.ScheduleChanged(true);
  if (!c.running) sleep.ScheduleChanged(false);
  sleep.CycleEnded({}, {});
  EXPECT_EQ(timeline.Only({"sleep"}), c.sleeps ? std::vector<std::string>{"0 sleep when quiet 2000"}
                                               : std::vector<std::string>{});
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
