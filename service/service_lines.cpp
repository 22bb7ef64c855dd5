/*
 * Builds what an operator reads of the cycles: journal lines, each with a syslog priority, for
 * cycle ends, keep-alives, sink trouble and a resumed schedule, plus the one-line statuses the
 * service manager shows. Each line builder returns the event's own line first, then an alert line
 * only when the CycleEnd says the alert was raised or cleared. The status builders share
 * StatusThenNext, which adds the clock time and then the next round, or the reason there is none.
 * Written turns a line into bytes, and nothing is kept between calls.
 */
#include "service/service_lines.h"

#include "cycle/verdict.h"
#include "journal/journal_line.h"

namespace service {

using cycle::Alert;
using cycle::EndedEarly;
using cycle::OutcomeToken;
using cycle::VerdictToken;
using journal::EscapedField;

namespace {

// kOk is info. A verdict that EndedEarly (cut short or stopped) is a notice. Every other verdict
// is a failure and gets a warning.
Priority EndPriority(Verdict verdict) {
  if (verdict == Verdict::kOk) return Priority::kInfo;
  return EndedEarly(verdict) ? Priority::kNotice : Priority::kWarning;
}

// "下一轮 09:26", with the date when it is another day than `from`.
std::string NextCycleText(const LocalTime& from, const LocalTime& next) {
  // Only the clock is shown for a round due on the same day. For example, an end at 23:50 with the
  // next round at 00:02 the following day uses DayClockText, so the date is included.
  return u8"下一轮 " +
         (platform::SameDay(from, next) ? platform::ClockText(next) : platform::DayClockText(next));
}

// The alert's line after a cycle's end or a keep-alive, when it changed.
void AddAlertLine(std::vector<ServiceLine>& lines, const std::string& number, const CycleEnd& end) {
  // Any other alert value adds no line. Raising is an error (level 3). Clearing is a notice that
  // carries how long the failures lasted, in failed_for_s.
  if (end.alert == Alert::kRaise) {
    lines.push_back(
        {Priority::kError, number + " alert raised verdict=" + VerdictToken(end.verdict)});
  } else if (end.alert == Alert::kCleared) {
    lines.push_back({Priority::kNotice,
                     number + " alert cleared failed_for_s=" + std::to_string(end.failed_for_s)});
  }
}

// "<what>，09:14；下一轮 09:26" with the schedule's next round as
// CycleEndedStatus says it.
std::string StatusThenNext(const std::string& what, const LocalTime& at,
                           const std::optional<LocalTime>& next, bool running) {
  const std::string status = what + u8"，" + platform::ClockText(at) + u8"；";
  // The stopped schedule is checked first, so a stopped schedule never reads as pending, even when
  // `next` is empty.
  if (!running) return status + u8"已停止挂机";
  if (!next) return status + u8"下一轮待定";
  return status + NextCycleText(at, *next);
}

}  // namespace

std::vector<ServiceLine> CycleEndLines(const CycleRecord& cycle, const CycleEnd& end) {
  const Verdict verdict = end.verdict;
  const std::string number = "cycle=" + std::to_string(cycle.number);
  std::string text = number + " end " + VerdictToken(verdict);
  // The met verdict is appended only when cycle::MetBeside returns one for this verdict and the
  // cycle's met value.
  if (const std::optional<Verdict> met = cycle::MetBeside(verdict, cycle.met)) {
    text += std::string(" met=") + VerdictToken(*met);
  }
  // The end's line is always first, followed by at most one alert line.
  std::vector<ServiceLine> lines{{EndPriority(verdict), text}};
  AddAlertLine(lines, number, end);
  return lines;
}

std::vector<ServiceLine> KeepAliveLines(const cycle::KeepAliveRecord& keepalive,
                                        const CycleEnd& change) {
  const std::string number = "cycle=" + std::to_string(keepalive.cycle);
  // Only a kFinished keep-alive is info; any other outcome is a warning.
  const bool good = keepalive.step.outcome == cycle::Outcome::kFinished;
  std::vector<ServiceLine> lines{{good ? Priority::kInfo : Priority::kWarning,
                                  number + " keepalive " + OutcomeToken(keepalive.step.outcome)}};
  AddAlertLine(lines, number, change);
  return lines;
}

ServiceLine SinkTroubleLine(const std::string& trouble, bool began) {
  // The trouble text goes through journal::EscapedField before it is appended to the fixed prefix.
  return {began ? Priority::kWarning : Priority::kNotice,
          (began ? "sink trouble: " : "sink recovered: ") + EscapedField(trouble)};
}

std::string Written(const ServiceLine& line, bool journal) {
  std::string written;
  // The enum's value is the syslog level, so kWarning gives "<4>". Terminal output gets no prefix.
  if (journal) written = "<" + std::to_string(static_cast<int>(line.priority)) + ">";
  return written + line.text + "\n";
}

std::string ScheduleStatus(Schedule schedule) {
  switch (schedule) {
    case Schedule::kNotStarted: return u8"挂机未开始";
    case Schedule::kStarted: return u8"已开始挂机";
    case Schedule::kStopped: return u8"已停止挂机";
  }
  // Reached only for a value outside the three enumerators, and then the status is empty.
  return {};
}

std::string CycleRunningStatus(int64_t number, const LocalTime& started) {
  return u8"第 " + std::to_string(number) + u8" 轮进行中，" + platform::ClockText(started) +
         u8" 开始";
}

std::string CycleEndedStatus(int64_t number, Verdict verdict, const LocalTime& ended,
                             const std::optional<LocalTime>& next, bool running) {
  return StatusThenNext(u8"第 " + std::to_string(number) + u8" 轮 " + VerdictToken(verdict), ended,
                        next, running);
}

std::string KeepAliveStatus(const cycle::KeepAliveRecord& keepalive, const CycleEnd& change,
                            const std::optional<LocalTime>& next, bool running) {
  // The time shown is when the alert changed (change.at), not when the cycle ended.
  return StatusThenNext(u8"第 " + std::to_string(keepalive.cycle) + u8" 轮后保活 " +
                            OutcomeToken(keepalive.step.outcome),
                        change.at.local, next, running);
}

ServiceLine ScheduleResumedLine(const ClockReading& first_cycle) {
  return {Priority::kNotice,
          "schedule resumed first_cycle=" + platform::TimeText(first_cycle.local)};
}

std::string ScheduleResumedStatus(const LocalTime& now, const LocalTime& first_cycle) {
  // The date appears only when the first cycle falls on another day than `now`.
  return u8"已恢复上次运行时的挂机；" + NextCycleText(now, first_cycle);
}

}  // namespace service
