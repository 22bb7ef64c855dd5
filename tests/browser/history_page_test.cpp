// The history page on real widgets: the cycles newest first with their
// verdicts, the chosen cycle kept across updates, and each step as it went.
#include "app/history_page.h"
#include "app/shown_time.h"
#include "cycle/verdict.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineView>

#include "alerts/cycle_words.h"
#include "app/skin.h"
#include "journal/journal_line.h"
#include "journal/step_pictures.h"
#include "platform/qt/qt_browser_box.h"
#include "tests/browser/qt_test_helpers.h"
#include "tests/browser/sample_cycles.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using browser_tests::At;
using browser_tests::GoodCycle;
using browser_tests::LoggedOutCycle;
using browser_tests::NoMatchCycle;

// Wraps a HistoryPage whose two callbacks count presses of the logs-folder and back buttons. The
// counters are declared before page, so they are already initialised when the page is built with
// lambdas that capture this.
struct Page {
  Page() : page([this] { ++logs_opened; }, [this] { ++backs; }) {}

  // Both lists are found by object name and are null if HistoryPage stops giving its widgets these
  // names.
  QTreeWidget* Cycles() const { return page.findChild<QTreeWidget*>(u"周期列表"_s); }
  QTreeWidget* Steps() const { return page.findChild<QTreeWidget*>(u"步骤列表"_s); }

  // Reads one column of every cycle row, top to bottom: column 0 is the start time, 1 the cycle
  // number and 2 the verdict word, as the listing test checks.
  QStringList Column(int column) const {
    QStringList texts;
    for (int i = 0; i < Cycles()->topLevelItemCount(); ++i) {
      texts << Cycles()->topLevelItem(i)->text(column);
    }
    return texts;
  }

  // The cycle number of the current row, or an empty string when no row is current.
  QString ChosenNumber() const {
    return Cycles()->currentItem() != nullptr ? Cycles()->currentItem()->text(1) : QString();
  }

  QStringList StepNames() const {
    QStringList names;
    for (int i = 0; i < Steps()->topLevelItemCount(); ++i)
      names << Steps()->topLevelItem(i)->text(0);
    return names;
  }

  int logs_opened = 0;
  int backs = 0;
  app::HistoryPage page;
};

// Renders the item's icon at 12×12 and samples its centre pixel, so the tests compare the colour a
// person would see rather than an enum value.
QColor MarkSeen(const QTreeWidgetItem* item, int column) {
  return item->icon(column).pixmap(12, 12).toImage().pixelColor(6, 6);
}

// Every date and time field is zero-padded to a fixed width, so year 987 shows as 0987. The
// seventh field differs between rows but never appears in the text.
TEST(HistoryPageTest, ShownTimePadsEveryField) {
  const struct {
    cycle::LocalTime time;
    bool seconds;
    QString text;
    // One row a line, as a table reads.
    // clang-format off
  } rows[] = {
      {{2026, 12, 13, 4, 5, 6, 480}, true, u"2026-12-13 04:05:06"_s},
      {{2026, 12, 13, 4, 5, 6, 480}, false, u"2026-12-13 04:05"_s},
      {{987, 1, 2, 23, 59, 0, -300}, true, u"0987-01-02 23:59:00"_s},
  };
  // clang-format on
  for (const auto& row : rows) {
    // The second argument decides whether the ":SS" part is shown.
    EXPECT_EQ(app::ShownTime(row.time, row.seconds), row.text);
  }
}

TEST(HistoryPageTest, CyclesAreListedNewestFirstWithStartNumberAndVerdict) {
  Page page;
  // The cycles are given oldest first; the page must reverse them so that cycle 9 heads the list.
  page.page.ShowCycles(
      {GoodCycle(7, At(4, 5, 6)), LoggedOutCycle(8, At(4, 15, 6)), NoMatchCycle(9, At(14, 25, 0))});
  EXPECT_EQ(page.Column(0), (QStringList{u"2026-12-13 14:25:00"_s, u"2026-12-13 04:15:06"_s,
                                         u"2026-12-13 04:05:06"_s}));
  EXPECT_EQ(page.Column(1), (QStringList{u"9"_s, u"8"_s, u"7"_s}));
  EXPECT_EQ(page.Column(2), (QStringList{u"找不到按钮"_s, u"登录失效"_s, u"成功"_s}));
  // The summary counts the cycles given, three here.
  EXPECT_EQ(page.page.findChild<QLabel*>(u"历史摘要标签"_s)->text(),
            u"最近 3 轮，最新在上；选中一轮查看每一步。"_s);
}

TEST(HistoryPageTest, EachVerdictHasItsTextAndMarkColour) {
  using app::Mark;
  using cycle::Verdict;
  const struct {
    const char* name;
    std::optional<Verdict> verdict;
    Verdict met;
    QString text;
    QString journal_tokens;  // the tooltip
    Mark mark;
    // One row a line, as a table reads.
    // clang-format off
  } rows[] = {
      {"OkIsGreen", Verdict::kOk, Verdict::kOk, u"成功"_s, u"ok"_s, Mark::kGood},
      {"LoggedOutAsksForAttention", Verdict::kLoggedOut, Verdict::kLoggedOut, u"登录失效"_s, u"logged-out"_s, Mark::kAttention},
      {"NoMatchAsksForAttention", Verdict::kNoMatch, Verdict::kNoMatch, u"找不到按钮"_s, u"no-match"_s, Mark::kAttention},
      {"LoadFailedIsAFailure", Verdict::kLoadFailed, Verdict::kLoadFailed, u"载入失败"_s, u"load-failed"_s, Mark::kFailure},
      {"PressRefusedIsAFailure", Verdict::kPressRefused, Verdict::kPressRefused, u"操作被拒绝"_s, u"press-refused"_s, Mark::kFailure},
      {"RendererGoneIsAFailure", Verdict::kRendererGone, Verdict::kRendererGone, u"页面崩溃"_s, u"renderer-gone"_s, Mark::kFailure},
      {"RunningCycleIsPending", std::nullopt, Verdict::kOk, u"进行中"_s, u"进行中"_s, Mark::kPending},
      {"StoppedCycleIsNeutral", Verdict::kStopped, Verdict::kOk, u"已停止"_s, u"stopped"_s, Mark::kPending},
      {"CutShortCycleSaysWhatItMetOnItsWay", Verdict::kCutShort, Verdict::kLoggedOut, u"被打断 · 登录失效"_s, u"cut-short · logged-out"_s, Mark::kPending},
  };
  // clang-format on
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Page page;
    cycle::CycleRecord record = GoodCycle(1, At(4, 5, 6));
    // No verdict stands for a cycle still running. met is what a cut-short cycle met on its way,
    // and the page shows it after the cut-short word and token.
    record.verdict = row.verdict;
    record.met = row.met;
    page.page.ShowCycles({record});
    const QTreeWidgetItem* item = page.Cycles()->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(2), row.text);
    // The tooltip keeps the journal's tokens, so the screen word can be matched to the log. A
    // running cycle has no token and repeats its word.
    EXPECT_EQ(item->toolTip(2), row.journal_tokens);
    EXPECT_EQ(MarkSeen(item, 2), app::MarkColour(row.mark));
  }
  // Checked apart from the table: these marks must differ in colour, whatever values MarkColour
  // returns.
  EXPECT_NE(app::MarkColour(app::Mark::kGood), app::MarkColour(app::Mark::kFailure));
  EXPECT_NE(app::MarkColour(app::Mark::kAttention), app::MarkColour(app::Mark::kFailure));
}

TEST(HistoryPageTest, ChosenCycleStaysChosenWhileListedOtherwiseTheNewestIs) {
  Page page;
  EXPECT_EQ(page.page.findChild<QLabel*>(u"历史摘要标签"_s)->text(), u"尚无采集记录"_s);
  std::deque<cycle::CycleRecord> cycles{GoodCycle(1, At(4, 5, 6)), LoggedOutCycle(2, At(4, 15, 6)),
                                        NoMatchCycle(3, At(4, 25, 6))};
  page.page.ShowCycles(cycles);
  // Step row 1 is the cycle's press step, and its outcome word shows whose steps are in the pane:
  // 找不到按钮 belongs to the no-match cycle 3.
  EXPECT_EQ(page.ChosenNumber(), u"3"_s) << "nothing chosen yet: the newest";
  EXPECT_EQ(page.Steps()->topLevelItem(1)->text(1), u"找不到按钮"_s);

  // Setting the current item programmatically also refills the steps pane.
  page.Cycles()->setCurrentItem(page.Cycles()->topLevelItem(1));
  ASSERT_EQ(page.ChosenNumber(), u"2"_s);
  EXPECT_EQ(page.Steps()->topLevelItem(1)->text(1), u"登录失效，未按"_s) << "its steps follow";

  // The running cycle 4 grows a step at a time; older ones drop out at the front.
  cycles.push_back(GoodCycle(4, At(4, 35, 6)));
  // No verdict and only two steps: cycle 4 is still running and is shown as far as it has gone.
  cycles[3].verdict.reset();
  cycles[3].steps.resize(2);
  page.page.ShowCycles(cycles);
  EXPECT_EQ(page.Column(1), (QStringList{u"4"_s, u"3"_s, u"2"_s, u"1"_s}));
  // The choice follows the cycle, not the row: cycle 2 has moved from row 1 to row 2 and is still
  // chosen.
  EXPECT_EQ(page.ChosenNumber(), u"2"_s);
  EXPECT_EQ(page.Steps()->topLevelItem(1)->text(1), u"登录失效，未按"_s);

  page.Cycles()->setCurrentItem(page.Cycles()->topLevelItem(0));
  // The running cycle is chosen, so its later steps replace the two shown; the full GoodCycle has
  // seven.
  cycles[3].steps = GoodCycle(4, At(4, 35, 6)).steps;
  page.page.ShowCycles(cycles);
  EXPECT_EQ(page.ChosenNumber(), u"4"_s);
  EXPECT_EQ(page.Steps()->topLevelItemCount(), 7) << "the chosen cycle's new steps show";

  page.Cycles()->setCurrentItem(page.Cycles()->topLevelItem(3));
  ASSERT_EQ(page.ChosenNumber(), u"1"_s);
  // The chosen cycle 1 leaves the list at the front, so the choice falls back to the newest, in
  // row 0.
  cycles.pop_front();
  page.page.ShowCycles(cycles);
  EXPECT_EQ(page.ChosenNumber(), u"4"_s) << "cycle 1 is gone";

  // An empty list clears both panes and brings back the no-records summary.
  page.page.ShowCycles({});
  EXPECT_EQ(page.Cycles()->topLevelItemCount(), 0);
  EXPECT_EQ(page.Steps()->topLevelItemCount(), 0);
  EXPECT_EQ(page.page.findChild<QLabel*>(u"历史摘要标签"_s)->text(), u"尚无采集记录"_s);
}

// Opened, the page shows the newest cycle and follows each newer one as it
// ends, until the operator chooses another; choosing the newest, or opening
// the page again, follows the newest again.
TEST(HistoryPageTest, FollowsTheNewestCycleUnlessTheOperatorChoseAnother) {
  Page page;
  page.page.resize(740, 480);
  // Shown and exposed so the mouse clicks below land on real item rectangles.
  page.page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.page));
  // Chooses a row by a real mouse click at its centre, as an operator would.
  const auto choose = [&](int row) {
    QTreeWidget* list = page.Cycles();
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  };
  const auto chosen_row = [&] {
    return page.Cycles()->indexOfTopLevelItem(page.Cycles()->currentItem());
  };
  cycle::JournalHistory history;
  history.cycles = {GoodCycle(1, At(4, 5, 6)), GoodCycle(2, At(4, 15, 6))};
  // Restored lists the earlier runs' cycles; each CycleEnded then adds a cycle of this run on top,
  // numbered from 1 again.
  page.page.Restored(history);
  page.page.CycleEnded(LoggedOutCycle(1, At(5, 5, 6)), {});
  page.page.CycleEnded(NoMatchCycle(2, At(5, 15, 6)), {});
  // Row 0 is now this run's no-match cycle 2, and its press outcome fills the steps pane.
  EXPECT_EQ(chosen_row(), 0) << "the run's first stayed chosen";
  EXPECT_EQ(page.Steps()->topLevelItem(1)->text(1), u"找不到按钮"_s);

  // Clicking row 1 chooses this run's cycle 1. Once cycle 3 ends, that cycle sits in row 2 and is
  // still chosen.
  choose(1);
  page.page.CycleEnded(GoodCycle(3, At(5, 25, 6)), {});
  EXPECT_EQ(chosen_row(), 2) << "the operator's choice stays";
  EXPECT_EQ(page.Steps()->topLevelItem(1)->text(1), u"登录失效，未按"_s);

  // Clicking the newest row makes the page follow again, so cycle 4 becomes chosen as soon as it
  // ends.
  choose(0);
  page.page.CycleEnded(LoggedOutCycle(4, At(5, 35, 6)), {});
  EXPECT_EQ(chosen_row(), 0) << "the newest chosen: following again";

  choose(3);
  // Hiding and showing the page again goes back to the newest, even though row 3 had been chosen.
  page.page.hide();
  page.page.show();
  EXPECT_EQ(chosen_row(), 0) << "opened again on the newest";
  page.page.CycleEnded(GoodCycle(5, At(5, 45, 6)), {});
  EXPECT_EQ(chosen_row(), 0);
  // 已按下 is the good cycle 5's press outcome, which proves that cycle's steps are the ones shown.
  EXPECT_EQ(page.Steps()->topLevelItem(1)->text(1), u"已按下"_s);
}

// Every verdict and every step outcome has its own word in the window's
// language, none a journal token.
TEST(HistoryPageTest, EachVerdictAndOutcomeHasItsOwnChineseWord) {
  // Each word must be non-empty, unique within its group and hold at least one character at or
  // above U+4E00, where the CJK Unified Ideographs block begins.
  const auto check = [](const QString& word, const char* token, QStringList& seen) {
    SCOPED_TRACE(token);
    EXPECT_FALSE(word.isEmpty());
    EXPECT_FALSE(seen.contains(word)) << word.toStdString();
    EXPECT_TRUE(std::any_of(word.begin(), word.end(), [](QChar c) {
      return c.unicode() >= 0x4E00;
    })) << word.toStdString();
    seen << word;
  };
  // Verdicts and outcomes are kept in separate lists, so the same word may serve as both a verdict
  // and an outcome, as 找不到按钮 does.
  QStringList verdicts;
  // Iterates the values 0 through kStopped, so every verdict is covered only while the enum is
  // contiguous and kStopped is its last value. The outcome loop below relies on kDropped the same
  // way.
  for (int v = 0; v <= static_cast<int>(cycle::Verdict::kStopped); ++v) {
    const auto verdict = static_cast<cycle::Verdict>(v);
    check(alerts::VerdictWord(verdict), cycle::VerdictToken(verdict), verdicts);
  }
  QStringList outcomes;
  for (int o = 0; o <= static_cast<int>(cycle::Outcome::kDropped); ++o) {
    const auto outcome = static_cast<cycle::Outcome>(o);
    check(alerts::OutcomeWord(outcome), cycle::OutcomeToken(outcome), outcomes);
  }
}

// Earlier runs come back from the journal, and numbers start again at 1 with
// each run: two cycles 1 are two cycles, each with its own steps.
TEST(HistoryPageTest, EarlierRunsAreListedAndACycleIsItsNumberAndItsStart) {
  Page page;
  cycle::JournalHistory history;
  history.cycles = {LoggedOutCycle(1, At(4, 5, 6)), NoMatchCycle(2, At(4, 15, 6))};
  page.page.Restored(history);
  page.page.CycleEnded(GoodCycle(1, At(5, 5, 6)), {});
  // Two rows are numbered 1: a cycle is its number together with its start, so cycles of different
  // runs never merge.
  EXPECT_EQ(page.Column(1), (QStringList{u"1"_s, u"2"_s, u"1"_s}));
  EXPECT_EQ(page.Steps()->topLevelItem(1)->text(1), u"已按下"_s) << "this run's cycle 1";
  page.Cycles()->setCurrentItem(page.Cycles()->topLevelItem(1));
  EXPECT_EQ(page.Steps()->topLevelItem(1)->text(1), u"找不到按钮"_s) << "the earlier run's 2";
  page.Cycles()->setCurrentItem(page.Cycles()->topLevelItem(2));
  EXPECT_EQ(page.Steps()->topLevelItem(1)->text(1), u"登录失效，未按"_s) << "the earlier run's 1";
  page.page.CycleEnded(GoodCycle(2, At(5, 15, 6)), {});
  // This run's cycle 2 now sits on top, which pushes the earlier run's cycle 1 to row 3, and that
  // cycle is still current.
  EXPECT_EQ(page.Cycles()->currentItem(), page.Cycles()->topLevelItem(3)) << "stays chosen";
}

// A page's text as the history shows it: isolated, so that its direction
// stays its own.
QString Iso(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

TEST(HistoryPageTest, EachStepShowsItsOutcomeAndWhatItMet) {
  using cycle::Outcome;
  cycle::StepRecord http_error = browser_tests::Load(
      "load home", browser_tests::kHome, browser_tests::kHome, "500 Internal Server Error");
  http_error.outcome = Outcome::kHttpError;
  http_error.http_status = 500;
  // An empty type and a 0 position leave both out of the element line, unlike the good press
  // step's line with type and position.
  cycle::StepRecord dialogs = browser_tests::Press(u8"press 停止采集", Outcome::kPressed,
                                                   cycle::ChosenElement{"input", "", u8"停止", 0});
  dialogs.dialog_texts = {u8"采集已停止", u8"line one\nline two"};
  cycle::StepRecord reordering = browser_tests::Load(
      "load home", browser_tests::kHome, browser_tests::kHome, u8"evil\u202E\\back\u2028x\u2066y");
  // Empty addresses produce neither an address line nor a request line, so only the title and the
  // ended renderer remain.
  reordering.address_asked = reordering.address_shown = "";
  reordering.renderers_ended = {"silent for 10 s"};
  // A step with nothing recorded beyond its kind and outcome gets no detail lines.
  cycle::StepRecord blank;
  blank.kind = cycle::StepKind::kLoadChannels;
  blank.outcome = Outcome::kStillLoading;
  // A cycle that ran past the interval: no failure, as its verdict says.
  cycle::StepRecord held;
  held.kind = cycle::StepKind::kInterval;
  held.outcome = Outcome::kHeld;
  // Copied from held, so only the outcome differs between the two interval steps.
  cycle::StepRecord dropped = held;
  dropped.outcome = Outcome::kDropped;
  using Kind = cycle::PressRequest::Kind;
  cycle::StepRecord refused = GoodCycle(1, At(4, 5, 6)).steps[1];
  // Both requests failed, one with HTTP 401 and one with a network error. The mark turns to
  // failure even though the outcome word stays 已按下.
  refused.set_off = {{Kind::kForm, "POST", "http://h/p", 401, ""},
                     {Kind::kBackground, "GET", "http://h/b", 0, "net::ERR_CONNECTION_REFUSED"}};
  cycle::StepRecord answered = refused;
  // Status 0 with no error reads 已应答 for a navigation and 已发出 for a background request, and the
  // mark stays good.
  answered.set_off = {{Kind::kNavigation, "GET", "http://h/n", 0, ""},
                      {Kind::kBackground, "POST", "http://h/b", 0, ""}};
  cycle::StepRecord nothing = refused;
  // emplace() leaves set_off present but empty, which reads 无. The good press step has no set_off
  // line at all.
  nothing.set_off.emplace();
  // The element line shared by the three request rows, with each page text isolated.
  const QString element = u"元素：<%1> type=%2 “%3”，第 2 个"_s.arg(
      Iso(u"input"_s), Iso(u"button"_s), Iso(u"开始采集全部节点"_s));
  const struct {
    const char* name;
    cycle::StepRecord step;
    QString outcome;  // the journal's token is its tooltip
    app::Mark mark;
    QStringList details;
    // One row a line, as a table reads.
    // clang-format off
  } rows[] = {
      {"LoadShowsAddressAndTitle", GoodCycle(1, At(4, 5, 6)).steps[0], u"已载入"_s,
       app::Mark::kGood,
       {u"地址："_s + Iso(u"http://127.0.0.1:8080/admin/collect?node=3"_s), u"标题："_s + Iso(u"采集节点管理"_s)}},
      {"RedirectedLoadShowsWhatWasAskedToo", LoggedOutCycle(1, At(4, 5, 6)).steps[0],
       u"已载入"_s, app::Mark::kGood,
       {u"地址："_s + Iso(u"http://127.0.0.1:8080/admin/login"_s),
        u"请求："_s + Iso(u"http://127.0.0.1:8080/admin/collect?node=3"_s), u"标题："_s + Iso(u"后台登录"_s),
        u"对话框："_s + Iso(u"登录已超时，请重新登录"_s)}},
      {"PressShowsTheElementChosen", GoodCycle(1, At(4, 5, 6)).steps[1], u"已按下"_s,
       app::Mark::kGood, {u"元素：<%1> type=%2 “%3”，第 2 个"_s.arg(Iso(u"input"_s), Iso(u"button"_s), Iso(u"开始采集全部节点"_s))}},
      {"PressWithoutTypeOrPositionAndItsDialogs", dialogs, u"已按下"_s, app::Mark::kGood,
       {u"元素：<%1> “%2”"_s.arg(Iso(u"input"_s), Iso(u"停止"_s)), u"对话框："_s + Iso(u"采集已停止"_s), u"对话框："_s + Iso(u"line one\\u000Aline two"_s)}},
      {"HttpErrorShowsItsStatus", http_error, u"服务器报错"_s, app::Mark::kFailure,
       {u"HTTP 状态：500"_s, u"地址："_s + Iso(u"http://127.0.0.1:8080/admin/generate/home"_s),
        u"标题："_s + Iso(u"500 Internal Server Error"_s)}},
      {"PressWhoseRequestsWereAllRefusedIsAFailure", refused, u"已按下"_s, app::Mark::kFailure,
       {element, u"发出的请求：表单 POST → HTTP 401 "_s + Iso(u"http://h/p"_s), u"发出的请求：后台 GET → net::ERR_CONNECTION_REFUSED "_s + Iso(u"http://h/b"_s)}},
      {"PressWhoseRequestsWereAnsweredOrSent", answered, u"已按下"_s, app::Mark::kGood,
       {element, u"发出的请求：跳转 GET → 已应答 "_s + Iso(u"http://h/n"_s), u"发出的请求：后台 POST → 已发出 "_s + Iso(u"http://h/b"_s)}},
      {"PressThatSetOffNothingSaysSo", nothing, u"已按下"_s, app::Mark::kGood,
       {element, u"发出的请求：无"_s}},
      {"NoMatchAsksForAttention", NoMatchCycle(1, At(4, 5, 6)).steps[1], u"找不到按钮"_s,
       app::Mark::kAttention, {}},
      {"StepThatMetNothingHasNoDetails", blank, u"载入超时"_s, app::Mark::kFailure, {}},
      {"HeldIntervalIsMarkedAsItsVerdictCountsIt", held, u"已顺延"_s, app::Mark::kGood, {}},
      {"DroppedIntervalIsNoRedMarkEither", dropped, u"已略过"_s, app::Mark::kGood, {}},
      {"PageTextsNeitherReorderNorSplitTheLine", reordering, u"已载入"_s, app::Mark::kGood,
       {u"标题："_s + Iso(u"evil\\u202E\\back\\u2028x\\u2066y"_s), u"程序结束了无响应的网页进程："_s + Iso(u"silent for 10 s"_s)}},
  };
  // clang-format on
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Page page;
    cycle::CycleRecord record = GoodCycle(1, At(4, 5, 6));
    record.steps = {row.step};
    page.page.ShowCycles({record});
    // Each record holds only this row's step, so the steps pane has exactly one top-level item.
    ASSERT_EQ(page.Steps()->topLevelItemCount(), 1);
    const QTreeWidgetItem* step = page.Steps()->topLevelItem(0);
    // Column 0 is the name cycle::StepName gives the step, and column 1 is its Chinese outcome
    // word.
    EXPECT_EQ(step->text(0), QString::fromStdString(cycle::StepName(row.step)));
    EXPECT_EQ(step->text(1), row.outcome);
    EXPECT_EQ(step->toolTip(1), QString::fromLatin1(cycle::OutcomeToken(row.step.outcome)));
    EXPECT_EQ(MarkSeen(step, 1), app::MarkColour(row.mark));
    QStringList details;
    // The details are the step's child items, in order, read from column 0.
    for (int i = 0; i < step->childCount(); ++i) details << step->child(i)->text(0);
    EXPECT_EQ(details, row.details);
  }
}

// The picture of the real box taken for a cycle's step, as the tool takes it,
// shows under that step as a thumbnail that opens the picture whole; a step
// whose picture has gone says so in a word.
TEST(HistoryPageTest, AStepsPictureIsAThumbnailThatOpensWholeAndOneGoneIsAWord) {
  // An off-the-record browser box showing a red block, so the picture taken of it can be
  // recognised.
  platform::qt::QtBrowserBox box(platform::qt::QtBrowserBox::Storage::kOffTheRecord);
  box.resize(640, 360);
  box.show();
  box.View()->setHtml(
      u"<title>p</title><body style='margin:0; background:#fff'>"
      u"<div style='width:300px; height:120px; background:#d00000'></div>"_s);
  // Waits until the page has actually been painted: pixel (10,10) lies inside the red block.
  ASSERT_TRUE(browser_tests::WaitFor([&] {
    const QColor corner = box.Picture().pixelColor(10, 10);
    return corner.red() > 180 && corner.green() < 60;
  }));
  QTemporaryDir logs;
  journal::StepPictures pictures(box, logs.path().toStdString());
  cycle::CycleRecord pictured = NoMatchCycle(9, At(14, 25, 0));
  // The step's time and cycle 9 set the picture's file name, together with the step kind and
  // outcome.
  pictured.steps[1].at = At(14, 25, 3);
  pictured.steps[1].shot = pictures.TakePicture(9, pictured.steps[1]);
  ASSERT_EQ(pictured.steps[1].shot, "shots/shot-20261213-142503-c000009-press-no-match.png");
  cycle::CycleRecord gone = NoMatchCycle(8, At(4, 15, 6));
  // This path names no file under the logs folder, for the picture-gone case.
  gone.steps[1].shot = "shots/shot-20261213-041506-c000008-press-no-match.png";

  // Shown as the cycle ends, the picture perhaps still being written.
  app::HistoryPage page({}, {}, logs.path());
  page.resize(732, 484);
  page.show();
  // Listed newest first, so pictured sits in row 0 and is chosen by default.
  page.ShowCycles({gone, pictured});
  QToolButton* thumbnail = nullptr;
  // The thumbnail can appear only after the page's own wait for the picture file, so the bound
  // adds two seconds to kPictureWaitMs.
  ASSERT_TRUE(browser_tests::WaitFor(
      [&] { return (thumbnail = page.findChild<QToolButton*>(u"截图缩略图"_s)) != nullptr; },
      app::HistoryPage::kPictureWaitMs + 2000));
  EXPECT_TRUE(
      QFileInfo::exists(logs.filePath(u"shots/shot-20261213-142503-c000009-press-no-match.png"_s)));
  EXPECT_EQ(thumbnail->iconSize(), QSize(app::HistoryPage::kThumbnailWidth, 135));
  auto* steps = page.findChild<QTreeWidget*>(u"步骤列表"_s);
  const QTreeWidgetItem* no_match = steps->topLevelItem(1);
  // The picture is the no-match step's only child, drawn as an item widget.
  ASSERT_EQ(no_match->childCount(), 1);
  EXPECT_EQ(steps->itemWidget(no_match->child(0), 0), thumbnail);
  QTest::qWait(100);
  // Saved for a person to look at; nothing checks the saved image.
  page.grab().save(QStringLiteral(TEST_OUTPUT_DIR "/history-step-picture.png"));

  thumbnail->click();
  auto* whole = page.findChild<QLabel*>(u"截图原图"_s);
  ASSERT_NE(whole, nullptr);
  // The whole picture is shown unscaled, in device pixels: the box's size times its device pixel
  // ratio.
  EXPECT_EQ(whole->pixmap().size(), box.size() * box.devicePixelRatio());
  // Closed so the picture's window does not outlive the test.
  whole->window()->close();

  // Row 1 holds the gone cycle, whose picture file was never written.
  page.findChild<QTreeWidget*>(u"周期列表"_s)
      ->setCurrentItem(page.findChild<QTreeWidget*>(u"周期列表"_s)->topLevelItem(1));
  ASSERT_EQ(steps->topLevelItem(1)->childCount(), 1);
  EXPECT_EQ(steps->topLevelItem(1)->child(0)->text(0),
            u"截图未找到：shots/shot-20261213-041506-c000008-press-no-match.png"_s);
  // A missing picture is only a line of text, with no widget.
  EXPECT_EQ(steps->itemWidget(steps->topLevelItem(1)->child(0), 0), nullptr);
}

TEST(HistoryPageTest, ButtonsOpenTheLogsFolderAndGoBack) {
  Page page;
  // Each button calls only its own callback, once per click.
  page.page.findChild<QAbstractButton*>(u"打开日志文件夹"_s)->click();
  EXPECT_EQ(page.logs_opened, 1);
  EXPECT_EQ(page.backs, 0);
  page.page.findChild<QAbstractButton*>(u"返回"_s)->click();
  EXPECT_EQ(page.logs_opened, 1);
  EXPECT_EQ(page.backs, 1);
}

}  // namespace
