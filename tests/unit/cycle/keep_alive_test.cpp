// When a keep-alive is due, how its load is judged, and what it does to the
// alert through the recorder.
#include "cycle/keep_alive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/unit/cycle/recorded_cycles.h"

namespace {

using cycle::KeepAlive;
using cycle::Outcome;
using platform::LoadReport;
using recorded_cycles::Cycles;
using recorded_cycles::kFirstCycleEndsS;
using recorded_cycles::kLogin;
using recorded_cycles::Lines;

constexpr const char* kIndex = "http://site/index";
constexpr int32_t kEveryMs = 3 * 60 * 1000;

struct JudgeCase {
  const char* name;
  LoadReport::Phase phase;
  int http_status;
  const char* shown;
  std::vector<std::string> redirects;
  bool password;
  Outcome outcome;
};

void PrintTo(const JudgeCase& row, std::ostream* out) { *out << row.name; }

class KeepAliveJudgeTest : public testing::TestWithParam<JudgeCase> {};

TEST_P(KeepAliveJudgeTest, TheLoginPageByAnyMarkIsLoggedOutAndAFailedLoadSaysHowItFailed) {
  const JudgeCase& c = GetParam();
  platform::AsideReport report;
  report.load.phase = c.phase;
  report.load.http_status = c.http_status;
  report.load.address_shown = c.shown;
  report.load.load_ms = 12;
  report.redirects = c.redirects;
  report.visible_password_input = c.password;
  const cycle::StepRecord step = cycle::JudgeKeepAlive(report, kIndex, kLogin);
  EXPECT_EQ(step.kind, cycle::StepKind::kKeepAlive);
  EXPECT_EQ(cycle::OutcomeToken(step.outcome), std::string(cycle::OutcomeToken(c.outcome)));
  EXPECT_EQ(step.http_status, c.outcome == Outcome::kHttpError ? c.http_status : 0);
  EXPECT_EQ(step.address_asked, kIndex);
  EXPECT_EQ(step.address_shown, c.shown);
  EXPECT_EQ(step.load_ms, 12);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, KeepAliveJudgeTest,
    testing::Values(
        JudgeCase{
            "answered", LoadReport::Phase::kFinished, 0, kIndex, {}, false, Outcome::kFinished},
        JudgeCase{"sent to the login page",
                  LoadReport::Phase::kFinished,
                  0,
                  kLogin,
                  {kLogin},
                  false,
                  Outcome::kLoggedOut},
        JudgeCase{"redirected through it",
                  LoadReport::Phase::kFinished,
                  0,
                  "http://site/other",
                  {kLogin, "http://site/other"},
                  false,
                  Outcome::kLoggedOut},
        JudgeCase{"asks for a password where it was asked",
                  LoadReport::Phase::kFinished,
                  0,
                  kIndex,
                  {},
                  true,
                  Outcome::kLoggedOut},
        JudgeCase{"the login page with an error status",
                  LoadReport::Phase::kHttpError,
                  401,
                  kLogin,
                  {},
                  false,
                  Outcome::kLoggedOut},
        JudgeCase{"an error status",
                  LoadReport::Phase::kHttpError,
                  502,
                  kIndex,
                  {},
                  false,
                  Outcome::kHttpError},
        JudgeCase{"no answer",
                  LoadReport::Phase::kNetworkError,
                  0,
                  kIndex,
                  {},
                  false,
                  Outcome::kNetworkError},
        JudgeCase{"not ended within its bound",
                  LoadReport::Phase::kLoading,
                  0,
                  kIndex,
                  {},
                  false,
                  Outcome::kStillLoading}),
    [](const testing::TestParamInfo<JudgeCase>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// site.ini's two values against config.ini's login address and the rest
// between rounds: a bad one names the reason and leaves the keep-alive off.
TEST(ChooseKeepAliveTest, OnlyAPeriodShorterThanTheRestOnTheLoginsHostTurnsItOn) {
  const char* const login = "http://Site:8080/admin/login?x=1";
  constexpr int32_t kTenMinutes = 10 * 60 * 1000;
  const struct {
    const char* address;
    const char* every;
    int32_t every_ms;    // 0: off
    const char* reason;  // part of the problem; empty: none
  } cases[] = {
      {"", "", 0, ""},
      {"http://site:8080/admin/", "3", 3 * 60 * 1000, ""},
      {"http://SITE:8080/admin/index?page=1", "9", 9 * 60 * 1000, ""},
      {"http://site:8080/admin/", "", 0, u8"须同时设置"},
      {"", "3", 0, u8"须同时设置"},
      {"http://site:8080/admin/", "0", 0, u8"正整数"},
      {"http://site:8080/admin/", "000", 0, u8"正整数"},
      {"http://site:8080/admin/", "junk", 0, u8"正整数"},
      {"http://site:8080/admin/", "-3", 0, u8"正整数"},
      {"http://site:8080/admin/", "1.5", 0, u8"正整数"},
      {"http://site:8080/admin/", "99999999999", 0, u8"正整数"},
      {"site:8080/admin/", "3", 0, u8"http://"},
      {"http://other:8080/admin/", "3", 0, u8"同一主机和端口"},
      {"http://site:8081/admin/", "3", 0, u8"同一主机和端口"},
      {"https://site:8080/admin/", "3", 0, u8"同一主机和端口"},
      {"http://site:8080/admin/login?x=1&back=%2F", "3", 0, u8"登录地址"},
      {"http://site:8080/admin/", "10", 0, u8"短于两轮之间"},
      {"http://site:8080/admin/", "600", 0, u8"短于两轮之间"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " every=" + c.every);
    const cycle::KeepAliveChoice choice =
        cycle::ChooseKeepAlive(c.address, c.every, login, kTenMinutes);
    EXPECT_EQ(choice.every_ms, c.every_ms);
    if (*c.reason == 0) {
      EXPECT_EQ(choice.problem, "");
    } else {
      EXPECT_NE(choice.problem.find(c.reason), std::string::npos) << choice.problem;
      EXPECT_NE(choice.problem.find(u8"保活未开启"), std::string::npos) << choice.problem;
    }
  }
  // No rest (no interval set, or rounds back to back): nothing is shorter.
  EXPECT_EQ(cycle::ChooseKeepAlive("http://site:8080/admin/", "3", login, 0).every_ms, 0);
  EXPECT_EQ(cycle::ChooseKeepAlive("http://site:8080/admin/", "3", login, -10000).every_ms, 0);
}

// The rest is the interval less a round: its minutes of collecting and the
// fixed waits of its loads and generation presses.
TEST(ChooseKeepAliveTest, TheRestIsTheIntervalLessARound) {
  const struct {
    const char* round;
    const char* interval;
    int64_t rest_ms;
  } cases[] = {
      {"1", "10", 600000 - 60000 - 50000},
      {"0", "3", 180000 - 50000},
      {"1", "1", 60000 - 60000 - 50000},  // back to back: no rest
      {"1", "", 0},                       // no interval
  };
  for (const auto& c : cases) {
    cycle::Settings settings;
    settings.round_minutes = c.round;
    settings.interval_minutes = c.interval;
    EXPECT_EQ(cycle::RestBetweenRoundsMs(settings), c.rest_ms) << c.round << "/" << c.interval;
  }
}

struct AlertCase {
  const char* name;
  std::optional<cycle::Verdict> last;  // the alert state's
  cycle::Verdict raised_by;
  Outcome outcome;
  cycle::Alert alert;
};

TEST(KeepAliveAlertTest, RaisesOnlyALossNotToldAndClearsOnlyALoss) {
  using cycle::Alert;
  using cycle::Verdict;
  const AlertCase cases[] = {
      {"loss, alert off", Verdict::kOk, Verdict::kOk, Outcome::kLoggedOut, Alert::kRaise},
      {"loss before any round", std::nullopt, Verdict::kOk, Outcome::kLoggedOut, Alert::kRaise},
      {"loss, alert on for it", Verdict::kLoggedOut, Verdict::kLoggedOut, Outcome::kLoggedOut,
       Alert::kNone},
      {"loss, alert on for a failed page", Verdict::kLoadFailed, Verdict::kLoadFailed,
       Outcome::kLoggedOut, Alert::kNone},
      {"good, alert on for a loss", Verdict::kLoggedOut, Verdict::kLoggedOut, Outcome::kFinished,
       Alert::kCleared},
      {"good, the loss's alert on through a failed round", Verdict::kLoadFailed,
       Verdict::kLoggedOut, Outcome::kFinished, Alert::kCleared},
      {"good, alert on for a failed page", Verdict::kLoadFailed, Verdict::kLoadFailed,
       Outcome::kFinished, Alert::kNone},
      {"good, alert off", Verdict::kOk, Verdict::kOk, Outcome::kFinished, Alert::kNone},
      {"failed load, alert off", Verdict::kOk, Verdict::kOk, Outcome::kNetworkError, Alert::kNone},
      {"failed load, alert on for a loss", Verdict::kLoggedOut, Verdict::kLoggedOut,
       Outcome::kHttpError, Alert::kNone},
  };
  for (const AlertCase& c : cases) {
    const cycle::AlertState state{c.last, 100};
    const cycle::AlertDecision decision = cycle::KeepAliveAlert(state, c.raised_by, c.outcome, 400);
    EXPECT_EQ(decision.alert, c.alert) << c.name;
    if (c.alert == Alert::kNone) {
      EXPECT_EQ(decision.next.last, c.last) << c.name;
    } else {
      EXPECT_EQ(decision.next.last, c.alert == Alert::kRaise ? Verdict::kLoggedOut : Verdict::kOk)
          << c.name;
    }
    if (c.alert == Alert::kCleared) {
      EXPECT_EQ(decision.failed_for, 300) << c.name;
    }
  }
}

// A running schedule's rounds with a keep-alive beside them, told to the recorder.
struct KeptAlive {
  explicit KeptAlive(int32_t every_ms = kEveryMs)
      : keep_alive(
            watched.browser_, watched.loop_, [this] { return watched.Now(); }, kIndex, every_ms,
            [] { return platform::Text(kLogin); },
            [this](const cycle::StepRecord& step) { watched.recorder_->KeepAliveMet(step); }) {
    watched.WithPartners({&keep_alive});
    watched.recorder_->Restore({});
    watched.At(0, [this] { watched.cycle_->StartCollecting(); });
  }
  // "<s> <step> <outcome>" of the steps and keep-alives told, without the presses.
  Lines Told() const {
    return watched.timeline_.Only({"aside", "load " + std::string(recorded_cycles::kCollect)});
  }

  Cycles watched{true};
  KeepAlive keep_alive;
};

// Only between the rounds of a running schedule, at its period from each
// round's end; none still loading is told once the next round has begun.
TEST(KeepAliveTest, LoadsAsideOnlyBetweenRoundsAtItsPeriod) {
  KeptAlive kept;
  kept.watched.At(1500, [&] { kept.watched.cycle_->StopCycle(); });
  kept.watched.loop_.RunUntil(2600 * 1000);
  // Rounds start every ten minutes and take 110 s; the stop comes after the
  // third round's end, before its first keep-alive.
  EXPECT_EQ(kept.Told(), (Lines{"0 load http://site/collect", "290 aside http://site/index",
                                "470 aside http://site/index", "650 aside http://site/index",
                                "710 load http://site/collect", "1000 aside http://site/index",
                                "1180 aside http://site/index", "1310 load http://site/collect"}));
  EXPECT_EQ(kept.watched.listening_.told,
            (Lines{"keepalive 1 finished", "keepalive 1 finished", "keepalive 1 finished",
                   "keepalive 2 finished", "keepalive 2 finished"}));
}

// The loss of the log-in is told by the keep-alive, once, before the next
// round, which adds nothing; the log-in back is told by the next good one.
TEST(KeepAliveTest, RaisesTheLossAtOnceAndClearsWhenTheLogInIsBack) {
  KeptAlive kept;
  kept.watched.At(300, [&] {
    kept.watched.LoseSession();
    kept.watched.browser_.Redirect(kIndex, kLogin);
  });
  // The operator logs in by hand after the second round.
  kept.watched.At(900, [&] {
    kept.watched.LogBackIn();
    kept.watched.browser_.EndRedirect(kIndex);
  });
  kept.watched.loop_.RunUntil(1300 * 1000);
  EXPECT_EQ(
      kept.watched.listening_.told,
      (Lines{"keepalive 1 finished", "keepalive 1 logged-out raised", "keepalive 1 logged-out",
             "keepalive 2 finished cleared", "keepalive 2 finished"}));
  ASSERT_EQ(kept.watched.listening_.ended.size(), 2u);
  EXPECT_EQ(kept.watched.listening_.ended[1].verdict, cycle::Verdict::kLoggedOut);
}

}  // namespace
