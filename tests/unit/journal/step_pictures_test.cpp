// Pictures of the page at a cycle's first step gone wrong: asked of the box
// while it still shows what the step met, named in the step's journal line,
// a failed write told as trouble once each way, and their folder kept within
// the age and count bounds without touching any other file.
#include "journal/step_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "journal/journal_reader.h"
#include "journal/journal_sink.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/cycle/recorded_cycles.h"

namespace {

using namespace recorded_cycles;
using cycle::StepKind;
using cycle::StepRecord;
using test_support::RowName;
using test_support::operator<<;

class StepPicturesTest : public test_support::TempFolderTest {};

// The collection page with its buttons, or with none of them as named.
void CollectPage(Cycles& c, bool with_buttons) {
  c.collect_ = &c.browser_.AddPage(kCollect);
  if (!with_buttons) {
    c.collect_->Add("input", {{"id", "go"}, {"type", "submit"}, {"value", "启动"}});
    return;
  }
  c.collect_->Add("input", {{"id", "save"}, {"type", "button"}, {"value", "保存设置"}});
  c.collect_->Add("input", {{"id", "start"}, {"type", "submit"}, {"value", "开始采集"}});
  c.collect_->Add("input", {{"id", "stop"}, {"type", "button"}, {"value", "停止采集"}});
}

// The steps of `cycle` that name a picture, as "<step> <outcome>".
Lines Pictured(const CycleRecord& cycle) {
  Lines pictured;
  for (const StepRecord& step : cycle.steps) {
    if (!step.shot.empty()) pictured.push_back(StepName(step) + " " + OutcomeToken(step.outcome));
  }
  return pictured;
}

// The first cycle finds neither 开始采集 nor 停止采集 while pictures cannot be
// written; the second is good; the third's channel and home pages answer
// with errors, and its picture is written again.
TEST_F(StepPicturesTest, OnlyACyclesFirstStepGoneWrongIsPicturedAsTheBoxShowedIt) {
  const std::string logs = dir_ + "/logs";
  journal::JournalSink journal(logs);
  Cycles watched(true, {&journal});
  journal::StepPictures pictures(watched.browser_, logs);
  watched.WithPictures(pictures, pictures);
  CollectPage(watched, false);
  watched.browser_.WritePicturesFailing(true);
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  watched.At(300, [&] { CollectPage(watched, true); });
  watched.At(1000, [&] {
    watched.browser_.SetLoadPhase(kChannel, platform::LoadReport::Phase::kHttpError, 500);
    watched.browser_.SetLoadPhase(kHome, platform::LoadReport::Phase::kHttpError, 502);
    watched.browser_.WritePicturesFailing(false);
  });
  watched.loop_.RunUntil(1600 * 1000);

  const std::vector<CycleRecord>& ended = watched.listening_.ended;
  ASSERT_EQ(ended.size(), 3u);
  // Each failing cycle went wrong twice.
  const auto met = [](const CycleRecord& cycle, const std::string& step) {
    const Lines outcomes = Outcomes(cycle);
    return std::find(outcomes.begin(), outcomes.end(), step) != outcomes.end();
  };
  EXPECT_TRUE(met(ended[0], "press 停止采集 no-match"));
  EXPECT_TRUE(met(ended[2], "load home http-error"));
  EXPECT_EQ(ended[0].verdict, Verdict::kNoMatch);
  ASSERT_EQ(Pictured(ended[0]), (Lines{"press 开始采集 no-match"}))
      << testing::PrintToString(Outcomes(ended[0]));
  EXPECT_EQ(ended[1].verdict, Verdict::kOk);
  EXPECT_EQ(Pictured(ended[1]), Lines{});
  ASSERT_EQ(Pictured(ended[2]), (Lines{"load channels http-error"}));

  // Named at once after the step, and asked of the box before the next step
  // moved the page on.
  const auto pictured = [](const CycleRecord& cycle) {
    return *std::find_if(cycle.steps.begin(), cycle.steps.end(),
                         [](const StepRecord& step) { return !step.shot.empty(); });
  };
  const StepRecord no_match = pictured(ended[0]);
  const StepRecord failed_load = pictured(ended[2]);
  EXPECT_EQ(no_match.shot, "shots/" + journal::PictureFileName(1, no_match));
  EXPECT_EQ(failed_load.shot, "shots/" + journal::PictureFileName(3, failed_load));
  EXPECT_EQ(watched.browser_.pictures_asked,
            (Lines{logs + "/" + no_match.shot + " of " + kCollect,
                   logs + "/" + failed_load.shot + " of " + kChannel}));

  Lines trouble;
  for (const std::string& line : watched.listening_.told) {
    if (line.rfind("trouble", 0) == 0) trouble.push_back(line);
  }
  EXPECT_EQ(trouble, (Lines{std::string("trouble ") + u8"页面截图无法写入：" + logs + "/shots",
                            "trouble over"}));

  // The journal read back after a restart names the same pictures.
  cycle::ClockReading now;
  now.local = {1970, 1, 2, 0, 0, 0, 0};
  now.epoch_seconds = 86400;
  const cycle::JournalHistory history = journal::ReadJournalHistory(logs, 200, now);
  ASSERT_EQ(history.cycles.size(), ended.size());
  for (std::size_t i = 0; i < ended.size(); ++i) {
    ASSERT_EQ(history.cycles[i].steps.size(), ended[i].steps.size());
    for (std::size_t k = 0; k < ended[i].steps.size(); ++k) {
      EXPECT_EQ(history.cycles[i].steps[k].shot, ended[i].steps[k].shot) << i << " " << k;
    }
  }
}

TEST(PictureFileNameTest, NamesTheTimeCycleKindAndOutcomeInAsciiThatSortsByTime) {
  const struct {
    StepKind kind;
    std::string pressed;
    cycle::Outcome outcome;
    int64_t cycle;
    std::string name;
  } rows[] = {
      {StepKind::kPress, "开始采集", cycle::Outcome::kNoMatch, 12,
       "shot-20240501-090307-c000012-press-no-match.png"},
      {StepKind::kPressButton, "2", cycle::Outcome::kRendererGone, 1234567,
       "shot-20240501-090307-c1234567-press-button-renderer-gone.png"},
      {StepKind::kLoadChannels, "", cycle::Outcome::kHttpError, 3,
       "shot-20240501-090307-c000003-load-channels-http-error.png"},
  };
  for (const auto& row : rows) {
    StepRecord step;
    step.kind = row.kind;
    step.pressed = row.pressed;
    step.outcome = row.outcome;
    step.at.local = {2024, 5, 1, 9, 3, 7, 480};
    EXPECT_EQ(journal::PictureFileName(row.cycle, step), row.name);
    EXPECT_EQ(journal::DayOfPictureFile(row.name), platform::DayNumber(2024, 5, 1)) << row.name;
  }
}

struct TidyCase {
  std::string name;
  std::vector<std::string> files;
  std::size_t max_count;
  std::set<std::string> left;
};

class TidyPicturesTest : public test_support::TempFolderTest,
                         public ::testing::WithParamInterface<TidyCase> {};

// Today is 2024-03-01; the age bound is the journal's, 30 days.
TEST_P(TidyPicturesTest, RemovesOnlyPicturesPastTheBounds) {
  for (const std::string& name : GetParam().files) std::ofstream(dir_ + "/" + name) << "x";
  journal::TidyPictures(dir_, {2024, 3, 1, 10, 0, 0, 480}, journal::JournalBounds{}.max_age_days,
                        GetParam().max_count);
  EXPECT_EQ(test_support::NamesIn(dir_), GetParam().left);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Bounds, TidyPicturesTest,
    ::testing::Values(
        TidyCase{"ThirtyDaysAreKeptAndTheThirtyFirstGoes",
                 {"shot-20240130-235959-c000001-press-no-match.png", "shot-20240131-000000-c000001-press-no-match.png", "shot-20240229-120000-c000002-load-home-http-error.png"},
                 100,
                 {"shot-20240131-000000-c000001-press-no-match.png", "shot-20240229-120000-c000002-load-home-http-error.png"}},
        TidyCase{"TheNewestAreKeptUpToTheCount",
                 {"shot-20240301-090000-c000009-press-no-match.png", "shot-20240229-230000-c000120-press-no-match.png", "shot-20240301-080000-c000008-press-logged-out.png", "shot-20240301-100000-c000010-press-no-match.png"},
                 2,
                 {"shot-20240301-090000-c000009-press-no-match.png", "shot-20240301-100000-c000010-press-no-match.png"}},
        // As a clock set years ahead for one day leaves it behind.
        TidyCase{"APictureDatedAfterTodayGoesBeforeTheOldest",
                 {"shot-20990101-000000-c000001-press-no-match.png", "shot-20240228-000000-c000001-press-no-match.png", "shot-20240229-000000-c000001-press-no-match.png"},
                 2,
                 {"shot-20240228-000000-c000001-press-no-match.png", "shot-20240229-000000-c000001-press-no-match.png"}},
        TidyCase{"OtherFilesAreNeverRemovedNorCounted",
                 {"shot-20200101-000000-c000001-press-no-match.png", "shot-20240301-000000-c000001-press-no-match.png",
                  "journal-2020-01-01.log", "notes.png", "shot-20200101-000000-c000001-press-no-match.png.bak",
                  "Shot-20200101-000000-c000001-press-no-match.png", "shot-2020010-000000-c000001-press-no-match.png",
                  "shot-20201301-000000-c000001-press-no-match.png", "shot-20200101-000000-c-press-no-match.png",
                  "shot-20200101-000000-c000001-PRESS.png", "shot-20200101-000000-c000001-.png"},
                 1,
                 {"shot-20240301-000000-c000001-press-no-match.png",
                  "journal-2020-01-01.log", "notes.png", "shot-20200101-000000-c000001-press-no-match.png.bak",
                  "Shot-20200101-000000-c000001-press-no-match.png", "shot-2020010-000000-c000001-press-no-match.png",
                  "shot-20201301-000000-c000001-press-no-match.png", "shot-20200101-000000-c-press-no-match.png",
                  "shot-20200101-000000-c000001-PRESS.png", "shot-20200101-000000-c000001-.png"}}),
    RowName<TidyCase>);
// clang-format on

}  // namespace
