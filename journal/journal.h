// The journal of the unattended cycle: one UTF-8 file a day in the site's
// logs folder, bounded in age and in size. Writing it can never disturb the
// cycle: a failure neither throws nor waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_line.h"
#include "platform/files.h"

namespace journal {

struct JournalBounds {
  int max_age_days = 30;
  uint64_t max_total_bytes = 20u * 1024u * 1024u;
  // Today's file and those of the days just before it are what an operator
  // reads; the size bound never takes them.
  int recent_days = 7;
};

// "journal-2024-05-01.log": the file of that day.
std::string JournalFileName(const LocalTime& time);

// The day number (DayNumber) a journal file's name names; none for any other
// name, so that no other file in the folder is ever taken for one.
std::optional<int64_t> DayOfJournalFile(const std::string& name);

// A file of a dated series in the logs folder (the journal's days, the
// pictures) and the day number its name gives.
struct DatedFile {
  int64_t day = 0;
  platform::FileEntry entry;
};

// The files of `folder` that `day_of` dates (it gives none for any other
// name), after removing those more than `max_age_days` before `today`; the
// rest in the order further bounds take them: one dated after today first
// (only a clock that was wrong wrote it, and no later day ever makes it old),
// then the oldest, by name within a day.
std::vector<DatedFile> RemoveAgedFiles(const std::string& folder, const LocalTime& today,
                                       int max_age_days,
                                       std::optional<int64_t> (*day_of)(const std::string&));

class Journal final {
 public:
  explicit Journal(std::string folder, JournalBounds bounds = {});

  // Appends `line` to the file of `time`'s day, on a line of its own when the
  // file ends in a line a killed run cut short. The day's first write first
  // removes files of the journal's own names past the age bound, then the
  // oldest until the rest are under the size bound, never today's or a recent
  // day's. A file dated after today (of a clock that was wrong) counts as the
  // oldest. False when the line could not be written whole, or into anything
  // but a regular file of that name.
  bool Write(const LocalTime& time, const std::string& line);

  // Whether the latest write failed.
  bool failing() const { return failing_; }
  // How many writes failed since the journal was made.
  uint64_t failed_writes() const { return failed_writes_; }

 private:
  void Tidy(const LocalTime& today);

  std::string folder_;
  JournalBounds bounds_;
  std::string tidied_for_;  // the date of the last tidy
  bool failing_ = false;
  uint64_t failed_writes_ = 0;
};

}  // namespace journal
