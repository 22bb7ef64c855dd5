// site.ini: what an operator writes by hand or the page saves, read back the
// same; a bad value or line is named and left out, and the rest still works.
#include "cycle/site_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using cycle::SiteSettings;
using test_support::RowName;
using test_support::operator<<;
using Words = std::vector<std::string>;

// Each row is written to disk as raw bytes and read back. The row is then checked on both the
// parsed settings and the list of problems the reader reports.
struct ReadCase {
  std::string name;
  std::string bytes;
  SiteSettings expected;
  // Each entry is matched as a substring of the problem at the same index, so a row fixes the line
  // number and key without fixing the full wording. The number of problems must still match
  // exactly.
  Words problem_parts;  // one for each problem, in order: a part of its text
};

// The temp-folder fixture supplies dir_, so each row writes its own site.ini and rows do not see
// each other's files.
class SiteSettingsReadTest : public test_support::TempFolderTest,
                             public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SiteSettingsReadTest, TakesGoodValuesAndNamesEveryBadLine) {
  // Binary mode writes the bytes unchanged, so the CRLF and byte-order-mark rows reach the reader
  // exactly as written. The temporary stream is destroyed at the end of this statement, which
  // flushes and closes the file before ReadSiteSettings opens it.
  const std::string path = dir_ + "/site.ini";
  std::ofstream(path, std::ios::binary) << GetParam().bytes;
  const cycle::SiteSettingsFile file = cycle::ReadSiteSettings(path);
  EXPECT_EQ(file.settings, GetParam().expected);
  // ASSERT stops the test when the counts differ, so the loop below never indexes past either
  // vector. The printed list shows what the reader actually reported.
  ASSERT_EQ(file.problems.size(), GetParam().problem_parts.size())
      << ::testing::PrintToString(file.problems);
  for (std::size_t i = 0; i < file.problems.size(); ++i) {
    // find is used instead of equality, so a problem only has to contain the expected part.
    EXPECT_NE(file.problems[i].find(GetParam().problem_parts[i]), std::string::npos)
        << file.problems[i];
  }
}

// The value contains a second '=' in its query string. Read as a webhook, it comes back whole, so
// only the first '=' on a line splits the key from the value.
const std::string kHook = "https://bot.example.test/send?key=secret";

// One row a line, as a table reads.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, SiteSettingsReadTest,
    ::testing::Values(
        ReadCase{"AllThreeWithBlanksCommentsAndCrLf", "# mine\r\n[alert]\r\n command = /usr/local/bin/page-me \"site down\" \r\n; hook\r\nwebhook=" + kHook + "\r\n\r\n[metrics]\r\nlisten=127.0.0.1:9464\r\n", {"/usr/local/bin/page-me \"site down\"", kHook, "127.0.0.1:9464"}, {}},
        ReadCase{"ByteOrderMarkAndNoFinalLineEnd", "\xEF\xBB\xBF[metrics]\nlisten=9464", {"", "", "9464"}, {}},
        ReadCase{"EmptyFileIsNoSettings", "", {}, {}},
        ReadCase{"BadValueIsNamedAndTheRestKept", "[alert]\nwebhook=ftp://x/\ncommand=/bin/true\n[metrics]\nlisten=localhost:99999\n", {"/bin/true", "", ""}, {u8"第 2 行：[alert] webhook 无效", u8"第 5 行：[metrics] listen 无效"}},
        ReadCase{"UnknownKeyAndKeyOutsideItsSection", "listen=9464\n[alert]\nmail=a@b\n", {}, {u8"第 1 行：未知的设置 [] listen", u8"第 3 行：未知的设置 [alert] mail"}},
        ReadCase{"LineWithoutEqualsAndUnclosedSection", "[alert]\ncommand\n[metrics\nlisten=9464\n", {}, {u8"第 2 行：不是 键=值", u8"第 3 行：节名缺少 ]", u8"第 4 行：未知的设置 [?] listen"}},
        ReadCase{"NoUtf8LineIsLeftOut", "[alert]\ncommand=/bin/\xB2\xE2\n[metrics]\nlisten=1\n", {"", "", "1"}, {u8"第 2 行：不是 UTF-8"}},
        ReadCase{"UnbalancedQuoteInTheCommand", "[alert]\ncommand=/bin/echo \"open\n", {}, {u8"[alert] command 无效（引号不成对）"}},
        ReadCase{"LaterLineOfTheSameKeyWins", "[metrics]\nlisten=1\nlisten=2\n", {"", "", "2"}, {}},
        ReadCase{"FarTooLargeIsNotRead", "[metrics]\nlisten=1\n" + std::string(70 * 1024, '#'), {}, {u8"site.ini 大于 64 KiB"}}),
    RowName<ReadCase>);
// clang-format on

TEST(SiteSettingsTest, MissingFileIsNoSettingsAndNoProblem) {
  // A path whose folder does not exist counts as no file at all: default settings and an empty
  // problem list, unlike a file that is present but bad.
  const cycle::SiteSettingsFile file = cycle::ReadSiteSettings("/nonexistent/site.ini");
  EXPECT_EQ(file.settings, SiteSettings{});
  EXPECT_TRUE(file.problems.empty());
}

using SiteSettingsFileTest = test_support::TempFolderTest;

TEST_F(SiteSettingsFileTest, SavedSettingsReadBackTheSameAndALineBreakIsRefused) {
  const std::string path = dir_ + "/site.ini";
  // The command keeps its quotes when saved and read back. Quotes are only removed when
  // SplitCommand splits the line into words, so the stored text must match this literal.
  const SiteSettings settings{"\"/opt/my tools/page\" --to ops", kHook, "localhost:9464"};
  ASSERT_TRUE(cycle::SaveSiteSettings(path, settings).saved);
  // The exact bytes fix the saved layout: [alert] with command then webhook, a blank line, then
  // [metrics] with listen. Any change to the writer's format shows up here.
  EXPECT_EQ(test_support::ReadBytes(path),
            "[alert]\ncommand=\"/opt/my tools/page\" --to ops\nwebhook=" + kHook +
                "\n\n[metrics]\nlisten=localhost:9464\n");
  const cycle::SiteSettingsFile read = cycle::ReadSiteSettings(path);
  EXPECT_EQ(read.settings, settings);
  EXPECT_TRUE(read.problems.empty());

  // Saved as is, a newline in the command would start a new [metrics] line in the file. The save
  // must be refused instead, and the check below confirms the file still holds the earlier save.
  const platform::SaveOutcome refused =
      cycle::SaveSiteSettings(path, {"/bin/true\n[metrics]\nlisten=1", "", ""});
  EXPECT_FALSE(refused.saved);
  EXPECT_EQ(cycle::ReadSiteSettings(path).settings, settings) << "the file as it was";
}

struct SplitCase {
  std::string name;
  std::string line;
  Words words;
};

class SplitCommandTest : public ::testing::TestWithParam<SplitCase> {};

// The expected words are the argument list the command is run with. For example, the line
// "\"/opt/my tools/page\" \"a b\"c" gives two words: "/opt/my tools/page" and "a bc", because
// quoted text joins the unquoted text right next to it. Shell characters stay plain words.
TEST_P(SplitCommandTest, SplitsAsTheCommandIsRun) {
  EXPECT_EQ(cycle::SplitCommand(GetParam().line), GetParam().words);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, SplitCommandTest,
    ::testing::Values(
        SplitCase{"BlanksSeparate", " /bin/echo  a\tb ", {"/bin/echo", "a", "b"}},
        SplitCase{"QuotesGroupAndAreDropped", "\"/opt/my tools/page\" \"a b\"c", {"/opt/my tools/page", "a bc"}},
        SplitCase{"EscapedQuoteAndBackslashInsideQuotes", "x \"say \\\"hi\\\" \\\\ \\n\"", {"x", "say \"hi\" \\ \\n"}},
        SplitCase{"ShellSyntaxIsPlainText", "/bin/echo $(id) ; rm -rf ~ | x", {"/bin/echo", "$(id)", ";", "rm", "-rf", "~", "|", "x"}},
        SplitCase{"EmptyQuotesAreAnEmptyWord", "a \"\"", {"a", ""}},
        SplitCase{"UnbalancedQuoteIsNothing", "a \"b", {}},
        SplitCase{"EmptyIsNothing", "", {}}),
    RowName<SplitCase>);
// clang-format on

struct ListenCase {
  std::string name;
  std::string value;
  bool good;
  std::string host;
  // host and port are only compared when good is true. Refused rows leave them empty and zero.
  int port;
};

class ListenAddressTest : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ListenAddressTest, ParsesHostAndPort) {
  const auto address = cycle::ParseListenAddress(GetParam().value);
  // ASSERT returns before the dereference below when the parse result disagrees with the row.
  ASSERT_EQ(address.has_value(), GetParam().good);
  // ListenProblem must agree with ParseListenAddress: a value parses exactly when no problem is
  // reported, so the check and the server accept the same set of values.
  EXPECT_EQ(!cycle::ListenProblem(GetParam().value).has_value(), GetParam().good);
  if (!address) return;
  EXPECT_EQ(address->host, GetParam().host);
  EXPECT_EQ(address->port, GetParam().port);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, ListenAddressTest,
    ::testing::Values(
        ListenCase{"BarePortIsLoopback", "9464", true, "127.0.0.1", 9464},
        ListenCase{"HostAndPort", "0.0.0.0:80", true, "0.0.0.0", 80},
        ListenCase{"LocalhostAndPort", "localhost:9464", true, "localhost", 9464},
        ListenCase{"HighestOctetsAndPort", "255.255.255.255:65535", true, "255.255.255.255", 65535},
        // What the HTTP server here cannot listen on is refused at the check.
        ListenCase{"BracketedV6IsRefused", "[::1]:65535", false, "", 0},
        ListenCase{"BracketedV6AnyIsRefused", "[::]:9464", false, "", 0},
        ListenCase{"BracketedV6MappedV4IsRefused", "[::ffff:127.0.0.1]:9464", false, "", 0},
        ListenCase{"HostNameIsRefused", "metrics.example.test:9464", false, "", 0},
        ListenCase{"OctetOver255IsRefused", "256.0.0.1:9464", false, "", 0},
        ListenCase{"OctetWithLeadingZeroIsRefused", "127.0.0.01:9464", false, "", 0},
        ListenCase{"ThreeOctetsAreRefused", "127.0.1:9464", false, "", 0},
        ListenCase{"SecondListenerIsRefused", "127.0.0.1,0.0.0.0:9464", false, "", 0},
        ListenCase{"V6WithoutBracketsIsRefused", "::1:9464", false, "", 0},
        ListenCase{"PortZeroIsRefused", "127.0.0.1:0", false, "", 0},
        ListenCase{"PortTooLargeIsRefused", "70000", false, "", 0},
        ListenCase{"PortNotANumberIsRefused", "host:http", false, "", 0},
        ListenCase{"NoHostIsRefused", ":9464", false, "", 0},
        ListenCase{"UnclosedBracketIsRefused", "[::1:9464", false, "", 0}),
    RowName<ListenCase>);
// clang-format on

TEST(SiteSettingsTest, BracketedV6IsToldItCannotBeServed) {
  // Both a loopback and a non-loopback bracketed address must get the specific IPv6 message, not
  // just some problem.
  for (const char* value : {"[::1]:9464", "[2001:db8::1]:9100"}) {
    const auto problem = cycle::ListenProblem(value);
    ASSERT_TRUE(problem.has_value()) << value;
    EXPECT_NE(problem->find(u8"不支持 IPv6"), std::string::npos) << *problem;
  }
}

TEST(SiteSettingsTest, WebhookNeedsHttpOrHttpsAndAHost) {
  EXPECT_FALSE(cycle::WebhookProblem(""));
  EXPECT_FALSE(cycle::WebhookProblem("http://127.0.0.1:8080/hook"));
  EXPECT_FALSE(cycle::WebhookProblem("https://user:pw@bot.example.test/x?key=1"));
  EXPECT_TRUE(cycle::WebhookProblem("ftp://bot.example.test/"));
  EXPECT_TRUE(cycle::WebhookProblem("https:///path"));
  EXPECT_TRUE(cycle::WebhookProblem("https://user@/path"));
  EXPECT_TRUE(cycle::WebhookProblem("bot.example.test/hook"));
}

}  // namespace
