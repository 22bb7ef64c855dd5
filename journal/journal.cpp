/*
 * Keeps the journal as one file per day in a folder, within age and size bounds. Write appends
 * each line to the file named for the line's date, and on the first write of each new date it
 * tidies the folder first. RemoveAgedFiles deletes files past the age bound and returns the rest
 * in the order they should be removed. Tidy then deletes from the front of that order until the
 * total is under the size bound or it reaches a recent day. A thrown or reported failure becomes a
 * false result, sets the failing flag and adds to the counter.
 */
#include "journal/journal.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace journal {

namespace {

const std::string kPrefix = "journal-";
const std::string kSuffix = ".log";
constexpr std::size_t kDateLength = 10;  // YYYY-MM-DD

}  // namespace

std::optional<int64_t> DayOfJournalFile(const std::string& name) {
  // Only a name of exactly prefix, ten characters and suffix reaches ParseDateText, which alone
  // decides whether those ten characters are a date.
  if (name.size() != kPrefix.size() + kDateLength + kSuffix.size() ||
      name.compare(0, kPrefix.size(), kPrefix) != 0 ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return std::nullopt;
  }
  return platform::ParseDateText(name.substr(kPrefix.size(), kDateLength));
}

std::string JournalFileName(const LocalTime& time) {
  return kPrefix + platform::DateText(time) + kSuffix;
}

Journal::Journal(std::string folder, JournalBounds bounds)
    : folder_(std::move(folder)), bounds_(bounds) {}

bool Journal::Write(const LocalTime& time, const std::string& line) {
  bool written = false;
  try {
    // The stored date text starts empty, so the first write always tidies, and any change of date,
    // back or forward, tidies again.
    if (tidied_for_ != platform::DateText(time)) {
      tidied_for_ = platform::DateText(time);
      Tidy(time);
    }
    const std::string path = platform::JoinPath(folder_, JournalFileName(time));
    written = platform::AppendToFile(path, line, true).saved;
    // The folder may be new, or removed since: make it and try once more.
    if (!written && platform::MakeDirectories(folder_)) {
      written = platform::AppendToFile(path, line, true).saved;
    }
  } catch (...) {
    written = false;  // no failure of the journal reaches the cycle
  }
  failing_ = !written;
  if (!written) ++failed_writes_;
  return written;
}

std::vector<DatedFile> RemoveAgedFiles(const std::string& folder, const LocalTime& today,
                                       int max_age_days,
                                       std::optional<int64_t> (*day_of)(const std::string&)) {
  const int64_t today_number = platform::DayNumber(today.year, today.month, today.day);
  std::vector<DatedFile> kept;
  for (platform::FileEntry& entry : platform::ListFiles(folder)) {
    const std::optional<int64_t> day = day_of(entry.name);
    if (!day) continue;
    // A file past the age bound that cannot be removed is kept, and it still counts toward the
    // size bound.
    if (today_number - *day > max_age_days &&
        platform::RemoveFile(platform::JoinPath(folder, entry.name))) {
      continue;
    }
    kept.push_back({*day, std::move(entry)});
  }
  std::sort(kept.begin(), kept.end(), [today_number](const DatedFile& a, const DatedFile& b) {
    const bool a_ahead = a.day > today_number;
    const bool b_ahead = b.day > today_number;
    if (a_ahead != b_ahead) return a_ahead;
    return a.day != b.day ? a.day < b.day : a.entry.name < b.entry.name;
  });
  return kept;
}

void Journal::Tidy(const LocalTime& today) {
  const int64_t today_number = platform::DayNumber(today.year, today.month, today.day);
  const std::vector<DatedFile> kept =
      RemoveAgedFiles(folder_, today, bounds_.max_age_days, DayOfJournalFile);
  uint64_t total = 0;
  for (const DatedFile& file : kept) total += file.entry.size;
  for (const auto& [day, entry] : kept) {
    // The order puts files dated after today first and then rises by day, so the first recent file
    // means every later one is recent too. Example: with today at 100 and recent_days at 7, day 93
    // is recent and day 92 is not.
    const bool recent = day <= today_number && today_number - day <= bounds_.recent_days;
    if (total < bounds_.max_total_bytes || recent) break;  // only recent days follow
    if (platform::RemoveFile(platform::JoinPath(folder_, entry.name))) total -= entry.size;
  }
}

}  // namespace journal
