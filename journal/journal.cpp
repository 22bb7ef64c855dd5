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

void Journal::Tidy(const LocalTime& today) {
  const int64_t today_number = platform::DayNumber(today.year, today.month, today.day);
  std::vector<std::pair<int64_t, platform::FileEntry>> kept;
  uint64_t total = 0;
  for (platform::FileEntry& entry : platform::ListFiles(folder_)) {
    const std::optional<int64_t> day = DayOfJournalFile(entry.name);
    if (!day) continue;
    if (today_number - *day > bounds_.max_age_days &&
        platform::RemoveFile(platform::JoinPath(folder_, entry.name))) {
      continue;
    }
    total += entry.size;
    kept.emplace_back(*day, std::move(entry));
  }
  // Oldest first, and a day after today before all: only a clock that was
  // wrong wrote it, and no later day ever makes it old.
  const auto removal_order = [today_number](const auto& a, const auto& b) {
    const bool a_ahead = a.first > today_number;
    const bool b_ahead = b.first > today_number;
    return a_ahead != b_ahead ? a_ahead : a.first < b.first;
  };
  std::sort(kept.begin(), kept.end(), removal_order);
  for (const auto& [day, entry] : kept) {
    const bool recent = day <= today_number && today_number - day <= bounds_.recent_days;
    if (total < bounds_.max_total_bytes || recent) break;  // only recent days follow
    if (platform::RemoveFile(platform::JoinPath(folder_, entry.name))) total -= entry.size;
  }
}

}  // namespace journal
