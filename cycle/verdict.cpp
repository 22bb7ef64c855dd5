#include "cycle/verdict.h"

#include <algorithm>

namespace cycle {
namespace {

// Higher is told first: each cause explains the ones below it (no renderer
// loads nothing, the login page matches no button, a failed page has none).
// A refused press sits below a failed load and the log-in lost, which refuse
// every request of the page too, and above no-match: a refused action can
// leave the page without the next button, never the other way round.
int Rank(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk: return 0;
    case Verdict::kNoMatch: return 1;
    case Verdict::kPressRefused: return 2;
    case Verdict::kLoadFailed: return 3;
    case Verdict::kLoggedOut: return 4;
    case Verdict::kRendererGone: return 5;
    case Verdict::kCutShort:
    case Verdict::kStopped: break;
  }
  return 0;
}

Verdict VerdictOfStep(Outcome outcome) {
  switch (outcome) {
    case Outcome::kFinished:
    case Outcome::kPressed:
    case Outcome::kHeld:
    case Outcome::kDropped: return Verdict::kOk;
    case Outcome::kHttpError:
    case Outcome::kNetworkError:
    case Outcome::kStillLoading: return Verdict::kLoadFailed;
    case Outcome::kNoMatch: return Verdict::kNoMatch;
    case Outcome::kLoggedOut: return Verdict::kLoggedOut;
    case Outcome::kRendererGone: return Verdict::kRendererGone;
  }
  return Verdict::kOk;
}

// Each kind's name; a press's is followed by what it pressed. The longer of
// two names that start alike comes first, so that reading back takes it.
struct StepWord {
  StepKind kind;
  const char* name;
  bool takes_pressed;
};
constexpr StepWord kStepWords[] = {
    {StepKind::kLoadCollection, "load collection", false},
    {StepKind::kLoadChannels, "load channels", false},
    {StepKind::kLoadHome, "load home", false},
    {StepKind::kLoadLogin, "load login", false},
    {StepKind::kPressButton, "press button ", true},
    {StepKind::kPress, "press ", true},
    {StepKind::kInterval, "interval", false},
    {StepKind::kKeepAlive, "keepalive", false},
};

Verdict VerdictOfStep(const StepRecord& step) {
  return PressRefused(step) ? Verdict::kPressRefused : VerdictOfStep(step.outcome);
}

}  // namespace

bool PressRefused(const StepRecord& step) {
  return step.outcome == Outcome::kPressed && step.set_off && !step.set_off->empty() &&
         std::all_of(step.set_off->begin(), step.set_off->end(),
                     [](const PressRequest& request) { return request.Refused(); });
}

Verdict VerdictOf(const std::vector<StepRecord>& steps) {
  Verdict verdict = Verdict::kOk;
  for (const StepRecord& step : steps) {
    const Verdict of_step = VerdictOfStep(step);
    if (Rank(of_step) > Rank(verdict)) verdict = of_step;
  }
  return verdict;
}

Standing StandingOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::kLoggedOut:
    case Verdict::kNoMatch: return Standing::kAttention;
    case Verdict::kLoadFailed:
    case Verdict::kPressRefused:
    case Verdict::kRendererGone: return Standing::kFailure;
    case Verdict::kOk:
    case Verdict::kCutShort:
    case Verdict::kStopped: break;
  }
  return Standing::kGood;
}

Standing StandingOf(const StepRecord& step) { return StandingOf(VerdictOfStep(step)); }

bool FirstGoneWrong(const std::vector<StepRecord>& earlier, const StepRecord& step) {
  const auto gone_wrong = [](const StepRecord& s) { return StandingOf(s) != Standing::kGood; };
  return gone_wrong(step) && std::none_of(earlier.begin(), earlier.end(), gone_wrong);
}

std::optional<Verdict> MetBeside(Verdict verdict, Verdict met) {
  if (met == verdict || met == Verdict::kOk) return std::nullopt;
  return met;
}

bool EndedEarly(Verdict verdict) {
  return verdict == Verdict::kCutShort || verdict == Verdict::kStopped;
}

AlertDecision NextAlert(const AlertState& state, Verdict verdict, int64_t now) {
  const bool was_failing = state.last.has_value() && *state.last != Verdict::kOk;
  const bool failing = verdict != Verdict::kOk;
  AlertDecision decision;
  decision.next.last = verdict;
  if (failing) {
    decision.alert = was_failing ? Alert::kNone : Alert::kRaise;
    decision.next.failing_since = was_failing ? state.failing_since : now;
  } else if (was_failing) {
    decision.alert = Alert::kCleared;
    decision.failed_for = std::max<int64_t>(0, now - state.failing_since);
  }
  return decision;
}

AlertDecision KeepAliveAlert(const AlertState& state, Verdict raised_by, Outcome outcome,
                             int64_t now) {
  const bool on = state.last.has_value() && *state.last != Verdict::kOk;
  if (outcome == Outcome::kLoggedOut && !on) return NextAlert(state, Verdict::kLoggedOut, now);
  if (outcome == Outcome::kFinished && on && raised_by == Verdict::kLoggedOut) {
    return NextAlert(state, Verdict::kOk, now);
  }
  AlertDecision unchanged;
  unchanged.next = state;
  return unchanged;
}

const char* OutcomeToken(Outcome outcome) {
  switch (outcome) {
    case Outcome::kFinished: return "finished";
    case Outcome::kHttpError: return "http-error";
    case Outcome::kNetworkError: return "network-error";
    case Outcome::kStillLoading: return "still-loading";
    case Outcome::kPressed: return "pressed";
    case Outcome::kNoMatch: return "no-match";
    case Outcome::kLoggedOut: return "logged-out";
    case Outcome::kRendererGone: return "renderer-gone";
    case Outcome::kHeld: return "held";
    case Outcome::kDropped: return "dropped";
  }
  return "unknown";
}

const char* VerdictToken(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk: return "ok";
    case Verdict::kLoggedOut: return "logged-out";
    case Verdict::kNoMatch: return "no-match";
    case Verdict::kLoadFailed: return "load-failed";
    case Verdict::kRendererGone: return "renderer-gone";
    case Verdict::kPressRefused: return "press-refused";
    case Verdict::kCutShort: return "cut-short";
    case Verdict::kStopped: return "stopped";
  }
  return "unknown";
}

std::string StepName(StepKind kind, const std::string& pressed) {
  for (const StepWord& word : kStepWords) {
    if (word.kind == kind) return word.takes_pressed ? word.name + pressed : word.name;
  }
  return {};
}

std::string StepName(const StepRecord& step) { return StepName(step.kind, step.pressed); }

std::optional<NamedStep> StepOfName(const std::string& name) {
  for (const StepWord& word : kStepWords) {
    if (word.takes_pressed ? name.rfind(word.name, 0) == 0 : name == word.name) {
      return NamedStep{word.kind, word.takes_pressed ? name.substr(std::string(word.name).size())
                                                     : std::string()};
    }
  }
  return std::nullopt;
}

bool IsPress(StepKind kind) { return kind == StepKind::kPress || kind == StepKind::kPressButton; }

}  // namespace cycle
