#include "journal/journal_reader.h"

#include <algorithm>
#include <cstdlib>

#include "journal/journal.h"
#include "journal/journal_line.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace journal {

using cycle::Alert;
using cycle::AlertDecision;
using cycle::CycleRecord;
using cycle::EndedEarly;
using cycle::NextAlert;
using cycle::VerdictOf;
namespace {

// Enough of a file's end to hold its latest line.
constexpr uint64_t kEndBytes = 64u * 1024u;

// A \uNNNN escape holds at most U+FFFF: three bytes at the most.
void AppendUtf8(std::string& out, char16_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The journal's escapes undone; one it never writes is kept as it stands.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char kind = text[i + 1];
    const auto hex = [&](std::size_t count) -> std::optional<unsigned long> {
      if (i + 2 + count > text.size()) return std::nullopt;
      const std::string digits = text.substr(i + 2, count);
      if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
      }
      return std::strtoul(digits.c_str(), nullptr, 16);
    };
    if (kind == '\\' || kind == 't' || kind == 'n' || kind == 'r') {
      out += kind == '\\' ? '\\' : kind == 't' ? '\t' : kind == 'n' ? '\n' : '\r';
      ++i;
    } else if (kind == 'x' && hex(2)) {
      out += static_cast<char>(*hex(2));
      i += 3;
    } else if (kind == 'u' && hex(4)) {
      AppendUtf8(out, static_cast<char16_t>(*hex(4)));
      i += 5;
    } else {
      out += '\\';
    }
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

// None for a step of a name no step has (an edited line, another tool's).
std::optional<StepRecord> StepFrom(const JournalEntry& entry, Outcome outcome) {
  const std::optional<cycle::NamedStep> named = cycle::StepOfName(entry.what);
  if (!named) return std::nullopt;
  StepRecord step;
  step.kind = named->kind;
  step.pressed = named->pressed;
  step.outcome = outcome;
  step.at = entry.at;
  const std::vector<StepField>& fields = StepFields();
  for (const auto& [key, value] : entry.fields) {
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const StepField& f) { return key == f.key; });
    if (field != fields.end()) field->take(step, value);
  }
  return step;
}

// Builds the history line by line, as the recorder built the cycles.
class HistoryBuilder {
 public:
  explicit HistoryBuilder(std::size_t max_cycles) : max_cycles_(max_cycles) {}

  void Add(const JournalEntry& entry) {
    if (entry.what == "end") {
      End(entry);
    } else if (entry.what.compare(0, 8, "deliver ") == 0) {
      if (entry.token != "ok" || entry.Field("event") != "raised") return;
      const std::string channel = entry.what.substr(8);
      if (const std::optional<ClockReading> started =
              platform::ParseTimeText(entry.Field("cycle_started"))) {
        // Matched to its cycle at the end: files of a clock that was wrong
        // may put its line before that cycle's.
        raise_deliveries_.push_back({channel, {entry.cycle, started->epoch_seconds}});
      } else {
        Delivered(channel);  // a line of older runs: it follows the raise it took
      }
    } else if (entry.what == cycle::StepName(cycle::StepKind::kKeepAlive)) {
      if (const std::optional<Outcome> outcome = OutcomeFromToken(entry.token)) {
        KeepAlive(entry, *outcome);
      }
    } else if (const std::optional<Outcome> outcome = OutcomeFromToken(entry.token)) {
      if (std::optional<StepRecord> step = StepFrom(entry, *outcome)) Step(entry, std::move(*step));
    }
    // "alert" lines follow from the ends, which the rules replay.
  }

  JournalHistory Finish() {
    if (open_) {
      history_.latest_started = open_->started;
    } else if (!history_.cycles.empty()) {
      history_.latest_started = history_.cycles.back().started;
    }
    if (history_.alert_active()) {
      for (const auto& [channel, cycle] : raise_deliveries_) {
        if (std::find(failing_.begin(), failing_.end(), cycle) != failing_.end()) {
          Delivered(channel);
        }
      }
    }
    // The latest cycle without its end may still be running: left out.
    KeepLatest();
    return std::move(history_);
  }

 private:
  // A cycle as a delivery names it: its number and its start.
  using CycleId = std::pair<int64_t, int64_t>;

  void Delivered(const std::string& channel) {
    auto& delivered = history_.raised_delivered_to;
    if (std::find(delivered.begin(), delivered.end(), channel) == delivered.end()) {
      delivered.push_back(channel);
    }
  }

  void Step(const JournalEntry& entry, StepRecord step) {
    // Every cycle begins by loading the collection page: a run killed in the
    // middle of a cycle shows as the next run's first cycle starting over it.
    const bool begins = step.kind == cycle::StepKind::kLoadCollection;
    if (open_ && open_->number == entry.cycle && !(begins && !open_->steps.empty())) {
      open_->steps.push_back(std::move(step));
      return;
    }
    if (!open_ && !begins && !history_.cycles.empty() &&
        history_.cycles.back().number == entry.cycle) {
      history_.cycles.back().steps.push_back(std::move(step));  // a leftover
      return;
    }
    Open(entry);
    open_->steps.push_back(std::move(step));
  }

  void End(const JournalEntry& entry) {
    const std::optional<Verdict> verdict = VerdictFromToken(entry.token);
    if (!verdict) return;
    if (!open_ || open_->number != entry.cycle) Open(entry);
    const std::optional<Verdict> met = VerdictFromToken(entry.Field("met"));
    Close(*verdict, EndedEarly(*verdict) ? met.value_or(Verdict::kOk) : *verdict);
    history_.last_end = entry.at;
    if (*verdict == Verdict::kOk) history_.last_good_end = entry.at;
  }

  // A keep-alive between rounds: no step of any cycle, but the alert it
  // raised or cleared, as the recorder decided it.
  void KeepAlive(const JournalEntry& entry, Outcome outcome) {
    if (outcome == Outcome::kFinished) history_.last_good_keepalive = entry.at;
    const AlertDecision decision =
        cycle::KeepAliveAlert(history_.alert, history_.raised_by, outcome, entry.at.epoch_seconds);
    FollowAlert(decision, Verdict::kLoggedOut, decision.alert == Alert::kRaise, entry.cycle,
                entry.at);
  }

  // The alert's next state after a cycle's end or a keep-alive (of cycle
  // `number`, at `at`); `failing` counts it among the failures since the raise.
  void FollowAlert(const AlertDecision& decision, Verdict verdict, bool failing, int64_t number,
                   const ClockReading& at) {
    history_.alert = decision.next;
    if (decision.alert != Alert::kNone) {
      history_.raised_delivered_to.clear();
      failing_.clear();
    }
    if (failing) failing_.emplace_back(number, at.epoch_seconds);
    if (decision.alert == Alert::kRaise) {
      history_.raised_by = verdict;
      history_.raised_at = at;
      history_.raised_cycle = number;
    }
  }

  // The cycle of `entry` begins at it; one still open was stopped.
  void Open(const JournalEntry& entry) {
    if (open_) Close(Verdict::kStopped, VerdictOf(open_->steps));
    open_.emplace();
    open_->number = entry.cycle;
    open_->started = entry.at;
  }

  void Close(Verdict verdict, Verdict met) {
    CycleRecord cycle = *std::exchange(open_, std::nullopt);
    cycle.verdict = verdict;
    cycle.met = met;
    if (!EndedEarly(verdict)) {
      FollowAlert(NextAlert(history_.alert, verdict, cycle.started.epoch_seconds), verdict,
                  verdict != Verdict::kOk, cycle.number, cycle.started);
      if (verdict == Verdict::kOk) history_.last_good_started = cycle.started;
    }
    history_.cycles.push_back(std::move(cycle));
    // Kept within twice the bound while reading, trimmed to it at the end.
    if (history_.cycles.size() > 2 * max_cycles_ + 1) KeepLatest();
  }

  void KeepLatest() {
    std::vector<CycleRecord>& cycles = history_.cycles;
    if (cycles.size() <= max_cycles_) return;
    cycles.erase(cycles.begin(), cycles.end() - static_cast<std::ptrdiff_t>(max_cycles_));
  }

  std::size_t max_cycles_;
  JournalHistory history_;
  std::optional<CycleRecord> open_;
  // The failing cycles since the alert was last raised: any one of them may
  // be the raising one, however the files were ordered.
  std::vector<CycleId> failing_;
  // Raises taken, by channel, each naming the cycle that raised it.
  std::vector<std::pair<std::string, CycleId>> raise_deliveries_;
};

// The time of the latest line in `bytes` that is the journal's.
std::optional<int64_t> LatestTime(const std::string& bytes) {
  std::size_t end = bytes.size();
  while (end > 0) {
    const std::size_t start = end >= 2 ? bytes.rfind('\n', end - 2) : std::string::npos;
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    if (const auto entry = ParseJournalLine(bytes.substr(from, end - from))) {
      return entry->at.epoch_seconds;
    }
    end = from;
  }
  return std::nullopt;
}

struct JournalFile {
  std::string path;
  int64_t day = 0;
  std::optional<int64_t> latest;  // its latest line's time
  bool ahead = false;             // of a clock that was ahead
  platform::FileBytes end;        // its last kEndBytes
};

// Oldest first: a file of a clock that was ahead before all (it was written
// before that clock was put right), then by the time of the latest line.
bool OlderFile(const JournalFile& a, const JournalFile& b) {
  if (a.ahead != b.ahead) return a.ahead;
  const int64_t a_time = a.latest.value_or(a.day * 86400);
  const int64_t b_time = b.latest.value_or(b.day * 86400);
  return a_time != b_time ? a_time < b_time : a.day < b.day;
}

}  // namespace

std::string JournalEntry::Field(const std::string& key) const {
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return {};
}

std::optional<JournalEntry> ParseJournalLine(const std::string& line) {
  const std::size_t length = !line.empty() && line.back() == '\n' ? line.size() - 1 : line.size();
  std::vector<std::string> parts = SplitTabs(line.substr(0, length));
  if (parts.size() < 4 || parts[1].compare(0, 6, "cycle=") != 0) return std::nullopt;
  const std::optional<ClockReading> at = platform::ParseTimeText(parts[0]);
  const std::string number = parts[1].substr(6);
  if (!at || number.empty() || number.size() > 18 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  JournalEntry entry;
  entry.at = *at;
  entry.cycle = std::atoll(number.c_str());
  entry.what = Unescaped(parts[2]);
  entry.token = Unescaped(parts[3]);
  for (std::size_t i = 4; i < parts.size(); ++i) {
    const std::size_t equals = parts[i].find('=');
    if (equals == std::string::npos) return std::nullopt;
    entry.fields.emplace_back(parts[i].substr(0, equals), Unescaped(parts[i].substr(equals + 1)));
  }
  return entry;
}

std::optional<Outcome> OutcomeFromToken(const std::string& token) {
  for (Outcome outcome :
       {Outcome::kFinished, Outcome::kHttpError, Outcome::kNetworkError, Outcome::kStillLoading,
        Outcome::kPressed, Outcome::kNoMatch, Outcome::kLoggedOut, Outcome::kRendererGone,
        Outcome::kHeld, Outcome::kDropped}) {
    if (token == OutcomeToken(outcome)) return outcome;
  }
  return std::nullopt;
}

std::optional<Verdict> VerdictFromToken(const std::string& token) {
  for (Verdict verdict : cycle::kEveryVerdict) {
    if (token == VerdictToken(verdict)) return verdict;
  }
  return std::nullopt;
}

JournalHistory ReadJournalHistory(const std::string& logs_folder, std::size_t max_cycles,
                                  const ClockReading& now, uint64_t max_bytes) {
  const int64_t today = platform::DayNumber(now.local.year, now.local.month, now.local.day);
  std::vector<JournalFile> files;
  std::vector<std::string> unreadable;
  for (const platform::FileEntry& entry : platform::ListFiles(logs_folder)) {
    const std::optional<int64_t> day = DayOfJournalFile(entry.name);
    if (!day) continue;
    JournalFile file;
    file.path = platform::JoinPath(logs_folder, entry.name);
    file.day = *day;
    file.end = platform::ReadFileEnd(file.path, kEndBytes);
    if (!file.end.read) {
      unreadable.push_back(file.path);
      continue;
    }
    file.latest = LatestTime(file.end.bytes);
    // One dated after today whose lines are not later than now is the day of
    // another time zone, not of a wrong clock.
    file.ahead = *day > today && (!file.latest || *file.latest > now.epoch_seconds);
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), OlderFile);

  // Newest first, until the files read hold enough cycles and a good one (the
  // start of a failure that goes on), or the bound of bytes is reached.
  std::vector<std::string> contents;
  uint64_t bytes_read = 0;
  std::size_t ends = 0;
  bool good_seen = false;
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    if ((ends >= max_cycles && good_seen) || bytes_read >= max_bytes) break;
    const uint64_t left = max_bytes - bytes_read;
    // A byte more than is left tells whether the cut falls on a line's start.
    platform::FileBytes bytes = !file->end.too_large && file->end.bytes.size() <= left
                                    ? std::move(file->end)
                                    : platform::ReadFileEnd(file->path, left + 1);
    if (!bytes.read) {
      unreadable.push_back(file->path);
      continue;
    }
    if (bytes.bytes.size() > left) {
      // Cut by the bound: up to its first LF is a part of a line, or that LF.
      const std::size_t first_end = bytes.bytes.find('\n');
      bytes.bytes.erase(0, first_end == std::string::npos ? bytes.bytes.size() : first_end + 1);
      bytes_read = max_bytes;
    } else {
      bytes_read += bytes.bytes.size();
    }
    for (std::size_t at = bytes.bytes.find("\tend\t"); at != std::string::npos;
         at = bytes.bytes.find("\tend\t", at + 1)) {
      ++ends;
      good_seen = good_seen || bytes.bytes.compare(at, 8, "\tend\tok\n") == 0;
    }
    contents.push_back(std::move(bytes.bytes));
  }

  HistoryBuilder builder(max_cycles);
  for (auto content = contents.rbegin(); content != contents.rend(); ++content) {
    std::size_t start = 0;
    while (start < content->size()) {
      std::size_t end = content->find('\n', start);
      if (end == std::string::npos) end = content->size();
      if (const auto entry = ParseJournalLine(content->substr(start, end - start))) {
        builder.Add(*entry);
      }
      start = end + 1;
    }
  }
  JournalHistory history = builder.Finish();
  history.readable = platform::IsAbsentOrReadableDirectory(logs_folder);
  std::sort(unreadable.begin(), unreadable.end());
  history.unreadable_files = std::move(unreadable);
  for (const JournalFile& file : files) {
    if (file.ahead) history.files_ahead_of_clock.push_back(file.path);
  }
  return history;
}

std::vector<std::string> JournalReadProblems(const JournalHistory& history) {
  std::vector<std::string> problems;
  for (const std::string& path : history.unreadable_files) {
    problems.push_back(u8"日志文件无法读取：" + EscapedField(path));
  }
  for (const std::string& path : history.files_ahead_of_clock) {
    problems.push_back(u8"日志文件的日期晚于今天（写入时时钟偏快），按最早的记录读取：" +
                       EscapedField(path));
  }
  return problems;
}

}  // namespace journal
