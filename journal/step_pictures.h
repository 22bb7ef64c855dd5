// Pictures of the page beside the journal: the box as a cycle's first step
// that went wrong left it, one PNG file each in the logs folder's shots/,
// named by the step's journal line (shot=). They go by the journal's own age
// bound and a count bound, whichever takes them first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cycle/cycle_recorder.h"
#include "cycle/cycle_sink.h"
#include "journal/journal.h"
#include "platform/browser_box.h"

namespace journal {

// The pictures' folder in the logs folder, as a step's shot= names it.
inline constexpr char kPicturesFolder[] = "shots";

// "shot-20240501-090307-c000012-press-no-match.png": the step's local time,
// its cycle, its kind and its outcome, ASCII whatever the press's caption, so
// that the names sort as the steps came.
std::string PictureFileName(int64_t cycle, const StepRecord& step);

// The day number (DayNumber) a picture's name was taken on; none for any
// other name, so that no other file in the folder is ever taken for one.
std::optional<int64_t> DayOfPictureFile(const std::string& name);

// Removes from `folder` the pictures more than `max_age_days` before `today`,
// then the oldest until `max_count` are left. A picture dated after today (of
// a clock that was wrong) counts as the oldest. Other files stay.
void TidyPictures(const std::string& folder, const LocalTime& today, int max_age_days,
                  std::size_t max_count);

// Takes the recorder's pictures through the browser box and keeps their
// folder tidy; a sink for its trouble alone, which begins when a picture could
// not be written and ends with the next one written.
class StepPictures final : public cycle::CycleSink, public cycle::PictureTaker {
 public:
  static constexpr std::size_t kMaxPictures = 100;

  // `browser` is borrowed. `bounds` are the journal's: its age bound is theirs.
  StepPictures(platform::BrowserBox& browser, const std::string& logs_folder,
               JournalBounds bounds = {}, std::size_t max_pictures = kMaxPictures);

  // Asks the box for the picture and names it at once; the writing and the
  // tidying after it happen away from the event loop.
  std::string TakePicture(int64_t cycle, const StepRecord& step) override;
  // "页面截图无法写入：<folder>" while the latest picture could not be written.
  std::string Trouble() const override;

 private:
  platform::BrowserBox& browser_;
  std::string folder_;
  int max_age_days_;
  std::size_t max_pictures_;
  // Shared with the writes still under way, which may end after this goes.
  std::shared_ptr<std::atomic<bool>> failing_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace journal
