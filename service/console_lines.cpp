/*
 * Turns each event a cycle sink is told of into lines written to the borrowed stream, one flushed
 * write per line through Write. Each sink's trouble text is kept from the moment it begins until
 * it ends, so the ending line can repeat it. Write notes whether the latest line failed, and
 * Trouble reports that.
 */
#include "service/console_lines.h"

#include "journal/journal_reader.h"

namespace service {

ConsoleLines::ConsoleLines(std::FILE* out, bool journal) : out_(out), journal_(journal) {}

void ConsoleLines::Restored(const cycle::JournalHistory& history) {
  for (const std::string& problem : journal::JournalReadProblems(history)) {
    Write({service::Priority::kWarning, problem});
  }
}

void ConsoleLines::CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) {
  for (const service::ServiceLine& line : service::CycleEndLines(cycle, end)) Write(line);
}

void ConsoleLines::KeepAliveMet(const cycle::KeepAliveRecord& keepalive,
                                const cycle::CycleEnd& change) {
  for (const service::ServiceLine& line : service::KeepAliveLines(keepalive, change)) Write(line);
}

// A non-empty `trouble` means the sink's trouble began; an empty one means it ended.
void ConsoleLines::SinkTrouble(const cycle::CycleSink& sink, const std::string& trouble) {
  if (!trouble.empty()) {
    troubles_[&sink] = trouble;
    Write(service::SinkTroubleLine(trouble, true));
    return;
  }
  // Extract removes the stored text; an end with no recorded beginning yields an empty text.
  const auto began = troubles_.extract(&sink);
  Write(service::SinkTroubleLine(began ? began.mapped() : std::string(), false));
}

void ConsoleLines::StartupProblems(const std::string& problems) {
  Write(service::SinkTroubleLine(problems, true));
}

void ConsoleLines::ScheduleResumed(const cycle::ClockReading&,
                                   const cycle::ClockReading& first_cycle) {
  Write(service::ScheduleResumedLine(first_cycle));
}

std::string ConsoleLines::Trouble() const {
  return failing_ ? u8"运行记录无法写入标准错误输出" : std::string();
}

// A later successful write clears failing_, so Trouble reflects only the latest line.
void ConsoleLines::Write(const service::ServiceLine& line) {
  const std::string written = service::Written(line, journal_);
  // Flushed at once: the line is in the journal when the cycle ends, not
  // when a buffer fills.
  failing_ = std::fwrite(written.data(), 1, written.size(), out_) != written.size() ||
             std::fflush(out_) != 0;
}

}  // namespace service
