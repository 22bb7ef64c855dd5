// The journal's form of what a cycle met: one line for one step, tab-separated
// fields, the same on every line, so that a person reads it and grep finds it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cycle/cycle_record.h"

namespace journal {

using cycle::Outcome;
using cycle::StepRecord;
using cycle::Verdict;
using platform::LocalTime;

// Length of the well-formed UTF-8 sequence at `pos`, or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8Length(const std::string& text, std::size_t pos);

// True for the code points that would split a line (controls, U+0085, U+2028,
// U+2029) or reorder it (direction embeddings, overrides, isolates, marks)
// if a page's text were shown raw.
bool MovesText(char32_t code_point);

// `text` as the journal writes every field: escaped as JournalLine says, so
// that it stays on its one line, in order, and valid UTF-8.
std::string EscapedField(const std::string& text);

// The step's time, "cycle=N", the step, its token, then the details that are
// present as "key=value" fields, ending in one LF. Backslash, tab, line breaks
// and other control bytes are escaped (\\, \t, \n, \r, \xNN), so are the
// other code points MovesText names (\uNNNN), and bytes that are no UTF-8
// become U+FFFD, so one step is always one line of valid UTF-8 read in order.
std::string JournalLine(int64_t cycle_number, const StepRecord& step);

// One key=value field of a step's line. The writer writes them in this
// table's order, the reader takes each back by its key: one list for both.
struct StepField {
  const char* key;
  // Its values in `step`, in order: none when it is not there, one a list item.
  std::vector<std::string> (*values)(const StepRecord& step);
  // Takes one value read back into `step`.
  void (*take)(StepRecord& step, const std::string& value);
  // A list item is written even when empty (a dialog that said nothing).
  bool even_empty;
};
const std::vector<StepField>& StepFields();

// A line of the same fields for the cycle as a whole: `what` in the step's
// place ("end", "alert"), `token` in the outcome's ("ok", "raised", ...).
std::string CycleLine(const LocalTime& time, int64_t cycle_number, const std::string& what,
                      const std::string& token,
                      const std::vector<std::pair<std::string, std::string>>& details = {});

}  // namespace journal
