// The collection cycle in virtual time against a back end in memory: the
// schedule of loads and presses, what the panel says, what the stop, edit and
// start buttons do at every stage, nested waits included, and that no press is
// made on the login page.
#include "cycle/collection_cycle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/fake_back_end.h"

namespace {

using cycle::CollectionCycle;
using platform::MessageBoxAnswer;
using test_support::FakeBrowserBox;
using test_support::FakeCycleView;
using test_support::FakeDom;
using test_support::FakeWindowTree;
using test_support::RecordingTimer;
using test_support::SimulatedEventLoop;
using test_support::Timeline;
using Lines = std::vector<std::string>;

constexpr const char* kLogin = "http://site/login";
constexpr const char* kCollect = "http://site/collect";
constexpr const char* kChannel = "http://site/channel";
constexpr const char* kHome = "http://site/home";
constexpr const char* kSso = "http://site/sso";

// Fixture that gives each test a whole cycle over fake pages and two recording timers. Members are
// built in declaration order, so loop_ comes first and cycle_ comes last, after everything it
// takes by reference. The timer lambdas capture this and reach cycle_ only when a timer fires,
// which happens after construction.
class CollectionCycleTest : public ::testing::Test {
 protected:
  // start_ms defaults to 0; the wrap test passes a time near the 32-bit limit instead. At() and
  // RunUntilSecond() add start_ms_, so the expected seconds read the same either way.
  explicit CollectionCycleTest(int64_t start_ms = 0) : loop_(start_ms) {
    // A login form with two button-like inputs: the generation presses by
    // position would hit both.
    login_ = &browser_.AddPage(kLogin);
    login_->Add("input", {{"id", "user"}, {"type", "text"}});
    login_->Add("input", {{"id", "password"}, {"type", "password"}});
    // The submit and reset inputs are the only captioned buttons on the login page, and no
    // expected press list names either of them.
    login_->Add("input", {{"id", "login"}, {"type", "submit"}, {"value", "登录"}});
    login_->Add("input", {{"id", "reset"}, {"type", "reset"}, {"value", "重置"}});
    collect_ = &browser_.AddPage(kCollect);
    // Only the button-like inputs whose caption holds the text may be pressed.
    collect_->Add("input", {{"id", "search"}, {"type", "text"}, {"value", "开始采集"}});
    // A hidden input and a text input both carry the start caption, yet the schedules show only
    // "press start". So a caption alone does not make an input pressable.
    collect_->Add("input", {{"id", "hint"}, {"type", "hidden"}, {"value", "开始采集"}});
    collect_->Add("input", {{"id", "save"}, {"type", "button"}, {"value", "保存设置"}});
    collect_->Add("input", {{"id", "start"}, {"type", "submit"}, {"value", "开始采集"}});
    collect_->Add("input", {{"id", "stop"}, {"type", "button"}, {"value", "停止采集"}});
    // The channel page's two buttons show up in every full cycle as "press plain" 5 s after the
    // page loads, then "press submit" 20 s later.
    channel_ = &browser_.AddPage(kChannel);
    channel_->Add("input", {{"id", "text"}, {"type", "text"}});
    channel_->Add("input", {{"id", "submit"}, {"type", "submit"}, {"value", "生成栏目"}});
    channel_->Add("input", {{"id", "plain"}, {"type", "button"}, {"value", "生成全部"}});
    // The home page has no inputs; loading it ends a cycle and arms the interval.
    home_ = &browser_.AddPage(kHome);
    // Fields in order: login, collection, channel HTML and home addresses, then round minutes "1"
    // and interval minutes "10". Tests overwrite the minutes, addresses or both before the loop
    // runs.
    settings_ = {kLogin, kCollect, kChannel, kHome, "1", "10"};
  }

  // Presses of the operator at given virtual seconds.
  void At(double seconds, std::function<void(CollectionCycle&)> press) {
    // Fractional seconds truncate to whole milliseconds, so 2.5 becomes start_ms_ + 2500. The
    // press is copied into the event, and cycle_ is reached through this.
    loop_.At(start_ms_ + static_cast<int64_t>(seconds * 1000), [this, press] { press(cycle_); });
  }
  // Tests run one second past the last expected event, for example 716 so that the 715 press is
  // included.
  void RunUntilSecond(int64_t seconds) { loop_.RunUntil(start_ms_ + seconds * 1000); }
  // Keeps the stage events and leaves out the per-second labels, which get their own test.
  Lines Schedule() const {
    return timeline_.Only({"load", "press", "panel", "countdown", "interval", "page"});
  }

  SimulatedEventLoop loop_;
  // Declared after loop_ so that Now() is read from a loop that is already built.
  int64_t start_ms_ = loop_.Now();
  // Its lines begin with seconds since the loop's start; the wrap test still expects "0 load" even
  // though it starts near the 32-bit limit.
  Timeline timeline_{loop_};
  FakeWindowTree windows_;
  // The browser writes every page load and button press into timeline_, naming each press by the
  // input's id.
  FakeBrowserBox browser_{windows_, timeline_};
  // The view writes the panel shown and hidden events and each label text into timeline_.
  FakeCycleView view_{timeline_};
  // These point at pages added to browser_ in the constructor, so arrange steps and reference
  // checks can reach them later.
  FakeDom* login_ = nullptr;
  FakeDom* collect_ = nullptr;
  FakeDom* channel_ = nullptr;
  FakeDom* home_ = nullptr;
  cycle::Settings settings_;
  // Each firing calls CountdownTick. Arming it records "countdown 1000" and stopping it records
  // "countdown 0", matching Period() being 0 when the test ends.
  RecordingTimer countdown_{loop_.CreateTimer([this] { cycle_.CountdownTick(); }), "countdown",
                            timeline_};
  // Each firing calls IntervalFired. Its period is the interval minutes times 60000, so "10" gives
  // "interval 600000".
  RecordingTimer interval_{loop_.CreateTimer([this] { cycle_.IntervalFired(); }), "interval",
                           timeline_};
  // The cycle gets the countdown timer first and the interval timer second.
  CollectionCycle cycle_{loop_, browser_, windows_, view_, settings_, {countdown_, interval_}};
};

// Trace: the start at 0 loads the collection page, 5 s later the countdown is armed and start is
// pressed, and 60 ticks later at 65 stop is pressed and the channel page loads. Plain follows at
// 70, submit at 90, and home with the interval at 110. The next cycle begins at 110 + 600 = 710.
TEST_F(CollectionCycleTest, OneWholeCycleThenTheNextOneIntervalAfterTheGenerationEnds) {
  At(0, &CollectionCycle::StartCollecting);
  RunUntilSecond(716);
  EXPECT_EQ(Schedule(), (Lines{
                            "0 panel shown",
                            "0 load http://site/collect",
                            "5 countdown 1000",
                            "5 press start",
                            "65 countdown 0",
                            "65 press stop",
                            "65 load http://site/channel",
                            "70 press plain",
                            "90 press submit",
                            "110 load http://site/home",
                            "110 interval 600000",
                            "710 panel shown",
                            "710 load http://site/collect",
                            "715 countdown 1000",
                            "715 press start",
                        }));
}

// The first tick at 6 s shows 59 and the tick at 64 shows 1. The 59 label is in expected_start and
// the 1 label in expected_end, leaving 57 labels from 58 down to 2. The tick at 65 shows 0 and
// then goes straight to the stopping text.
TEST_F(CollectionCycleTest, PanelCountsDownFrom59AndGoesStraightFromZeroToStopping) {
  At(0, &CollectionCycle::StartCollecting);
  RunUntilSecond(111);
  const Lines labels = timeline_.Only({"label"});
  const Lines expected_start = {"0 label 正在准备采集，请稍等...",
                                "6 label 距离生成页面剩余时间：59秒"};
  const Lines expected_end = {
      "64 label 距离生成页面剩余时间：1秒", "65 label 距离生成页面剩余时间：0秒",
      "65 label 正在停止采集中...",         "65 label 正在准备生成HTML",
      "70 label 正在生成HTML页面",          "110 label 采集完成，等待下一轮采集。",
  };
  ASSERT_EQ(labels.size(), 2u + 57u + expected_end.size());  // 59 down to 1, one label each
  EXPECT_EQ(Lines(labels.begin(), labels.begin() + 2), expected_start);
  EXPECT_EQ(Lines(labels.end() - expected_end.size(), labels.end()), expected_end);
  EXPECT_EQ(cycle_.RemainingSeconds(), 0);
}

// One table row: the minutes text put into the settings, actions run at virtual seconds, the event
// prefixes to keep, and the expected lines.
struct ScheduleCase {
  std::string name;
  std::string round_minutes;
  std::string interval_minutes;
  std::vector<std::pair<
      double, std::function<void(CollectionCycle&, SimulatedEventLoop&, cycle::Settings&)>>>
      actions;
  int64_t run_until_s;
  std::vector<std::string> kept;  // event prefixes compared
  Lines expected;
};

// Lets gtest print a failing row by its name instead of by its bytes.
void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }

void Start(CollectionCycle& c, SimulatedEventLoop&, cycle::Settings&) { c.StartCollecting(); }
void Stop(CollectionCycle& c, SimulatedEventLoop&, cycle::Settings&) { c.StopCycle(); }
// The answer is queued before EditSettings, because the loop answers the next message box from
// this queue when the question is shown.
void EditYes(CollectionCycle& c, SimulatedEventLoop& loop, cycle::Settings&) {
  loop.AnswerNextMessageBox(MessageBoxAnswer::kYes);
  c.EditSettings();
}
void EditNo(CollectionCycle& c, SimulatedEventLoop& loop, cycle::Settings&) {
  loop.AnswerNextMessageBox(MessageBoxAnswer::kNo);
  c.EditSettings();
}
// Changes the settings text mid-run. ChangedIntervalAppliesAtTheNextArming shows the cycle reading
// the new value at its next arming.
auto SetInterval(std::string minutes) {
  return [minutes](CollectionCycle&, SimulatedEventLoop&, cycle::Settings& s) {
    s.interval_minutes = minutes;
  };
}
// Stands for a schedule resumed with its first cycle due after first_due_ms. The rows show the
// panel shown and the interval armed with that delay.
auto Resume(int32_t first_due_ms) {
  return [first_due_ms](CollectionCycle& c, SimulatedEventLoop&, cycle::Settings&) {
    c.ResumeSchedule(first_due_ms);
  };
}
// Asks the loop to quit; the quit row shows that no step runs after that point.
auto Quit() {
  return [](CollectionCycle&, SimulatedEventLoop& loop, cycle::Settings&) { loop.RequestQuit(); };
}

class CycleScheduleTest : public CollectionCycleTest,
                          public ::testing::WithParamInterface<ScheduleCase> {};

// Actions are scheduled at absolute milliseconds. This fixture keeps start_ms_ at 0, so these are
// the same times At() would use.
TEST_P(CycleScheduleTest, FollowsTheSchedule) {
  const ScheduleCase& c = GetParam();
  // Set before the loop runs, so the start at 0 already reads these minutes.
  settings_.round_minutes = c.round_minutes;
  settings_.interval_minutes = c.interval_minutes;
  for (const auto& [second, action] : c.actions) {
    loop_.At(static_cast<int64_t>(second * 1000),
             [this, action = action] { action(cycle_, loop_, settings_); });
  }
  RunUntilSecond(c.run_until_s);
  EXPECT_EQ(timeline_.Only(c.kept), c.expected);
}

// Filters for rows that only check presses, only collection loads, or every stage event.
const std::vector<std::string> kPresses = {"press"};
const std::vector<std::string> kCollectLoads = {"load http://site/collect"};
const std::vector<std::string> kStages = {"load", "press",     "panel",
                                          "page", "countdown", "interval"};

// Worked rows: two round minutes with a one-minute interval gives home at 170 and a firing at 230.
// The second cycle, 230 to 400, outlasts 60 s, so the third starts right at 400. Changing the
// interval to "5" at 300 makes the cycle after the 820 home begin at 1120, then again at 1420.
// 40000 minutes is 2,400,000,000 ms, held at 2147483647. Zero or negative round minutes press stop
// on the first tick, at 6 s.
INSTANTIATE_TEST_SUITE_P(
    CollectionCycle, CycleScheduleTest,
    // One row a line, as a table reads.
    // clang-format off
    ::testing::Values(
        ScheduleCase{"FullWidthMinutesCountTheSame", "\xA3\xB1", "10", {{0, Start}}, 100, kPresses,
                     {"5 press start", "65 press stop", "70 press plain", "90 press submit"}},
        ScheduleCase{"StopWhileCollectingBeforeAnyCycleLeavesItIdle", "1", "10",
                     {{0, Start}, {30, Stop}}, 2000, kStages,
                     {"0 panel shown", "0 load http://site/collect", "5 countdown 1000",
                      "5 press start", "30 panel hidden", "30 countdown 0",
                      "30 load http://site/login"}},
        ScheduleCase{"StopWhileCollectingAfterACycleStopsTheInterval", "1", "10",
                     {{0, Start}, {740, Stop}}, 3000, {"load", "panel", "press start", "interval"},
                     {"0 panel shown", "0 load http://site/collect", "5 press start",
                      "65 load http://site/channel", "110 load http://site/home",
                      "110 interval 600000", "710 panel shown", "710 load http://site/collect",
                      "715 press start", "740 panel hidden", "740 interval 0",
                      "740 load http://site/login"}},
        ScheduleCase{"StopInThePageLoadWaitAbandonsThePressAndTheCount", "1", "10",
                     {{0, Start}, {3, Stop}}, 3000, kStages,
                     {"0 panel shown", "0 load http://site/collect", "3 panel hidden",
                      "3 load http://site/login"}},
        // The stop loads the login page: a press left to run would land on it.
        ScheduleCase{"StopDuringTheGenerationWaitsAbandonsTheRemainingSteps", "1", "10",
                     {{0, Start}, {80, Stop}}, 3000, {"load", "press", "panel", "interval"},
                     {"0 panel shown", "0 load http://site/collect", "5 press start",
                      "65 press stop", "65 load http://site/channel", "70 press plain",
                      "80 panel hidden", "80 load http://site/login"}},
        ScheduleCase{"StopThenStartInsideTheAbandonedWaitRunsAWholeNewCycle", "1", "10",
                     {{0, Start}, {80, Stop}, {81, Start}}, 192, kStages,
                     {"0 panel shown", "0 load http://site/collect", "5 countdown 1000",
                      "5 press start", "65 countdown 0", "65 press stop",
                      "65 load http://site/channel", "70 press plain", "80 panel hidden",
                      "80 load http://site/login", "81 panel shown", "81 load http://site/collect",
                      "86 countdown 1000", "86 press start", "146 countdown 0", "146 press stop",
                      "146 load http://site/channel", "151 press plain", "171 press submit",
                      "191 load http://site/home", "191 interval 600000"}},
        // Only stops end a waiting handler: a start inside the generation
        // waits leaves the generation to finish, as it always did. The next
        // 停止采集 finds the home page shown and nothing to press.
        ScheduleCase{"StartDuringTheGenerationWaitsLetsTheGenerationFinish", "1", "10",
                     {{0, Start}, {80, Start}}, 191, {"load", "press", "interval"},
                     {"0 load http://site/collect", "5 press start", "65 press stop",
                      "65 load http://site/channel", "70 press plain",
                      "80 load http://site/collect", "85 press start", "90 press submit",
                      "110 load http://site/home", "110 interval 600000",
                      "145 load http://site/channel", "150 press plain", "170 press submit",
                      "190 load http://site/home"}},
        ScheduleCase{"EditSettingsAnsweredNoChangesNothing", "1", "10",
                     {{0, Start}, {30, EditNo}}, 111, kStages,
                     {"0 panel shown", "0 load http://site/collect", "5 countdown 1000",
                      "5 press start", "65 countdown 0", "65 press stop",
                      "65 load http://site/channel", "70 press plain", "90 press submit",
                      "110 load http://site/home", "110 interval 600000"}},
        ScheduleCase{"EditSettingsAnsweredYesAfterACycleShowsSettingsAndStopsTheSchedule", "1",
                     "10", {{0, Start}, {200, EditYes}}, 3000,
                     {"load", "panel", "page", "press start", "interval"},
                     {"0 panel shown", "0 load http://site/collect", "5 press start",
                      "65 load http://site/channel", "110 load http://site/home",
                      "110 interval 600000", "200 panel hidden", "200 interval 0",
                      "200 load http://site/login", "200 page 0"}},
        ScheduleCase{"EditSettingsAnsweredYesDuringAGenerationWaitAbandonsTheRemainingSteps",
                     "1", "10", {{0, Start}, {95, EditYes}}, 3000, kStages,
                     {"0 panel shown", "0 load http://site/collect", "5 countdown 1000",
                      "5 press start", "65 countdown 0", "65 press stop",
                      "65 load http://site/channel", "70 press plain", "90 press submit",
                      "95 panel hidden", "95 load http://site/login", "95 page 0"}},
        ScheduleCase{"StartPressedTwiceWithinFiveSecondsPressesStartTwiceAndRestartsTheCount",
                     "1", "10", {{0, Start}, {2, Start}}, 113, kStages,
                     {"0 panel shown", "0 load http://site/collect", "2 panel shown",
                      "2 load http://site/collect", "7 countdown 1000", "7 press start",
                      "7 press start", "67 countdown 0", "67 press stop",
                      "67 load http://site/channel", "72 press plain", "92 press submit",
                      "112 load http://site/home", "112 interval 600000"}},
        ScheduleCase{"CyclesStartEveryIntervalFromTheFirstGenerationEndWhateverEachTakes", "1",
                     "10", {{0, Start}}, 1911, kCollectLoads,
                     {"0 load http://site/collect", "710 load http://site/collect",
                      "1310 load http://site/collect", "1910 load http://site/collect"}},
        ScheduleCase{"ChangedIntervalAppliesAtTheNextArming", "1", "10",
                     {{0, Start}, {300, SetInterval("5")}}, 1421, kCollectLoads,
                     {"0 load http://site/collect", "710 load http://site/collect",
                      "1120 load http://site/collect", "1420 load http://site/collect"}},
        ScheduleCase{"ZeroIntervalStopsAfterTheFirstCycle", "1", "0", {{0, Start}}, 5000,
                     {"load", "interval"},
                     {"0 load http://site/collect", "65 load http://site/channel",
                      "110 load http://site/home"}},
        ScheduleCase{"IntervalWithoutANumberStopsAfterTheFirstCycle", "1", "soon", {{0, Start}},
                     5000, kCollectLoads, {"0 load http://site/collect"}},
        ScheduleCase{"IntervalShorterThanACycleHoldsItsFiringUntilTheHomePageSoCyclesRunBackToBack", "2",
                     "1", {{0, Start}}, 600, kPresses,
                     {"5 press start", "125 press stop", "130 press plain", "150 press submit",
                      "235 press start", "355 press stop", "360 press plain", "380 press submit",
                      "405 press start", "525 press stop", "530 press plain", "550 press submit",
                      "575 press start"}},
        ScheduleCase{"ZeroMinutesOfCollectingGenerateOnTheFirstTick", "0", "10", {{0, Start}}, 60,
                     kPresses,
                     {"5 press start", "6 press stop", "11 press plain", "31 press submit"}},
        ScheduleCase{"NegativeMinutesOfCollectingGenerateOnTheFirstTick", "-3", "10",
                     {{0, Start}}, 60, kPresses,
                     {"5 press start", "6 press stop", "11 press plain", "31 press submit"}},
        ScheduleCase{"IntervalTooLongForATimerIsHeldAtTheLongestPeriod", "1", "40000",
                     {{0, Start}}, 200, {"interval"}, {"110 interval 2147483647"}},
        // A schedule that ran when the program last ended goes on at its start.
        ScheduleCase{"ResumedScheduleStartsItsFirstCycleWhenDueThenKeepsTheInterval", "1", "10",
                     {{0, Resume(300000)}}, 1011, {"load", "panel", "interval"},
                     {"0 panel shown", "0 interval 300000", "300 interval 0", "300 panel shown",
                      "300 load http://site/collect", "365 load http://site/channel",
                      "410 load http://site/home", "410 interval 600000", "1010 panel shown",
                      "1010 load http://site/collect"}},
        ScheduleCase{"ResumedScheduleDueAlreadyStartsItsFirstCycleAtOnce", "1", "10",
                     {{0, Resume(0)}}, 111, {"load", "interval"},
                     {"0 load http://site/collect", "65 load http://site/channel",
                      "110 load http://site/home", "110 interval 600000"}},
        ScheduleCase{"StopWhileAResumedScheduleWaitsKeepsItStopped", "1", "10",
                     {{0, Resume(300000)}, {100, Stop}}, 2000, kStages,
                     {"0 panel shown", "0 interval 300000", "100 panel hidden",
                      "100 interval 0", "100 load http://site/login"}},
        ScheduleCase{"StartWhileAResumedScheduleWaitsTakesItsPlace", "1", "10",
                     {{0, Resume(300000)}, {100, Start}}, 811, {"load http://site/collect",
                     "interval"},
                     {"0 interval 300000", "100 interval 0", "100 load http://site/collect",
                      "210 interval 600000", "810 load http://site/collect"}},
        ScheduleCase{"QuitDuringAGenerationWaitEndsTheHandlerThere", "1", "10",
                     {{0, Start}, {75, Quit()}}, 2000, {"load", "press", "interval"},
                     {"0 load http://site/collect", "5 press start", "65 press stop",
                      "65 load http://site/channel", "70 press plain"}}),
    // clang-format on
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return info.param.name; });

// What the back end does in a login-page case, before the cycle starts.
struct BackEndSetup {
  // References into the fixture, so an arrange step changes the same browser, settings and pages
  // the cycle uses.
  FakeBrowserBox& browser;
  cycle::Settings& settings;
  FakeDom& collect;
  FakeDom& channel;
};

struct LoginPageCase {
  std::string name;
  // Runs once, before the start is scheduled.
  std::function<void(BackEndSetup&)> arrange;
  // Every press expected from 0 to 716 s, each line with its second.
  Lines presses;  // over one whole cycle and the start of the next
};

// Lets gtest print a failing row by its name.
void PrintTo(const LoginPageCase& c, std::ostream* out) { *out << c.name; }

class CycleOnTheLoginPageTest : public CollectionCycleTest,
                                public ::testing::WithParamInterface<LoginPageCase> {};

// Every press the login page is shown for is left out; every other step keeps
// its time.
TEST_P(CycleOnTheLoginPageTest, SkipsThePressesOnTheLoginPageAndKeepsEveryOtherStep) {
  // Built from fixture members, so arrange runs before the first load and its redirects and
  // settings are in place from second 0.
  BackEndSetup setup{browser_, settings_, *collect_, *channel_};
  GetParam().arrange(setup);
  At(0, &CollectionCycle::StartCollecting);
  RunUntilSecond(716);
  EXPECT_EQ(timeline_.Only({"press"}), GetParam().presses);
  // In every row the loads keep the requested addresses and the timers keep their times. Only
  // presses ever disappear, so a skipped press keeps the cycle's time.
  EXPECT_EQ(
      timeline_.Only({"load", "panel", "countdown", "interval"}),
      (Lines{"0 panel shown", "0 load http://site/collect", "5 countdown 1000", "65 countdown 0",
             "65 load http://site/channel", "110 load http://site/home", "110 interval 600000",
             "710 panel shown", "710 load http://site/collect", "715 countdown 1000"}));
  // The prefixes match the status labels only, not the countdown labels.
  EXPECT_EQ(timeline_.Only({"label 正在", "label 采集完成"}),
            (Lines{"0 label 正在准备采集，请稍等...", "65 label 正在停止采集中...",
                   "65 label 正在准备生成HTML", "70 label 正在生成HTML页面",
                   "110 label 采集完成，等待下一轮采集。", "710 label 正在准备采集，请稍等..."}));
}

// A full cycle's four presses plus the next cycle's start press.
const Lines kEveryPress = {"5 press start", "65 press stop", "70 press plain", "90 press submit",
                           "715 press start"};
// Only the collection page's presses; the channel page was taken for the login page.
const Lines kCollectionPressesOnly = {"5 press start", "65 press stop", "715 press start"};

// Setting login_url to the collection address drops start and stop but keeps plain and submit. The
// channel address with "#login" still matches the channel page. "login?x=1" matches no page, so
// every press stays. A password input that is shown marks a page; a hidden one does not.
INSTANTIATE_TEST_SUITE_P(
    CollectionCycle, CycleOnTheLoginPageTest,
    // One row a line, as a table reads.
    // clang-format off
    ::testing::Values(
        LoginPageCase{"SessionLostEveryPageSentOnToTheLoginPageGetsNoPress",
                      [](BackEndSetup& b) {
                        // Every page except the login page sends the browser on to it, so no press
                        // lands anywhere.
                        for (const char* page : {kCollect, kChannel, kHome}) {
                          b.browser.Redirect(page, kLogin);
                        }
                      },
                      {}},
        LoginPageCase{"CollectionAddressThatIsTheLoginAddressGetsNoPressOfItsButtons",
                      [](BackEndSetup& b) { b.settings.login_url = kCollect; },
                      {"70 press plain", "90 press submit"}},
        LoginPageCase{"ChannelPageAtTheLoginAddressWithAFragmentGetsNoGenerationPress",
                      [](BackEndSetup& b) {
                        // Only a fragment separates this login address from the channel page, and
                        // that is enough for the channel page to count as the login page.
                        b.settings.login_url = std::string(kChannel) + "#login";
                      },
                      kCollectionPressesOnly},
        LoginPageCase{"SentThroughTheLoginAddressToAPageWithoutPasswordGetsNoPress",
                      [](BackEndSetup& b) {
                        // The page reached through the login address has captioned buttons but no
                        // password input. It still gets no press, because the browser passed
                        // through the login address.
                        FakeDom& sso = b.browser.AddPage(kSso);
                        sso.Add("input", {{"id", "scan"}, {"type", "button"}, {"value", "扫码登录"}});
                        sso.Add("input", {{"id", "sms"}, {"type", "button"}, {"value", "短信登录"}});
                        // The chain runs channel, then login, then sso. The load line still names
                        // the channel address.
                        b.browser.Redirect(kChannel, kLogin);
                        b.browser.Redirect(kLogin, kSso);
                      },
                      kCollectionPressesOnly},
        LoginPageCase{"ShownPasswordInputOnTheChannelPageGetsNoGenerationPress",
                      [](BackEndSetup& b) {
                        // A password input that is shown is enough to mark the channel page.
                        b.channel.Add("input", {{"id", "pass"}, {"type", "password"}});
                      },
                      kCollectionPressesOnly},
        LoginPageCase{"ShownPasswordInputOnTheCollectionPageGetsNoCollectionPress",
                      [](BackEndSetup& b) {
                        b.collect.Add("input", {{"id", "pass"}, {"type", "password"}});
                      },
                      {"70 press plain", "90 press submit"}},
        LoginPageCase{"HiddenPasswordInputsChangeNothing",
                      [](BackEndSetup& b) {
                        // Hidden by a display style here and by a hidden attribute on the channel
                        // page. Neither input counts, so every press stays.
                        b.collect.Add("input", {{"id", "pass"}, {"type", "password"}})
                            .style["display"] = "none";
                        b.channel.Add("input",
                                      {{"id", "pass"}, {"type", "password"}, {"hidden", true}});
                      },
                      kEveryPress},
        LoginPageCase{"LoginAddressWithAQueryTakesNoOtherPageForIt",
                      [](BackEndSetup& b) { b.settings.login_url = "http://site/login?x=1"; },
                      kEveryPress}),
    // clang-format on
    [](const ::testing::TestParamInfo<LoginPageCase>& info) { return info.param.name; });

// With both addresses empty, the collection and channel loads are left out. The home page still
// loads at 110, so the timing stays the same.
TEST_F(CollectionCycleTest, EmptyAddressesLeaveThePageAsItIs) {
  settings_.collect_url = "";
  settings_.channel_html_url = "";
  At(0, &CollectionCycle::StartCollecting);
  RunUntilSecond(120);
  EXPECT_EQ(timeline_.Only({"load"}), (Lines{"110 load http://site/home"}));
}

TEST_F(CollectionCycleTest, EditSettingsAsksTheQuestionTitledReminder) {
  // Queued first so the question gets an answer. Answering No leaves the cycle as it was.
  loop_.AnswerNextMessageBox(MessageBoxAnswer::kNo);
  cycle_.EditSettings();
  ASSERT_EQ(loop_.MessageBoxes().size(), 1u);
  EXPECT_EQ(loop_.MessageBoxes()[0].text,
            "如果程序正在采集中你修改配置，采集将会终止。\r\n是否继续执行修改配置操作？");
  EXPECT_EQ(loop_.MessageBoxes()[0].title, "提醒");
  EXPECT_EQ(loop_.MessageBoxes()[0].buttons, platform::MessageBoxButtons::kYesNo);
}

// Cycle k starts at 110 + (k - 1) × 120 s. After all cycles, only the home page keeps a reference,
// the countdown is stopped, and the interval period is 2 × 60000.
TEST_F(CollectionCycleTest, TenThousandCyclesLeaveNoPageObjectHeldAndTheTimersAsScheduled) {
  settings_.interval_minutes = "2";
  At(0, &CollectionCycle::StartCollecting);
  // The first generation ends at 110 s; every later cycle starts 120 s apart.
  const int64_t end_of_last_generation_s = 110 + 9999 * 120 + 110;
  RunUntilSecond(end_of_last_generation_s + 1);
  EXPECT_EQ(timeline_.Only({"press stop"}).size(), 10000u);
  EXPECT_EQ(collect_->LiveReferences(), 0u);
  EXPECT_EQ(channel_->LiveReferences(), 0u);
  EXPECT_EQ(home_->LiveReferences(), 1u) << "only the browser window's own document";
  EXPECT_EQ(countdown_.Period(), 0);
  EXPECT_EQ(interval_.Period(), 120000);
  EXPECT_EQ(view_.Label(), "采集完成，等待下一轮采集。");
}

// An unattended tool passes the point where a 32-bit millisecond count wraps
// (49.7 days of uptime); the schedule must not notice.
class CycleAcrossTickWrapTest : public CollectionCycleTest {
 protected:
  // The start is 2^32 - 30000 ms, so the 32-bit count wraps at second 30, inside the first
  // countdown from 5 to 65.
  CycleAcrossTickWrapTest() : CollectionCycleTest((int64_t{1} << 32) - 30000) {}
};

// With a two-minute interval the first home comes at 110, and the collection loads follow 120 s
// apart: 230, 350, 470 and 590. These are the same as without a wrap.
TEST_F(CycleAcrossTickWrapTest, ScheduleRunsOnUnchangedAcrossTheWrap) {
  settings_.interval_minutes = "2";
  At(0, &CollectionCycle::StartCollecting);
  RunUntilSecond(600);
  EXPECT_EQ(timeline_.Only({"load http://site/collect", "press"}),
            (Lines{"0 load http://site/collect",
                   "5 press start",
                   "65 press stop",
                   "70 press plain",
                   "90 press submit",
                   "230 load http://site/collect",
                   "235 press start",
                   "295 press stop",
                   "300 press plain",
                   "320 press submit",
                   "350 load http://site/collect",
                   "355 press start",
                   "415 press stop",
                   "420 press plain",
                   "440 press submit",
                   "470 load http://site/collect",
                   "475 press start",
                   "535 press stop",
                   "540 press plain",
                   "560 press submit",
                   "590 load http://site/collect",
                   "595 press start"}));
}

// One conversion row: the minutes text, the expected countdown seconds, and the expected interval
// period in milliseconds.
struct MinutesCase {
  std::string minutes;
  int32_t collecting_seconds;
  int32_t interval_ms;
};

// Worked rows: "35791" × 60 gives 2,147,460 seconds and 2,147,460,000 ms, just under 2147483647,
// while "35792" goes over and is held there. "35791395" × 60 = 2,147,483,700, which wraps to
// -2,147,483,596. Negative minutes keep negative seconds but give a period of 0. Leading spaces
// and trailing text are ignored, and text with no number gives 0.
TEST(CycleMinutesTest, MinutesBecomeSecondsAndPeriods) {
  // One row a line, as a table reads.
  // clang-format off
  const MinutesCase cases[] = {
      {"1", 60, 60000},
      {"10", 600, 600000},
      {"\xA3\xB1\xA3\xB0", 600, 600000},  // full-width 10
      {" 3 minutes", 180, 180000},
      {"0", 0, 0},
      {"-5", -300, 0},
      {"abc", 0, 0},
      {"", 0, 0},
      {"35791", 2147460, 2147460000},
      {"35792", 2147520, 2147483647},
      {"-40000", -2400000, 0},
      // Seconds keep the low 32 bits of the product, as a 32-bit count does.
      {"35791395", -2147483596, 2147483647},
  };
  // clang-format on
  for (const MinutesCase& c : cases) {
    // Each failure is reported with the minutes text of its row.
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(CollectionCycle::CollectingSeconds(c.minutes), c.collecting_seconds);
    EXPECT_EQ(CollectionCycle::IntervalPeriodMs(c.minutes), c.interval_ms);
  }
}

}  // namespace
