#include "journal/step_pictures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "cycle/verdict.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace journal {

namespace {

const std::string kPrefix = "shot-";
const std::string kSuffix = ".png";

// The step's kind as its name has it, in words joined by '-': "load-home",
// "press-button".
std::string KindWords(cycle::StepKind kind) {
  std::string words = cycle::StepName(kind);
  while (!words.empty() && words.back() == ' ') words.pop_back();
  std::replace(words.begin(), words.end(), ' ', '-');
  return words;
}

bool AllDigits(const std::string& text, std::size_t from, std::size_t count) {
  if (from + count > text.size() || count == 0) return false;
  return std::all_of(text.begin() + from, text.begin() + from + count,
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::string PictureFileName(int64_t cycle, const StepRecord& step) {
  const LocalTime& t = step.at.local;
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-c%06lld", t.year, t.month, t.day,
                t.hour, t.minute, t.second, static_cast<long long>(cycle));
  return kPrefix + stamp + '-' + KindWords(step.kind) + '-' + cycle::OutcomeToken(step.outcome) +
         kSuffix;
}

std::optional<int64_t> DayOfPictureFile(const std::string& name) {
  // shot-YYYYMMDD-HHMMSS-cN...-words.png
  const std::size_t date = kPrefix.size();
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.compare(0, date, kPrefix) != 0 ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0 ||
      !AllDigits(name, date, 8) || name[date + 8] != '-' || !AllDigits(name, date + 9, 6) ||
      name.compare(date + 15, 2, "-c") != 0) {
    return std::nullopt;
  }
  const std::size_t at = date + 17;
  const std::size_t digits_end = name.find_first_not_of("0123456789", at);
  if (digits_end == at || digits_end == std::string::npos || name[digits_end] != '-') {
    return std::nullopt;
  }
  const std::string words =
      name.substr(digits_end + 1, name.size() - kSuffix.size() - digits_end - 1);
  if (words.empty() ||
      words.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string::npos) {
    return std::nullopt;
  }
  return platform::ParseDateText(name.substr(date, 4) + '-' + name.substr(date + 4, 2) + '-' +
                                 name.substr(date + 6, 2));
}

void TidyPictures(const std::string& folder, const LocalTime& today, int max_age_days,
                  std::size_t max_count) {
  const int64_t today_number = platform::DayNumber(today.year, today.month, today.day);
  struct Kept {
    bool ahead;  // dated after today
    std::string name;
  };
  std::vector<Kept> kept;
  for (const platform::FileEntry& entry : platform::ListFiles(folder)) {
    const std::optional<int64_t> day = DayOfPictureFile(entry.name);
    if (!day) continue;
    if (today_number - *day > max_age_days &&
        platform::RemoveFile(platform::JoinPath(folder, entry.name))) {
      continue;
    }
    kept.push_back({*day > today_number, entry.name});
  }
  if (kept.size() <= max_count) return;
  // Oldest first, by the time in the name, and a day after today before all.
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return a.ahead != b.ahead ? a.ahead : a.name < b.name;
  });
  for (std::size_t i = 0; i < kept.size() - max_count; ++i) {
    platform::RemoveFile(platform::JoinPath(folder, kept[i].name));
  }
}

StepPictures::StepPictures(platform::BrowserBox& browser, const std::string& logs_folder,
                           JournalBounds bounds, std::size_t max_pictures)
    : browser_(browser),
      folder_(platform::JoinPath(logs_folder, kPicturesFolder)),
      max_age_days_(bounds.max_age_days),
      max_pictures_(max_pictures) {}

std::string StepPictures::TakePicture(int64_t cycle, const StepRecord& step) {
  const std::string name = PictureFileName(cycle, step);
  const bool asked =
      browser_.SavePicture(platform::JoinPath(folder_, name),
                           [failing = failing_, folder = folder_, today = step.at.local,
                            max_age = max_age_days_, max_count = max_pictures_](bool written) {
                             failing->store(!written);
                             if (written) TidyPictures(folder, today, max_age, max_count);
                           });
  return asked ? std::string(kPicturesFolder) + '/' + name : std::string();
}

std::string StepPictures::Trouble() const {
  return failing_->load() ? u8"页面截图无法写入：" + folder_ : std::string();
}

}  // namespace journal
