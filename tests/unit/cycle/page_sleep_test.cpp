// When a cycle's end lets the back-end page sleep until the next round, and
// when the login page on show keeps it awake.
#include "cycle/page_sleep.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_back_end.h"
#include "tests/support/fake_window_tree.h"
#include "tests/support/simulated_event_loop.h"

namespace {

using cycle::Alert;
using cycle::PageSleep;
using cycle::Verdict;

constexpr const char* kLogin = "http://127.0.0.1:8080/admin/login";
platform::Text Login() { return kLogin; }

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
  PageSleep sleep(box, loop, [&] { return c.rest_ms; }, Login);
  sleep.ScheduleChanged(true);
  if (!c.running) sleep.ScheduleChanged(false);
  sleep.RoundEnded({}, {});
  loop.RunFor(c.rest_ms.value_or(0) + 1000);
  std::vector<std::string> expected;
  if (c.sleeps) {
    expected = {std::string("0 sleep when quiet 2000, woken by hand to ") + kLogin,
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
  PageSleep sleep(box, loop, [] { return std::optional<int64_t>{60000}; }, Login);
  sleep.ScheduleChanged(true);
  sleep.RoundEnded({}, {});
  // A round started early by hand ends with the same rest as before.
  loop.RunFor(20000);
  sleep.RoundEnded({}, {});
  loop.RunFor(60000);
  EXPECT_EQ(timeline.Only({"wake"}), std::vector<std::string>{"70 wake ahead"});

  sleep.RoundEnded({}, {});
  loop.RunFor(10000);
  sleep.ScheduleChanged(false);
  loop.RunFor(120000);
  EXPECT_EQ(timeline.Only({"wake"}), std::vector<std::string>{"70 wake ahead"});

  // A round that ends on the login page keeps it on show: no wake-up either.
  sleep.ScheduleChanged(true);
  sleep.RoundEnded({}, {});
  loop.RunFor(10000);
  cycle::CycleRecord logged_out;
  logged_out.verdict = logged_out.met = Verdict::kLoggedOut;
  sleep.RoundEnded(logged_out, {});
  loop.RunFor(120000);
  EXPECT_EQ(timeline.Only({"wake"}), std::vector<std::string>{"70 wake ahead"});
}

struct Ended {
  Verdict verdict;
  Verdict met;
  Alert alert;
  bool sleeps;
};

struct LoginCase {
  const char* name;
  std::optional<Verdict> restored_alert;  // raised by, as the journal left it
  std::vector<Ended> cycles;
};

void PrintTo(const LoginCase& row, std::ostream* out) { *out << row.name; }

class PageSleepLoginTest : public testing::TestWithParam<LoginCase> {};

// The operator has to log in on the login page: a round that ended on it, or
// an alert raised by a lost log-in, keeps it on show until the alert clears.
TEST_P(PageSleepLoginTest, TheLoginPageStaysOnShowWhileTheBackEndWantsALogIn) {
  const LoginCase& c = GetParam();
  test_support::SimulatedEventLoop loop{0};
  test_support::Timeline timeline{loop};
  test_support::FakeWindowTree windows;
  test_support::FakeBrowserBox box{windows, timeline};
  PageSleep sleep(box, loop, [] { return std::optional<int64_t>{600000}; }, Login);
  cycle::JournalHistory history;
  if (c.restored_alert) {
    history.alert.last = *c.restored_alert;
    history.raised_by = *c.restored_alert;
  }
  sleep.Restored(history);
  sleep.ScheduleChanged(true);
  for (std::size_t i = 0; i < c.cycles.size(); ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i + 1));
    const Ended& ended = c.cycles[i];
    cycle::CycleRecord record;
    record.number = static_cast<int64_t>(i) + 1;
    record.verdict = ended.verdict;
    record.met = ended.met;
    cycle::CycleEnd end;
    end.verdict = ended.verdict;
    end.alert = ended.alert;
    const std::size_t before = timeline.Only({"sleep"}).size();
    sleep.RoundEnded(record, end);
    EXPECT_EQ(timeline.Only({"sleep"}).size() > before, ended.sleeps);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, PageSleepLoginTest,
    testing::Values(
        LoginCase{"ok", std::nullopt, {{Verdict::kOk, Verdict::kOk, Alert::kNone, true}}},
        LoginCase{"logged_out",
                  std::nullopt,
                  {{Verdict::kLoggedOut, Verdict::kLoggedOut, Alert::kRaise, false}}},
        LoginCase{"cut_short_on_the_login_page",
                  std::nullopt,
                  {{Verdict::kCutShort, Verdict::kLoggedOut, Alert::kNone, false}}},
        LoginCase{"logged_out_alert_outlasts_a_failed_load",
                  std::nullopt,
                  {{Verdict::kLoggedOut, Verdict::kLoggedOut, Alert::kRaise, false},
                   {Verdict::kLoadFailed, Verdict::kLoadFailed, Alert::kNone, false},
                   {Verdict::kOk, Verdict::kOk, Alert::kCleared, true}}},
        LoginCase{"logged_out_under_another_alert",
                  std::nullopt,
                  {{Verdict::kNoMatch, Verdict::kNoMatch, Alert::kRaise, true},
                   {Verdict::kLoggedOut, Verdict::kLoggedOut, Alert::kNone, false},
                   {Verdict::kNoMatch, Verdict::kNoMatch, Alert::kNone, true}}},
        LoginCase{"restored_logged_out_alert",
                  Verdict::kLoggedOut,
                  {{Verdict::kLoadFailed, Verdict::kLoadFailed, Alert::kNone, false},
                   {Verdict::kOk, Verdict::kOk, Alert::kCleared, true}}},
        LoginCase{"restored_other_alert",
                  Verdict::kNoMatch,
                  {{Verdict::kNoMatch, Verdict::kNoMatch, Alert::kNone, true}}}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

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
