// What the operator is told about a cycle: one verdict naming the root cause,
// and an alert only when the state turns.
#include "cycle/verdict.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journal/journal_line.h"

#include "tests/support/row_names.h"

namespace {

using cycle::Alert;
using cycle::Outcome;
using cycle::StepRecord;
using cycle::Verdict;
using test_support::RowName;
using test_support::operator<<;

// Each record is default-constructed and only its outcome is set, so the verdict rows depend on
// outcomes alone.
std::vector<StepRecord> Steps(const std::vector<Outcome>& outcomes) {
  std::vector<StepRecord> steps;
  for (const Outcome outcome : outcomes) {
    steps.emplace_back();
    steps.back().outcome = outcome;
  }
  return steps;
}

struct VerdictCase {
  std::string name;
  std::vector<Outcome> outcomes;
  Verdict expected;
};

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTest, NamesTheRootCause) {
  // Tokens are compared instead of Verdict values, so a mismatch prints as readable strings on
  // both sides.
  EXPECT_EQ(cycle::VerdictToken(cycle::VerdictOf(Steps(GetParam().outcomes))),
            std::string(cycle::VerdictToken(GetParam().expected)));
}

// kLoaded names kFinished, so rows read as a load that finished, next to kPressed for a press that
// went through.
constexpr Outcome kLoaded = Outcome::kFinished;
constexpr Outcome kPressed = Outcome::kPressed;

// The rows fix the rank among bad outcomes: renderer gone, then logged out, then load failed, then
// no match. Order within the cycle does not matter: NoMatch before HttpError still gives
// load-failed.
INSTANTIATE_TEST_SUITE_P(
    Cycles, VerdictTest,
    ::testing::Values(
        VerdictCase{"NoStepsIsOk", {}, Verdict::kOk},
        VerdictCase{"EveryLoadFinishedAndEveryPressPressedIsOk",
                    {kLoaded, kPressed, kPressed, kPressed, kLoaded, kLoaded},
                    Verdict::kOk},
        VerdictCase{"HttpErrorIsLoadFailed", {kLoaded, Outcome::kHttpError}, Verdict::kLoadFailed},
        VerdictCase{
            "NetworkErrorIsLoadFailed", {Outcome::kNetworkError, kPressed}, Verdict::kLoadFailed},
        VerdictCase{"StillLoadingAtTheEndIsLoadFailed",
                    {kLoaded, Outcome::kStillLoading},
                    Verdict::kLoadFailed},
        VerdictCase{"APressWithoutAMatchIsNoMatch",
                    {kLoaded, Outcome::kNoMatch, kPressed},
                    Verdict::kNoMatch},
        VerdictCase{"APressSkippedOnTheLoginPageIsLoggedOut",
                    {kLoaded, Outcome::kLoggedOut, kLoaded},
                    Verdict::kLoggedOut},
        VerdictCase{"LoadFailedOutranksTheNoMatchItCaused",
                    {Outcome::kNetworkError, Outcome::kNoMatch},
                    Verdict::kLoadFailed},
        VerdictCase{"LoadFailedOutranksANoMatchBeforeIt",
                    {Outcome::kNoMatch, Outcome::kHttpError},
                    Verdict::kLoadFailed},
        VerdictCase{"LoggedOutOutranksLoadFailed",
                    {Outcome::kHttpError, Outcome::kLoggedOut, Outcome::kNoMatch},
                    Verdict::kLoggedOut},
        VerdictCase{"RendererGoneOutranksEverything",
                    {Outcome::kLoggedOut, Outcome::kRendererGone, Outcome::kNetworkError,
                     Outcome::kNoMatch},
                    Verdict::kRendererGone}),
    RowName<VerdictCase>);

// What a press set off decides whether it was refused: all of it refused, and
// something at all.
struct PressCase {
  std::string name;
  // std::nullopt means what the press set off was not seen, which is no failure. An empty vector
  // means it was seen and set off nothing, which is also no failure. Refusal needs at least one
  // request, and every request refused.
  std::optional<std::vector<cycle::PressRequest>> set_off;
  std::vector<Outcome> other_steps;
  Verdict expected;
};

class PressRefusedTest : public ::testing::TestWithParam<PressCase> {};

TEST_P(PressRefusedTest, NamesTheRootCause) {
  // The press is appended after the other steps with outcome kPressed, so only its set_off list
  // can make the cycle press-refused.
  std::vector<StepRecord> steps = Steps(GetParam().other_steps);
  steps.emplace_back();
  steps.back().kind = cycle::StepKind::kPress;
  steps.back().outcome = kPressed;
  steps.back().set_off = GetParam().set_off;
  EXPECT_EQ(cycle::VerdictToken(cycle::VerdictOf(steps)),
            std::string(cycle::VerdictToken(GetParam().expected)));
  // A press's mark agrees with the verdict it alone gives.
  EXPECT_EQ(cycle::StandingOf(steps.back()), cycle::StandingOf(cycle::VerdictOf({steps.back()})));
}

using Kind = cycle::PressRequest::Kind;
// Fields run kind, method, path, status, error text. Per the rows: a 401 or 500 form, and a
// connection error with status 0, count as refused. kLink200 and kSent, with status 0 and no
// error, count as answered. For example, {kForm401, kLink200} gives ok, while {kDown, kForm401}
// gives press-refused.
const cycle::PressRequest kForm401{Kind::kForm, "POST", "/a", 401, ""};
const cycle::PressRequest kForm500{Kind::kForm, "POST", "/a", 500, ""};
const cycle::PressRequest kDown{Kind::kForm, "POST", "/a", 0, "net::ERR_CONNECTION_REFUSED"};
const cycle::PressRequest kLink200{Kind::kNavigation, "GET", "/b", 0, ""};
const cycle::PressRequest kSent{Kind::kBackground, "POST", "/c", 0, ""};

INSTANTIATE_TEST_SUITE_P(
    Presses, PressRefusedTest,
    ::testing::Values(
        PressCase{"Refused401", {{kForm401}}, {kLoaded}, Verdict::kPressRefused},
        PressCase{"Refused500", {{kForm500}}, {kLoaded}, Verdict::kPressRefused},
        PressCase{"ConnectionRefused", {{kDown, kForm401}}, {}, Verdict::kPressRefused},
        PressCase{
            "NothingSetOffIsNoFailure", {std::vector<cycle::PressRequest>{}}, {}, Verdict::kOk},
        PressCase{"NotSeenIsNoFailure", std::nullopt, {}, Verdict::kOk},
        PressCase{"NavigatedTo200", {{kLink200}}, {}, Verdict::kOk},
        PressCase{"OneAnsweredAmongTheRefused", {{kForm401, kLink200}}, {}, Verdict::kOk},
        PressCase{"BackgroundSentCountsAsAnswered", {{kForm401, kSent}}, {}, Verdict::kOk},
        PressCase{"OutranksNoMatch", {{kForm401}}, {Outcome::kNoMatch}, Verdict::kPressRefused},
        PressCase{
            "LoadFailedOutranksIt", {{kDown}}, {Outcome::kNetworkError}, Verdict::kLoadFailed},
        PressCase{"LoggedOutOutranksIt", {{kForm401}}, {Outcome::kLoggedOut}, Verdict::kLoggedOut}),
    RowName<PressCase>);

// A step stands as the verdict a cycle of it alone would get: a mark never
// disagrees with the verdict.
TEST(StandingTest, EachOutcomeStandsAsTheVerdictItAloneGives) {
  // The step keeps every default except its outcome, so the standing below depends on the outcome
  // alone.
  const auto step_of = [](Outcome outcome) {
    cycle::StepRecord step;
    step.outcome = outcome;
    return step;
  };
  // The list includes kHeld and kDropped as well as the outcomes with tokens. For each one, the
  // step's standing must equal the standing of the verdict a one-step cycle of it gets.
  for (const Outcome outcome :
       {Outcome::kFinished, Outcome::kHttpError, Outcome::kNetworkError, Outcome::kStillLoading,
        Outcome::kPressed, Outcome::kNoMatch, Outcome::kLoggedOut, Outcome::kRendererGone,
        Outcome::kHeld, Outcome::kDropped}) {
    SCOPED_TRACE(cycle::OutcomeToken(outcome));
    EXPECT_EQ(cycle::StandingOf(step_of(outcome)),
              cycle::StandingOf(cycle::VerdictOf({step_of(outcome)})));
  }
  // These three lines pin one outcome to each level, so the equality check above cannot pass by
  // mapping everything to the same standing.
  EXPECT_EQ(cycle::StandingOf(step_of(Outcome::kHeld)), cycle::Standing::kGood);
  EXPECT_EQ(cycle::StandingOf(step_of(Outcome::kNoMatch)), cycle::Standing::kAttention);
  EXPECT_EQ(cycle::StandingOf(step_of(Outcome::kStillLoading)), cycle::Standing::kFailure);
}

TEST(OutcomeTokenTest, EachOutcomeHasItsOwnToken) {
  const std::vector<std::pair<Outcome, std::string>> expected{
      {Outcome::kFinished, "finished"},
      {Outcome::kHttpError, "http-error"},
      {Outcome::kNetworkError, "network-error"},
      {Outcome::kStillLoading, "still-loading"},
      {Outcome::kPressed, "pressed"},
      {Outcome::kNoMatch, "no-match"},
      {Outcome::kLoggedOut, "logged-out"},
      {Outcome::kRendererGone, "renderer-gone"}};
  // Each outcome is paired with a distinct token, so two outcomes sharing a token would fail one
  // of these checks.
  for (const auto& [outcome, token] : expected) EXPECT_EQ(cycle::OutcomeToken(outcome), token);
}

TEST(VerdictTokenTest, EachVerdictHasItsOwnToken) {
  const std::vector<std::pair<Verdict, std::string>> expected{
      {Verdict::kOk, "ok"},
      {Verdict::kLoggedOut, "logged-out"},
      {Verdict::kNoMatch, "no-match"},
      {Verdict::kLoadFailed, "load-failed"},
      {Verdict::kRendererGone, "renderer-gone"}};
  // These are the strings VerdictTest and PressRefusedTest compare, so a changed token shows up
  // here first.
  for (const auto& [verdict, token] : expected) EXPECT_EQ(cycle::VerdictToken(verdict), token);
}

// --- Alerts, cycle after cycle in virtual time -------------------------------

struct Seen {
  // Virtual time in seconds, passed straight to NextAlert; no clock is read.
  int64_t at;  // seconds
  Verdict verdict;
  Alert alert;
  // failed_for is only checked on rows whose alert is kCleared; other rows leave it 0.
  int64_t failed_for;  // with kCleared
};

struct AlertCase {
  std::string name;
  std::vector<Seen> cycles;
};

class AlertTest : public ::testing::TestWithParam<AlertCase> {};

TEST_P(AlertTest, AlertsOnlyWhenTheStateTurns) {
  // A default AlertState stands for no cycle seen yet. A first failing cycle raises from this
  // state, and a first ok stays quiet.
  cycle::AlertState state;
  for (std::size_t i = 0; i < GetParam().cycles.size(); ++i) {
    const Seen& seen = GetParam().cycles[i];
    const cycle::AlertDecision decision = cycle::NextAlert(state, seen.verdict, seen.at);
    EXPECT_EQ(decision.alert, seen.alert) << "cycle " << i;
    if (seen.alert == Alert::kCleared) {
      EXPECT_EQ(decision.failed_for, seen.failed_for) << "cycle " << i;
    }
    // The next state is carried forward, so each cycle is judged against the one before it.
    // Without this, every cycle would look like the first.
    state = decision.next;
  }
}

constexpr Verdict kOk = Verdict::kOk;
constexpr Alert kNone = Alert::kNone;
constexpr Alert kRaise = Alert::kRaise;
constexpr Alert kCleared = Alert::kCleared;

// failed_for is measured from the first failing cycle of the current run. In TheFirstOkAfter, the
// run starts at 600 and clears at 1800, giving 1200; the LoggedOut at 1200 does not restart it. In
// FailingAgain, the run restarts at 1200 and clears at 2100, giving 900.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AlertTest,
    ::testing::Values(
        AlertCase{"OkFromTheStartIsQuiet", {{0, kOk, kNone, 0}, {600, kOk, kNone, 0}}},
        AlertCase{"FailingFromTheFirstCycleAlertsOnce",
                  {{0, Verdict::kLoggedOut, kRaise, 0}, {600, Verdict::kLoggedOut, kNone, 0}}},
        AlertCase{"TurningBadAlertsOnceAndStayingBadIsQuiet",
                  {{0, kOk, kNone, 0},
                   {600, Verdict::kNoMatch, kRaise, 0},
                   {1200, Verdict::kNoMatch, kNone, 0},
                   {1800, Verdict::kNoMatch, kNone, 0}}},
        AlertCase{"AnotherBadVerdictWhileFailingIsQuiet",
                  {{0, Verdict::kLoadFailed, kRaise, 0},
                   {600, Verdict::kLoggedOut, kNone, 0},
                   {1200, Verdict::kRendererGone, kNone, 0}}},
        AlertCase{"TheFirstOkAfterClearsWithTheTimeSinceTheFirstFailure",
                  {{0, kOk, kNone, 0},
                   {600, Verdict::kLoadFailed, kRaise, 0},
                   {1200, Verdict::kLoggedOut, kNone, 0},
                   {1800, kOk, kCleared, 1200},
                   {2400, kOk, kNone, 0}}},
        AlertCase{"FailingAgainAfterClearingAlertsAgain",
                  {{0, Verdict::kNoMatch, kRaise, 0},
                   {600, kOk, kCleared, 600},
                   {1200, Verdict::kNoMatch, kRaise, 0},
                   {2100, kOk, kCleared, 900}}}),
    RowName<AlertCase>);

// Every kind's name reads back to that kind and what it pressed: the journal
// reader and the tests rely on the one table both ways.
TEST(StepNameTest, EachKindsNameReadsBackToIt) {
  using cycle::StepKind;
  // One table drives both directions: StepName builds each name, and StepOfName must parse it back
  // to the same kind and pressed text, including a non-ASCII label and a button number.
  const struct {
    StepKind kind;
    std::string pressed;
    std::string name;
  } rows[] = {
      {StepKind::kLoadCollection, "", "load collection"},
      {StepKind::kLoadChannels, "", "load channels"},
      {StepKind::kLoadHome, "", "load home"},
      {StepKind::kLoadLogin, "", "load login"},
      {StepKind::kPress, u8"开始采集", u8"press 开始采集"},
      {StepKind::kPressButton, "2", "press button 2"},
      {StepKind::kInterval, "", "interval"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(cycle::StepName(row.kind, row.pressed), row.name);
    const std::optional<cycle::NamedStep> named = cycle::StepOfName(row.name);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->kind, row.kind);
    EXPECT_EQ(named->pressed, row.pressed);
  }
  // Prefixes, near misses and other words must not parse as a step, so a truncated name is never
  // taken as a kind.
  for (const char* other : {"load", "load collect", "end", "interval held", "deliver command"}) {
    EXPECT_EQ(cycle::StepOfName(other).has_value(), false) << other;
  }
}

// met= is told only when it says more than the verdict.
TEST(MetBesideTest, ToldOnlyWhenItAddsToTheVerdict) {
  using cycle::Verdict;
  // MetBeside gives the second verdict only when it adds something. For a cut-short cycle that met
  // logged-out, it gives logged-out. It gives nothing when the second verdict is ok or equals the
  // first.
  EXPECT_EQ(cycle::MetBeside(Verdict::kCutShort, Verdict::kLoggedOut), Verdict::kLoggedOut);
  EXPECT_EQ(cycle::MetBeside(Verdict::kStopped, Verdict::kOk), std::nullopt);
  EXPECT_EQ(cycle::MetBeside(Verdict::kNoMatch, Verdict::kNoMatch), std::nullopt);
}

}  // namespace
