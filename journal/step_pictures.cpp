/*
 * Names, takes and prunes the pictures of steps. PictureFileName builds each name from the step's
 * time, cycle, kind and outcome. DayOfPictureFile reads the date back only from names of that
 * shape, and TidyPictures passes it to RemoveAgedFiles before cutting the pictures to a count.
 * StepPictures hands each save to the browser box, whose callback records success in a shared flag
 * and tidies after a write.
 */
#include "journal/step_pictures.h"

#include <algorithm>
#include <cstdio>
#include <regex>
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

}  // namespace

std::string PictureFileName(int64_t cycle, const StepRecord& step) {
  const LocalTime& t = step.at.local;
  char stamp[96];
  // Example: 2024-05-01 09:03:07 in cycle 12 gives "20240501-090307-c000012". A cycle past six
  // digits prints all its digits, which the pattern's \d+ still accepts.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-c%06lld", t.year, t.month, t.day,
                t.hour, t.minute, t.second, static_cast<long long>(cycle));
  return kPrefix + stamp + '-' + KindWords(step.kind) + '-' + cycle::OutcomeToken(step.outcome) +
         kSuffix;
}

std::optional<int64_t> DayOfPictureFile(const std::string& name) {
  // As PictureFileName makes them, and nothing else.
  static const std::regex kName(R"(shot-(\d{4})(\d\d)(\d\d)-\d{6}-c\d+-[a-z-]+\.png)");
  std::smatch date;
  if (!std::regex_match(name, date, kName)) return std::nullopt;
  // ParseDateText alone decides whether the matched digits make a real date, and its result is
  // returned unchanged.
  return platform::ParseDateText(date[1].str() + '-' + date[2].str() + '-' + date[3].str());
}

void TidyPictures(const std::string& folder, const LocalTime& today, int max_age_days,
                  std::size_t max_count) {
  const std::vector<DatedFile> kept =
      RemoveAgedFiles(folder, today, max_age_days, DayOfPictureFile);
  // Entries are removed from the front of kept until max_count remain: with 105 kept and max_count
  // 100, kept[0] to kept[4] go. Writing the test as i + max_count avoids the unsigned underflow of
  // a subtraction.
  for (std::size_t i = 0; i + max_count < kept.size(); ++i) {
    platform::RemoveFile(platform::JoinPath(folder, kept[i].entry.name));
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
  // The callback captures copies and the shared flag, not this, so it may safely run after this
  // object is gone.
  const bool asked =
      browser_.SavePicture(platform::JoinPath(folder_, name),
                           [failing = failing_, folder = folder_, today = step.at.local,
                            max_age = max_age_days_, max_count = max_pictures_](bool written) {
                             failing->store(!written);
                             if (written) TidyPictures(folder, today, max_age, max_count);
                           });
  // A request the box did not take returns an empty name. A taken request returns "shots/<name>"
  // before the file exists.
  return asked ? std::string(kPicturesFolder) + '/' + name : std::string();
}

std::string StepPictures::Trouble() const {
  return failing_->load() ? u8"页面截图无法写入：" + folder_ : std::string();
}

}  // namespace journal
