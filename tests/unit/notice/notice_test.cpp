// The start-up notice: reading it through the HTTP client, splitting it, and what the first
// firing of the notice timer opens and asks.
#include "notice/notice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_http_server.h"
#include "tests/support/simulated_event_loop.h"

namespace {

using notice::NoticeInfo;
using platform::MessageBoxAnswer;
using platform::Text;
using test_support::LoopbackHttpServer;
using test_support::SimulatedEventLoop;

struct SplitCase {
  std::string name;
  Text text;
  std::vector<Text> fields;
};

// A bar ends a field, so a bar at the very end adds no further field. A bar right after byte 0x81
// counts as the second byte of a two-byte character, so "x\x81|y|z" splits only at the second bar.
TEST(SplitFieldsTest, EachBarEndsAFieldOneCharacterAtATime) {
  const SplitCase cases[] = {
      {"EmptyTextHasNoFields", "", {}},
      {"TextWithoutBarIsOneField", "abc", {"abc"}},
      {"BarAtTheEndAddsNoField", "a|b|", {"a", "b"}},
      {"AdjacentBarsMakeEmptyFields", "a||b", {"a", "", "b"}},
      {"LoneBarIsOneEmptyField", "|", {""}},
      {"LeadingBarMakesAnEmptyFirstField", "|a", {"", "a"}},
      {"TrailByteEqualToBarIsNoSeparator", "x\x81|y|z", {"x\x81|y", "z"}},
      {"LineBreaksAreNotSeparators", "a|b\r\n", {"a", "b\r\n"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(platform::SplitFields(c.text, '|'), c.fields) << c.name;
  }
}

struct ParseCase {
  std::string name;
  Text body;
  NoticeInfo expected;
};

// Compares only the three fields the rows fill, so that EXPECT_TRUE can compare a parsed notice
// with a row.
bool operator==(const NoticeInfo& a, const NoticeInfo& b) {
  return a.notice_page_url == b.notice_page_url && a.download_url == b.download_url &&
         a.latest_version == b.latest_version;
}

TEST(ParseNoticeTest, ExactlyFourFieldsFillTheNotice) {
  const ParseCase cases[] = {
      {"FourFields", "x|http://p/|http://d/|2.0", {"http://p/", "http://d/", "2.0"}},
      {"LineEndBelongsToTheFourthField",
       "x|http://p/|http://d/|2.0\r\n",
       {"http://p/", "http://d/", "2.0\r\n"}},
      {"BarAfterTheFourthFieldStillFour",
       "x|http://p/|http://d/|2.0|",
       {"http://p/", "http://d/", "2.0"}},
      {"EmptySecondField", "x||http://d/|1.9", {"", "http://d/", "1.9"}},
      {"FiveFieldsAreIgnoredWhole", "x|http://p/|http://d/|2.1|y", {}},
      {"ThreeFieldsAreIgnored", "x|http://p/|2.1", {}},
      {"ZeroByteEndsTheText", std::string("x|http://p/|http://d\0/|2.1", 24), {}},
      {"EmptyBody", "", {}},
  };
  for (const ParseCase& c : cases) {
    EXPECT_TRUE(notice::ParseNotice(c.body) == c.expected) << c.name;
  }
}

// The scheme is matched without regard to case and must be followed by at least one more
// character. Any control character, including a newline or 0x7f, rejects the whole text.
TEST(IsWebAddressTest, OnlyHttpAndHttpsAddressesWithoutControlCharacters) {
  const std::pair<Text, bool> cases[] = {
      {"http://example.test/page", true},
      {"HTTPS://example.test/", true},
      {"hTTp://x", true},
      {"file:///bin/sh", false},
      {"C:\\Windows\\system32\\cmd.exe", false},
      {"/bin/sh", false},
      {"http://x\n/bin/sh", false},
      {"http://x\x7f", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"http:/", false},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(notice::IsWebAddress(text), expected) << text;
}

// Records each target instead of opening it, so the rows can check what would have been opened.
class RecordingShell : public platform::Shell {
 public:
  void ShellOpen(const Text& target) override { opened.push_back(target); }
  std::vector<Text> opened;
};

struct OfferCase {
  std::string name;
  NoticeInfo notice;
  std::optional<MessageBoxAnswer> answer;  // empty: no question expected
  std::vector<Text> opened;
};

// The versions are compared as exact text, since "2.0" asks nothing while "2.0\r\n" is offered. An
// empty page address skips the page, a No answer opens no download, and a local path is never
// opened, even when the answer is Yes.
TEST(OfferNoticeAndUpdateTest, OpensThePageThenOffersADifferentVersion) {
  const OfferCase cases[] = {
      {"SameVersionOpensThePageAndAsksNothing",
       {"http://p/", "http://d/", "2.0"},
       {},
       {"http://p/"}},
      {"VersionWithLineEndDiffersAndIsOffered",
       {"http://p/", "http://d/", "2.0\r\n"},
       MessageBoxAnswer::kYes,
       {"http://p/", "http://d/"}},
      {"NoPageButANewerVersionAnsweredNo", {"", "http://d/", "1.9"}, MessageBoxAnswer::kNo, {}},
      {"EmptyNoticeDoesNothing", {}, {}, {}},
      {"LocalFilesAndProgramsAreNeverOpened",
       {"file:///bin/sh", "C:\\Windows\\system32\\cmd.exe", "2.1"},
       MessageBoxAnswer::kYes,
       {}},
  };
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedEventLoop loop;
    RecordingShell shell;
    // The timer's own callback does nothing; the rows only check that the offer stops it.
    auto timer = loop.CreateTimer([] {});
    platform::SetTimerPeriod(*timer, 2000);
    // The answer is queued before the offer runs, so the message box shown at 5000 ms takes it.
    if (c.answer) loop.AnswerNextMessageBox(*c.answer);
    loop.At(2000, [&] { notice::OfferNoticeAndUpdate(c.notice, *timer, loop, shell); });
    loop.RunUntil(20000);
    EXPECT_EQ(shell.opened, c.opened);
    // A period of 0 means the offer stopped the timer, and every row expects that, including the
    // empty notice.
    EXPECT_EQ(timer->Period(), 0);
    ASSERT_EQ(loop.MessageBoxes().size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(loop.MessageBoxes()[0].text, "发现新版本，是否下载更新？");
      EXPECT_EQ(loop.MessageBoxes()[0].title, "更新提示：");
      EXPECT_EQ(loop.MessageBoxes()[0].shown_at_ms, 5000) << "three seconds after the page";
    }
  }
}

// The notice is read through whatever client it is given, at its address.
class AnsweringClient final : public platform::HttpClient {
 public:
  // Records the address asked and always answers with the same four-field body, whose version is
  // "2.0".
  Text Get(const std::string& url) override {
    asked.push_back(url);
    return "x|http://p/|http://d/|2.0";
  }
  platform::HttpAnswer Post(const platform::HttpPost&) override { return {}; }
  std::vector<std::string> asked;
};

TEST(FetchNoticeTest, ReadsTheNoticeThroughTheClientAtItsAddress) {
  AnsweringClient client;
  const NoticeInfo notice = notice::FetchNotice(client, "http://maker/zhushou/quorvingg/free.txt");
  EXPECT_EQ(notice.latest_version, "2.0");
  EXPECT_EQ(client.asked, std::vector<std::string>{"http://maker/zhushou/quorvingg/free.txt"});
}

}  // namespace
