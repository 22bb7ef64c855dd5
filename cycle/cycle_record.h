// What a cycle met, as plain data: each step's outcome, the element a press
// chose, the cycle as a whole once it has ended, and when each came. Filled by
// the recorder, read by every sink; the rules over it are in verdict.h, its
// journal form in journal_line.h. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/local_time.h"
#include "platform/page_request.h"

namespace cycle {

// Times as the clock reads them (platform/local_time.h).
using platform::ClockReading;
using platform::LocalTime;
// What the page asked for after a press (platform/page_request.h).
using PressRequest = platform::PageRequest;

// How one step ended. Renderer-gone ends a load or a press; the interval's
// firing during a cycle is held or dropped, which says nothing of the back end.
enum class Outcome {
  kFinished,      // load: the page finished loading
  kHttpError,     // load: the server answered with an error status
  kNetworkError,  // load: no answer, or the engine showed its own error page
  kStillLoading,  // load: the step's time was up before the page finished
  kPressed,       // press: an element was chosen and pressed
  kNoMatch,       // press: no element of the page matched
  kLoggedOut,     // press skipped, or keep-alive: the page shown is the login page
  kRendererGone,  // the page's renderer process ended
  kHeld,          // interval: fell due during the cycle, starts the next one after it
  kDropped,       // interval: fell due during the cycle with one already held
};

// The element a press chose among its candidates.
struct ChosenElement {
  std::string tag;
  std::string type;
  std::string caption_or_address;  // its caption, or the address it leads to
  int position = 0;                // among the candidates, from 1
};

// What a step is: one of the cycle's loads, a press by caption or by
// position, or the interval falling due. Its name (StepName in verdict.h) is
// made from this and what the press asked for, never the other way round.
enum class StepKind {
  kLoadCollection,
  kLoadChannels,
  kLoadHome,
  kLoadLogin,    // the stop's
  kPress,        // by caption
  kPressButton,  // by position among the page's buttons
  kInterval,
  kKeepAlive,  // the keep-alive's load between rounds
};

// One step as met.
struct StepRecord {
  StepKind kind = StepKind::kLoadCollection;
  std::string pressed;  // a press: its caption, or its position ("2")
  Outcome outcome = Outcome::kFinished;
  int http_status = 0;  // with kHttpError
  std::string address_asked;
  std::string address_shown;
  std::string title;
  std::optional<ChosenElement> element;
  std::vector<std::string> dialog_texts;  // answered since the step before
  // Why the tool ended the page's renderer since the step before, if it did.
  std::vector<std::string> renderers_ended;
  // A press: the requests the page made from the press until the next step;
  // none when they could not be seen (an older journal's line).
  std::optional<std::vector<PressRequest>> set_off;
  int64_t load_ms = 0;  // a load: how long it took, or had taken when its time was up
  // When the step was taken: a load when it was asked for, a press when made.
  ClockReading at;
  // The picture of the box as the step left it, a file name relative to the
  // site's logs folder (journal/step_pictures.h); a cycle's first step that
  // went wrong alone has one.
  std::string shot;
};

// A load of the keep-alive address between rounds, as judged: finished (the
// back end answered while logged in), logged-out (it showed its login page),
// or how the load failed. Told under the number of the round before.
struct KeepAliveRecord {
  int64_t cycle = 0;
  StepRecord step;  // of kind kKeepAlive
};

// The first six come from the steps; the last two say the cycle did not get
// to its end, which says nothing of the back end either way.
enum class Verdict {
  kOk,
  kLoggedOut,
  kNoMatch,
  kLoadFailed,
  kRendererGone,
  kPressRefused,  // a press whose every request was refused
  kCutShort,      // a newer cycle started before this one ended
  kStopped,       // 停止挂机, 修改配置 or the program's end came first
};

struct CycleRecord {
  int64_t number = 0;  // from 1, counted since the program started
  ClockReading started;
  std::vector<StepRecord> steps;
  // Set once the cycle has ended (its last load ended, or it was cut short or
  // stopped).
  std::optional<Verdict> verdict;
  // What its steps came to: the verdict, but for a cycle cut short or stopped.
  Verdict met = Verdict::kOk;
};

// What the operator's alert does at a cycle's end.
enum class Alert { kNone, kRaise, kCleared };

// A cycle's end as the sinks hear it, beside the record itself.
struct CycleEnd {
  Verdict verdict = Verdict::kOk;  // the cycle's, as its record has it
  ClockReading at;
  Alert alert = Alert::kNone;
  int64_t failed_for_s = 0;  // with kCleared: seconds from the first failing cycle
};

// What became of an alert event handed on to an alert command or a webhook.
struct Delivery {
  std::string channel;  // "command", "webhook"
  std::string event;    // "raised", "cleared", "test"
  int64_t cycle = 0;    // whose end raised or cleared the alert; 0 for a test
  bool ok = false;
  // Never tried: a full queue gave it up for newer events of its channel.
  bool skipped = false;
  // "exit"/"status"/"output"/"error"... as key and value, in order; never a
  // secret (no webhook query or credentials).
  std::vector<std::pair<std::string, std::string>> details;
  ClockReading at;  // when the outcome was known
};

}  // namespace cycle
