// What each step of a cycle met, and what the cycle as a whole comes to. Pure:
// the observers fill the records, the journal and the operator's alerts read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cycle {

// How one step ended. Loads end in the first five, presses in the last four;
// renderer-gone ends either.
enum class Outcome {
  kFinished,      // load: the page finished loading
  kHttpError,     // load: the server answered with an error status
  kNetworkError,  // load: no answer, or the engine showed its own error page
  kStillLoading,  // load: the step's time was up before the page finished
  kPressed,       // press: an element was chosen and pressed
  kNoMatch,       // press: no element of the page matched
  kLoggedOut,     // press: skipped, the page shown is the login page
  kRendererGone,  // the page's renderer process ended
};

// The token written to the journal, e.g. "http-error".
const char* OutcomeToken(Outcome outcome);

// The element a press chose among its candidates.
struct ChosenElement {
  std::string tag;
  std::string type;
  std::string caption_or_address;  // its caption, or the address it leads to
  int position = 0;                // among the candidates, from 1
};

// One step as met. Texts are UTF-8: the caller converts from the code page.
struct StepRecord {
  std::string step;  // "load collection", "press 开始采集", ...
  Outcome outcome = Outcome::kFinished;
  int http_status = 0;  // with kHttpError
  std::string address_asked;
  std::string address_shown;
  std::string title;
  std::optional<ChosenElement> element;
  std::vector<std::string> dialog_texts;  // answered since the step before
  int64_t load_ms = 0;  // a load: how long it took, or had taken when its time was up
};

enum class Verdict { kOk, kLoggedOut, kNoMatch, kLoadFailed, kRendererGone };

// "ok", "logged-out", "no-match", "load-failed", "renderer-gone".
const char* VerdictToken(Verdict verdict);

// The one verdict of a cycle from all its steps; an empty cycle is ok. A page
// still loading when its time was up counts as failed: ok means every step was
// seen to succeed.
Verdict VerdictOf(const std::vector<StepRecord>& steps);

enum class Alert { kNone, kRaise, kCleared };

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

}  // namespace cycle
