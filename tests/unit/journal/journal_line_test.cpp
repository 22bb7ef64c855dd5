// One step is one line of UTF-8, whatever its texts hold. The source is
// compiled to the code page, so UTF-8 texts are written with u8.
#include "journal/journal_line.h"
#include "cycle/verdict.h"
#include "journal/journal_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/row_names.h"

namespace {

using cycle::ChosenElement;
using cycle::LocalTime;
using cycle::Outcome;
using cycle::StepRecord;
using test_support::RowName;
using test_support::operator<<;

// Builds a step record from the step's name as the journal writes it, so each row reads like its
// own line. StepOfName splits the name into a kind and the pressed text; the reader test shows
// "press button 1" as the press-button kind with pressed "1".
StepRecord Record(std::string step, Outcome outcome, int status = 0, std::string asked = "",
                  std::string shown = "", std::string title = "",
                  std::optional<ChosenElement> element = std::nullopt,
                  std::vector<std::string> dialogs = {}) {
  StepRecord record;
  const cycle::NamedStep named = cycle::StepOfName(step).value();
  record.kind = named.kind;
  record.pressed = named.pressed;
  record.outcome = outcome;
  record.http_status = status;
  record.address_asked = std::move(asked);
  record.address_shown = std::move(shown);
  record.title = std::move(title);
  record.element = std::move(element);
  record.dialog_texts = std::move(dialogs);
  return record;
}

// The last field is the UTC offset in minutes. 480 is written as +08:00, so every line built from
// kMorning starts with "2024-05-01T09:03:07+08:00".
const LocalTime kMorning{2024, 5, 1, 9, 3, 7, 480};

// The line of `step` taken at `time`.
std::string Line(const LocalTime& time, int64_t cycle_number, StepRecord step) {
  // Only the local reading is set, and the written timestamp comes from it. The record is taken by
  // value, so a row's own record is left unchanged.
  step.at.local = time;
  return journal::JournalLine(cycle_number, step);
}

// One row of the table. Its name becomes the test's name through RowName, and expected is the
// whole line, including its final LF.
struct LineCase {
  std::string name;
  LocalTime time;
  StepRecord step;
  std::string expected;
};

class JournalLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(JournalLineTest, WritesOneLine) {
  // Every row is written as cycle 12, which is why each expected line has cycle=12 as its second
  // field.
  EXPECT_EQ(Line(GetParam().time, 12, GetParam().step), GetParam().expected);
}

// The expected lines fix the field order: timestamp, cycle, step name, outcome token, then status
// before asked, asked before shown and title, and title before the element's fields. Empty values
// are left out, except that each dialog text writes "dialog=" even when it is empty.
INSTANTIATE_TEST_SUITE_P(
    Steps, JournalLineTest,
    ::testing::Values(
        LineCase{"FinishedLoadWithItsAddressesAndTitle", kMorning,
                 Record("load collection", Outcome::kFinished, 0, "http://s/c.php",
                        "http://s/c.php?x=1", "Collect"),
                 "2024-05-01T09:03:07+08:00\tcycle=12\tload collection\tfinished"
                 "\tasked=http://s/c.php\tshown=http://s/c.php?x=1\ttitle=Collect\n"},
        LineCase{"LoadWritesHowLongItTook", kMorning,
                 [] {
                   // A load that is still loading still writes its load time, after asked.
                   StepRecord load = Record("load home", Outcome::kStillLoading, 0, "http://s/h");
                   // The value is written as given, load_ms=5003, with no rounding.
                   load.load_ms = 5003;
                   return load;
                 }(),
                 "2024-05-01T09:03:07+08:00\tcycle=12\tload home\tstill-loading"
                 "\tasked=http://s/h\tload_ms=5003\n"},
        LineCase{"HttpErrorWritesItsStatus", kMorning,
                 Record("load home", Outcome::kHttpError, 502, "http://s/h.php"),
                 "2024-05-01T09:03:07+08:00\tcycle=12\tload home\thttp-error\tstatus=502"
                 "\tasked=http://s/h.php\n"},
        LineCase{"PressWritesTheChosenElementInChinese", kMorning,
                 Record(u8"press 开始采集", Outcome::kPressed, 0, "", "", u8"采集管理",
                        ChosenElement{"input", "button", u8"开始采集", 2}),
                 u8"2024-05-01T09:03:07+08:00\tcycle=12\tpress 开始采集\tpressed\ttitle=采集管理"
                 u8"\telement=input\ttype=button\tcaption=开始采集\tposition=2\n"},
        LineCase{"NoMatchWritesNoElement", kMorning, Record("press 2", Outcome::kNoMatch),
                 "2024-05-01T09:03:07+08:00\tcycle=12\tpress 2\tno-match\n"},
        LineCase{
            "AStepGoneWrongNamesItsPictureLast", kMorning,
            [] {
              // Even with a status and an asked address, shot comes after them as the line's last
              // field.
              StepRecord load = Record("load home", Outcome::kHttpError, 500, "http://s/h");
              // The path is written as it stands; its slashes and dashes need no escaping.
              load.shot = "shots/shot-20240501-090307-c000012-load-home-http-error.png";
              return load;
            }(),
            "2024-05-01T09:03:07+08:00\tcycle=12\tload home\thttp-error\tstatus=500"
            "\tasked=http://s/h\tshot=shots/shot-20240501-090307-c000012-load-home-http-error.png\n"},
        LineCase{
            "LineBreaksTabsAndBackslashesInATitleAreEscaped", kMorning,
            Record("load channels", Outcome::kFinished, 0, "", "", u8"第一行\r\n第二\t行 a\\b"),
            u8"2024-05-01T09:03:07+08:00\tcycle=12\tload channels\tfinished"
            u8"\ttitle=第一行\\r\\n第二\\t行 a\\\\b\n"},
        LineCase{"OtherControlBytesAreWrittenInHex", kMorning,
                 Record("load login", Outcome::kFinished, 0, "", "",
                        "a\x01"
                        "b\x7F"),
                 "2024-05-01T09:03:07+08:00\tcycle=12\tload login\tfinished\ttitle=a\\x01b\\x7F\n"},
        LineCase{
            "LineSeparatorsAndDirectionControlsAreWrittenAsCodePoints", kMorning,
            Record("load home", Outcome::kFinished, 0, "", "",
                   u8"a\u2028b\u2029c\u0085d \u202Eevil\\back\u202C \u2066x\u2069\u200F\u00E9"),
            u8"2024-05-01T09:03:07+08:00\tcycle=12\tload home\tfinished"
            u8"\ttitle=a\\u2028b\\u2029c\\u0085d \\u202Eevil\\\\back\\u202C \\u2066x\\u2069\\u200F\u00E9\n"},
        LineCase{"CodePageBytesPassedByMistakeBecomeReplacementCharacters", kMorning,
                 Record("load home", Outcome::kFinished, 0, "", "",
                        "\xBF\xAA"
                        "x\xE5\xBC"),
                 u8"2024-05-01T09:03:07+08:00\tcycle=12\tload home\tfinished"
                 u8"\ttitle=\uFFFD\uFFFDx\uFFFD\uFFFD\n"},
        LineCase{"EachDialogTextIsWrittenEvenAnEmptyOne", kMorning,
                 Record("press 1", Outcome::kPressed, 0, "", "", "", std::nullopt,
                        {u8"确定要生成吗?\n是", ""}),
                 u8"2024-05-01T09:03:07+08:00\tcycle=12\tpress 1\tpressed"
                 u8"\tdialog=确定要生成吗?\\n是\tdialog=\n"},
        LineCase{"AZoneWestOfUtcHasAMinusSign", LocalTime{2023, 12, 31, 23, 59, 59, -210},
                 Record("load login", Outcome::kRendererGone),
                 "2023-12-31T23:59:59-03:30\tcycle=12\tload login\trenderer-gone\n"}),
    RowName<LineCase>);

// Whatever bytes a page puts in its title, the line ends in its only LF and
// keeps its fields apart.
TEST(JournalLineBytesTest, AnyTitleStaysOneLineWithItsFieldsApart) {
  // The fixed seed makes every run try the same 2000 titles, so the round number streamed on
  // failure leads back to the same title.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    // The length runs from 1 to 40 bytes, never 0, so the title field is never left out.
    std::string title(1 + random() % 40, '\0');
    // Any byte from 0 to 255 may appear, including NUL, LF, CR, TAB and bytes that are not UTF-8.
    for (char& c : title) c = static_cast<char>(random() % 256);
    const std::string line =
        Line(kMorning, 1, Record("load home", Outcome::kFinished, 0, "", "", title));
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << round;
    ASSERT_EQ(line.back(), '\n') << round;
    // The four tabs are the ones between timestamp, cycle, step, outcome and title, so every tab
    // inside the title must have been escaped.
    ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << round;
    // A CR from the title must be escaped as well, not only LF.
    ASSERT_EQ(std::count(line.begin(), line.end(), '\r'), 0) << round;
  }
}

// A press's line carries what it set off, and reads back to the same requests.
TEST(JournalPressLineTest, CarriesWhatThePressSetOffAndReadsItBack) {
  using Kind = cycle::PressRequest::Kind;
  // set_off is what the press set off, and fields is the text expected between "pressed\t" and the
  // final LF.
  struct Row {
    std::vector<cycle::PressRequest> set_off;
    std::string fields;
  };
  // An HTTP error status such as 401 or 500, or an error text with status 0, counts as refused and
  // is what statuses lists. In the last row the navigation reads ok and the background request
  // reads sent. With nothing set off, both counts are still written as 0.
  const std::vector<Row> rows = {
      {{{Kind::kForm, "POST", "http://h/f", 401, ""}},
       "requests=1\trefused=1\tstatuses=401\trequest=form POST http://h/f"},
      {{{Kind::kForm, "POST", "http://h/f", 500, ""}},
       "requests=1\trefused=1\tstatuses=500\trequest=form POST http://h/f"},
      {{{Kind::kForm, "POST", "http://h/f", 0, "net::ERR_CONNECTION_REFUSED"}},
       "requests=1\trefused=1\tstatuses=net::ERR_CONNECTION_REFUSED\trequest=form POST "
       "http://h/f"},
      {{}, "requests=0\trefused=0"},
      {{{Kind::kNavigation, "GET", "http://h/n", 0, ""}, {Kind::kBackground, "POST", "/p", 0, ""}},
       "requests=2\trefused=0\tstatuses=ok,sent\trequest=navigation GET "
       "http://h/n\trequest=background POST /p"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fields);
    StepRecord step = Record("press button 2", Outcome::kPressed);
    step.set_off = row.set_off;
    const std::string line = Line(kMorning, 3, step);
    EXPECT_EQ(line,
              "2024-05-01T09:03:07+08:00\tcycle=3\tpress button 2\tpressed\t" + row.fields + "\n");
    // back starts empty, so only what the parsed fields set can make it match.
    StepRecord back;
    const journal::JournalEntry entry = journal::ParseJournalLine(line).value();
    // The line is read back the way a reader would: each parsed field goes to the StepField whose
    // key matches. Both request fields share one key, so they reach the same take in the order
    // they were written.
    for (const auto& [key, value] : entry.fields) {
      for (const journal::StepField& field : journal::StepFields()) {
        if (key == field.key) field.take(back, value);
      }
    }
    // Only set_off is compared. The request list must survive the trip in order, with its statuses
    // and error texts.
    EXPECT_EQ(back.set_off, step.set_off);
  }
}

}  // namespace
