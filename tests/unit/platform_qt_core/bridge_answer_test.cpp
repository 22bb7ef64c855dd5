// What the page's read of a whole collection decodes to, and which forged or
// garbled answers read as a failed read instead of rows.
#include "platform/qt/bridge_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QLoggingCategory>
#include <QString>
#include <QVariantMap>

#include "tests/support/row_names.h"

namespace {

using platform::Text;
using platform::qt::DecodeRowsAnswer;
using test_support::RowName;
using test_support::operator<<;

QVariant Answer(const char* rows_json) {
  return QVariantMap{{QStringLiteral("ok"), true},
                     {QStringLiteral("rows"), QString::fromUtf8(rows_json)}};
}

TEST(BridgeAnswerTest, RowsComeBackByPlaceAndPassedOverItemsComeBackEmpty) {
  // Each answer is an array of the row count, the column count, the texts, the cells as one
  // comma-ended string, and a completeness flag. A cell is a place in the texts, and a negative -n
  // is a run of n passed-over rows, each of which decodes empty. Here the count is 7 and there are
  // 2 columns. "1,2" gives {"submit","Go"}, "-1" one empty row, "3,0" gives {"text",""}, "-3"
  // three empty rows, and "1,0" gives {"submit",""}, so 1+1+1+3+1 makes 7 rows.
  const auto decoded =
      DecodeRowsAnswer(Answer(R"([7,2,["","submit","Go","text"],"1,2,-1,3,0,-3,1,0,",false])"));
  ASSERT_TRUE(decoded.has_value());
  // The last element of the array is false, so the read is marked incomplete even though every
  // counted row came back.
  EXPECT_FALSE(decoded->complete);
  const std::vector<std::vector<Text>> expected = {{"submit", "Go"}, {}, {"text", ""}, {}, {}, {},
                                                   {"submit", ""}};
  EXPECT_EQ(decoded->rows, expected);

  // A single run may cover every counted row; here one run of 3 gives three empty rows.
  const auto all_passed_over = DecodeRowsAnswer(Answer(R"([3,2,[""],"-3,",true])"));
  ASSERT_TRUE(all_passed_over.has_value());
  EXPECT_EQ(all_passed_over->rows, std::vector<std::vector<Text>>(3));

  // A count of zero with an empty cell string is a successful, complete read of no rows, distinct
  // from a failed one.
  const auto nothing_read = DecodeRowsAnswer(Answer(R"([0,1,[""],"",true])"));
  ASSERT_TRUE(nothing_read.has_value());
  EXPECT_TRUE(nothing_read->complete);
  EXPECT_TRUE(nothing_read->rows.empty());
}

struct ForgedCase {
  std::string name;
  std::string rows;
};

class ForgedRowsTest : public ::testing::TestWithParam<ForgedCase> {};

// Every forged answer must yield nullopt rather than whatever rows could be salvaged, so a caller
// never takes half-decoded garbage for data.
TEST_P(ForgedRowsTest, ReadAsAFailedRead) {
  EXPECT_FALSE(DecodeRowsAnswer(Answer(GetParam().rows.c_str())).has_value());
}

// Each row breaks one rule: a place past the texts, a total that disagrees with the count, a row
// short of its columns, a run starting mid-row, a zero-length run, a cell without its comma or
// number, a place too wide for 32 bits, a column count no text list could fill, a count above the
// page limit, cells or texts of the wrong JSON type, or text that is not JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForgedRowsTest,
    ::testing::Values(ForgedCase{"PlaceBeyondTheTexts", R"([1,1,[""],"1,",true])"},
                      ForgedCase{"FewerRowsThanCounted", R"([2,1,[""],"0,",true])"},
                      ForgedCase{"MoreRowsThanCounted", R"([1,1,[""],"0,0,",true])"},
                      ForgedCase{"RunBeyondTheCount", R"([2,1,[""],"0,-2,",true])"},
                      ForgedCase{"RowCutShort", R"([2,2,[""],"0,0,0,",true])"},
                      ForgedCase{"RunInsideARow", R"([2,2,[""],"0,-1,0,",true])"},
                      ForgedCase{"EmptyRun", R"([1,1,[""],"-0,0,",true])"},
                      ForgedCase{"CellWithoutItsComma", R"([1,1,[""],"0",true])"},
                      ForgedCase{"CellThatIsNoNumber", R"([1,1,[""],"x,",true])"},
                      ForgedCase{"SignWithoutDigits", R"([1,1,[""],"-,",true])"},
                      ForgedCase{"PlaceBeyond32Bits", R"([1,1,[""],"99999999999999999999,",true])"},
                      ForgedCase{"ColumnsNoTextCouldHold", R"([1,4294967295,[""],"0,",true])"},
                      ForgedCase{"MoreRowsThanAnyPageHolds",
                                 R"([4194305,1,[""],"-4194305,",true])"},
                      ForgedCase{"CellsAsAnArray", R"([1,1,[""],[0],true])"},
                      ForgedCase{"TextThatIsNoText", R"([1,1,[1],"0,",true])"},
                      ForgedCase{"NotJson", R"([1,1,)"}),
    RowName<ForgedCase>);

TEST(BridgeAnswerTest, AFailedCallIsNoRows) {
  // Even a well-formed rows payload is refused once "ok" is false.
  const QVariantMap failed{{QStringLiteral("ok"), false},
                           {QStringLiteral("rows"), QStringLiteral(R"([0,1,[""],"",true])")}};
  EXPECT_FALSE(DecodeRowsAnswer(failed).has_value());
  // "true" in a text is not the script's answer of success.
  const QVariantMap text_ok{{QStringLiteral("ok"), QStringLiteral("true")},
                            {QStringLiteral("rows"), QStringLiteral(R"([0,1,[""],"",true])")}};
  EXPECT_FALSE(DecodeRowsAnswer(text_ok).has_value());
}

// A failed call is the neutral value whatever its reason; the reason is
// logged under the bridge's category, as a warning only when the bridge
// script did not expect it or the answer is in no shape the script gives.
struct FailedCallCase {
  std::string name;
  // The raw value handed to DecodeInvokeAnswer: a map, a plain number, or an empty QVariant.
  QVariant answer;
  // The level expected of the single message the call logs.
  QtMsgType logged;
  const char* reason;  // a part of the message
};

class FailedCallTest : public ::testing::TestWithParam<FailedCallCase> {};

// A file-level pointer because a Qt message handler is a bare function with no context argument;
// it is non-null only while a test captures, so messages outside that window are dropped.
std::vector<std::pair<QtMsgType, QString>>* logged_messages = nullptr;

// Keeps only messages in the bridge's own category; messages from other categories, or with no
// category, are ignored.
void CaptureBridgeMessages(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (logged_messages != nullptr && context.category != nullptr &&
      QLatin1String(context.category) == QLatin1String("quorvin.bridge")) {
    logged_messages->emplace_back(type, message);
  }
}

// The filter rule and the handler are both undone before any assertion runs, so a failing check
// cannot leave Qt writing into this stack vector after it is gone.
TEST_P(FailedCallTest, IsNeutralAndLogsItsReason) {
  const FailedCallCase& row = GetParam();
  std::vector<std::pair<QtMsgType, QString>> messages;
  logged_messages = &messages;
  // Without this rule the category stays silent, as the next test shows, and nothing would be
  // captured.
  QLoggingCategory::setFilterRules(QStringLiteral("quorvin.bridge=true"));
  const QtMessageHandler previous = qInstallMessageHandler(CaptureBridgeMessages);
  const bool decoded = platform::qt::DecodeInvokeAnswer(row.answer).has_value();
  qInstallMessageHandler(previous);
  QLoggingCategory::setFilterRules(QString());
  logged_messages = nullptr;

  EXPECT_FALSE(decoded);
  // Exactly one message is expected: a failed call logs its reason once.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, row.logged);
  EXPECT_TRUE(messages[0].second.contains(QLatin1String(row.reason)))
      << messages[0].second.toStdString();
}

// The tool runs unattended: unless turned on, the bridge says nothing, not
// even of its own faults.
TEST(BridgeAnswerTest, FailuresAreSilentByDefault) {
  // No filter rule is set here, so the category keeps its default. Neither a failed map nor an
  // answer of no known shape may reach the handler.
  std::vector<std::pair<QtMsgType, QString>> messages;
  logged_messages = &messages;
  const QtMessageHandler previous = qInstallMessageHandler(CaptureBridgeMessages);
  platform::qt::DecodeInvokeAnswer(
      QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("reason"), QStringLiteral("x")}});
  platform::qt::DecodeInvokeAnswer(QVariant(42));
  qInstallMessageHandler(previous);
  logged_messages = nullptr;
  EXPECT_TRUE(messages.empty());
}

// Adds "expected" only when a value is given; nullopt leaves the key out, and that case is read as
// a fault.
QVariantMap Failed(const char* reason, std::optional<QVariant> expected) {
  QVariantMap answer{{QStringLiteral("ok"), false}, {QStringLiteral("reason"), reason}};
  if (expected) answer.insert(QStringLiteral("expected"), *expected);
  return answer;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedCallTest,
    ::testing::Values(FailedCallCase{"ExpectedFailureIsDebug", Failed("no member x", true),
                                     QtDebugMsg, "no member x"},
                      FailedCallCase{"FaultIsWarning", Failed("TypeError: y", std::nullopt),
                                     QtWarningMsg, "TypeError: y"},
                      FailedCallCase{"ExpectedOnlyAsABooleanTrue",
                                     Failed("z", QStringLiteral("true")), QtWarningMsg, "z"},
                      FailedCallCase{"NotExpectedWhenFalse", Failed("w", false), QtWarningMsg, "w"},
                      FailedCallCase{"AnswerInNoShapeIsWarning", QVariant(42), QtWarningMsg,
                                     "no known shape"},
                      FailedCallCase{"NoValueAtAllIsDebug", QVariant(), QtDebugMsg, "no answer"}),
    RowName<FailedCallCase>);

}  // namespace
