// What a server's operator reads of the cycles: the lines for the system
// journal (or the terminal), each with its priority, and the one-line status
// the service manager shows. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cycle/cycle_record.h"

namespace service {

using cycle::CycleEnd;
using cycle::CycleRecord;
using cycle::Verdict;
using platform::ClockReading;
using platform::LocalTime;

// Syslog's levels, as the system journal reads them from a line's "<N>".
enum class Priority { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

struct ServiceLine {
  Priority priority = Priority::kInfo;
  std::string text;  // one line, without its end
};

// The cycle's end, and the alert's line when the alert was raised or cleared.
// Only a cycle that failed is a warning: one cut short or stopped said nothing
// of the back end, so `journalctl -p warning` lists exactly the failing ones.
std::vector<ServiceLine> CycleEndLines(const CycleRecord& cycle, const CycleEnd& end);

// "cycle=N keepalive <outcome>" (a warning but when it was good), and the
// alert's line as a cycle's end gives it.
std::vector<ServiceLine> KeepAliveLines(const cycle::KeepAliveRecord& keepalive,
                                        const CycleEnd& change);
// "第 12 轮后保活 logged-out，09:20；下一轮 09:26", for a keep-alive that
// raised or cleared the alert.
std::string KeepAliveStatus(const cycle::KeepAliveRecord& keepalive, const CycleEnd& change,
                            const std::optional<LocalTime>& next, bool running);

// A sink's trouble began (a warning) or ended (a notice); `trouble` is the
// text that sink gave when it began.
ServiceLine SinkTroubleLine(const std::string& trouble, bool began);

// The line as written: "<N>" first for the journal, then the text and LF.
std::string Written(const ServiceLine& line, bool journal);

// Where the schedule (挂机) stands, for the status until a cycle says more.
enum class Schedule { kNotStarted, kStarted, kStopped };
std::string ScheduleStatus(Schedule schedule);
// "第 13 轮进行中，09:20 开始".
std::string CycleRunningStatus(int64_t number, const LocalTime& started);
// "第 12 轮 ok，09:14；下一轮 09:26": the verdict, when it ended, then when the
// next is due (its date too when that is another day), "下一轮待定" when the
// schedule runs but the interval is not set, "已停止挂机" when it is off.
std::string CycleEndedStatus(int64_t number, Verdict verdict, const LocalTime& ended,
                             const std::optional<LocalTime>& next, bool running);

// A schedule that ran when the tool last ended, taken up again at its start:
// the line for the system journal, and the status until the first cycle.
ServiceLine ScheduleResumedLine(const ClockReading& first_cycle);
std::string ScheduleResumedStatus(const LocalTime& now, const LocalTime& first_cycle);

}  // namespace service
