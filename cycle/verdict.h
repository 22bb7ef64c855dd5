// The rules over what a cycle met: the one verdict of a cycle, and when the
// operator's alert is raised and cleared. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cycle/cycle_record.h"

namespace cycle {

// Every verdict, for whoever lists or reads them back.
inline constexpr std::array kEveryVerdict = {
    Verdict::kOk,           Verdict::kLoggedOut,    Verdict::kNoMatch,  Verdict::kLoadFailed,
    Verdict::kRendererGone, Verdict::kPressRefused, Verdict::kCutShort, Verdict::kStopped};

// The one verdict of a cycle from all its steps; an empty cycle is ok. A page
// still loading when its time was up counts as failed: ok means every step was
// seen to succeed. Never cut-short or stopped: those come from how it ended.
Verdict VerdictOf(const std::vector<StepRecord>& steps);

// What a cycle that did not get to its end met on its way, shown beside its
// verdict (the journal's and the service's met=, the history's second word):
// none when that is the verdict itself or nothing went wrong.
std::optional<Verdict> MetBeside(Verdict verdict, Verdict met);

// How a verdict, or a step, stands for whoever marks it: its
// part done, a person's attention wanted (the back end's log-in, nothing to
// press), or failed. A step stands as the verdict it alone would give, so a
// mark never disagrees with the verdict. Not for cut-short or stopped, which
// say nothing of the back end (they stand as good).
enum class Standing { kGood, kAttention, kFailure };
Standing StandingOf(Verdict verdict);
Standing StandingOf(const StepRecord& step);

// Whether `step` is the first of its cycle's to have gone wrong (to stand
// other than good: logged out and no match as much as a failure), `earlier`
// being the cycle's steps before it.
bool FirstGoneWrong(const std::vector<StepRecord>& earlier, const StepRecord& step);

// A press that set off requests and saw every one refused (an error status or
// no answer); one that set off nothing is no refusal.
bool PressRefused(const StepRecord& step);

// Cut short or stopped: the cycle did not get to its end, so its verdict says
// nothing of the back end and leaves the alert as it was.
bool EndedEarly(Verdict verdict);

// Since when the cycles have been failing, carried from one cycle to the next.
struct AlertState {
  std::optional<Verdict> last;  // none before the first cycle
  int64_t failing_since = 0;    // seconds, meaningful while `last` is not ok
};

struct AlertDecision {
  Alert alert = Alert::kNone;
  AlertState next;
  int64_t failed_for = 0;  // with kCleared: seconds from the first failing cycle
};

// The operator is told once when cycles start failing and once when the first
// ok follows; a failure that goes on, even under another verdict, is not news.
AlertDecision NextAlert(const AlertState& state, Verdict verdict, int64_t now);

// A keep-alive between rounds, by its outcome: one that met the login page
// raises the alert as logged-out unless it is on already; a good one clears an
// alert raised as logged-out (the log-in is back), and no other (the back end's
// pages may still fail); a load that failed says nothing either way, as the
// next round will.
AlertDecision KeepAliveAlert(const AlertState& state, Verdict raised_by, Outcome outcome,
                             int64_t now);

// The words the journal, the metrics and --status use for outcomes and
// verdicts: "http-error", "pressed", ...; "ok", "logged-out", "no-match",
// "load-failed", "renderer-gone", "press-refused", "cut-short", "stopped".
const char* OutcomeToken(Outcome outcome);
const char* VerdictToken(Verdict verdict);

// A step's name, the same in the journal, the history and the tests' eyes:
// "load collection", "press 开始采集" (by caption), "press button 2" (by
// position), "interval". `pressed` is for the presses alone.
std::string StepName(StepKind kind, const std::string& pressed = {});
std::string StepName(const StepRecord& step);
// A StepName back to what it names; none for a name no step has.
struct NamedStep {
  StepKind kind = StepKind::kLoadCollection;
  std::string pressed;
};
std::optional<NamedStep> StepOfName(const std::string& name);
bool IsPress(StepKind kind);

}  // namespace cycle
