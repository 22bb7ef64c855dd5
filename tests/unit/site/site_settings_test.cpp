// site.ini: what an operator writes by hand or the page saves, read back the
// same; a bad value or line is named and left out, and the rest still works; a
// save changes only the values edited and never writes over what it could not
// read.
#include "site/site_settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using site::SiteSettings;
using site::SiteSettingsEdits;
using test_support::ExitCodeInChild;
using test_support::ReadBytes;
using test_support::RowName;
using test_support::operator<<;
using Words = std::vector<std::string>;

// Binary mode keeps CR LF, a byte order mark and any other byte exactly as given. The chmod
// afterwards sets the mode whatever the umask is, and it also applies to a file that already
// exists, which std::ofstream would otherwise leave at its old mode when it truncates.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

// One row of the read table: the bytes of site.ini, the settings the read must produce, and the
// problems it must report.
struct ReadCase {
  std::string name;
  std::string bytes;
  // Brace-initialised in field order, as the rows show: alert command, alert webhook, metrics
  // listen, session keepalive, session every, live url. Fields left out stay empty, so {} means no
  // settings at all.
  SiteSettings expected;
  Words problem_parts;  // one for each problem, in order: a part of its text
};

// Each row writes its file into the folder dir_ that TempFolderTest provides.
class SiteSettingsReadTest : public test_support::TempFolderTest,
                             public ::testing::WithParamInterface<ReadCase> {};

// The file is written 0600, so the permission check adds no problem of its own. Problems are
// compared first by count, then each one by substring at the same index, so the order in which the
// reader reports them matters.
TEST_P(SiteSettingsReadTest, TakesGoodValuesAndNamesEveryBadLine) {
  const std::string path = dir_ + "/site.ini";
  WriteFile(path, GetParam().bytes, 0600);
  const site::SiteSettingsFile file = site::ReadSiteSettings(path);
  EXPECT_EQ(file.settings, GetParam().expected);
  // This is an ASSERT rather than an EXPECT because the loop below indexes problem_parts by the
  // problems' index and needs both lists to be the same length.
  ASSERT_EQ(file.problems.size(), GetParam().problem_parts.size())
      << ::testing::PrintToString(file.problems);
  for (std::size_t i = 0; i < file.problems.size(); ++i) {
    // A substring match lets a row name only the line number and key, not the whole message text.
    EXPECT_NE(file.problems[i].find(GetParam().problem_parts[i]), std::string::npos)
        << file.problems[i];
  }
}

// A valid https address with a host, so WebhookProblem accepts it and it reads back unchanged in
// every row that uses it.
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
        ReadCase{"RepeatedKeyIsNamedAndTheLastWins", "[metrics]\nlisten=1\nlisten=2\n\nlisten=3\n", {"", "", "3"}, {u8"第 3 行：[metrics] listen 与第 2 行重复", u8"第 5 行：[metrics] listen 与第 3 行重复"}},
        ReadCase{"RepeatedBadKeyIsNamedToo", "[alert]\nwebhook=https://a.test/\nwebhook=ftp://b/\n", {}, {u8"第 3 行：[alert] webhook 与第 2 行重复", u8"第 3 行：[alert] webhook 无效"}},
        ReadCase{"RepeatedSectionIsNamedAndItsKeysJoin", "[alert]\ncommand=/bin/a\n[metrics]\nlisten=1\n[ alert ]\nwebhook=" + kHook + "\n", {"/bin/a", kHook, "1"}, {u8"第 5 行：节 [alert] 与第 1 行重复"}},
        ReadCase{"TheKeepAliveIsReadAsWrittenAndCheckedAtStart", "[session]\nkeepalive=http://x/admin\nevery=junk\n", {"", "", "", "http://x/admin", "junk"}, {}},
        ReadCase{"TheLiveViewsAddressIsAnHttpAddress", "[live]\nurl=https://ops.example.test/live/shop/\n", {"", "", "", "", "", "https://ops.example.test/live/shop/"}, {}},
        ReadCase{"ALiveViewAddressOfAnotherKindIsNamed", "[live]\nurl=vnc://127.0.0.1:5901\n", {}, {u8"第 2 行：[live] url 无效"}},
        ReadCase{"FarTooLargeIsNotRead", "[metrics]\nlisten=1\n" + std::string(70 * 1024, '#'), {}, {u8"site.ini 无法读取（大于 64 KiB）"}}),
    RowName<ReadCase>);
// clang-format on

TEST(SiteSettingsTest, MissingFileIsNoSettingsAndNoProblem) {
  // The folder does not exist either. Absence counts as empty settings with no problem, unlike the
  // unreadable kinds further down, which are each named.
  const site::SiteSettingsFile file = site::ReadSiteSettings("/nonexistent/site.ini");
  EXPECT_EQ(file.settings, SiteSettings{});
  EXPECT_TRUE(file.problems.empty());
}

using SiteSettingsFileTest = test_support::TempFolderTest;

// Returns the permission bits only, since 07777 masks off the file-type bits. It returns 0 when
// stat fails, which never equals the 0600 the tests expect, so a missing file fails the mode
// checks.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// One row of the save table: the file before the save, what the page shows, which fields were
// edited, and the exact bytes expected afterwards.
struct SaveCase {
  std::string name;
  std::optional<std::string> before;  // none: no file yet
  SiteSettings settings;              // what the page shows
  // Three flags, in the order command, webhook, listen; {true, false, false} edits only the
  // command. As the first two rows show, a file with no keys yet gets every shown key written
  // whatever these flags say, while a file that has keys changes only the flagged ones.
  SiteSettingsEdits edited;
  std::string after;
};

class SiteSettingsSaveTest : public test_support::TempFolderTest,
                             public ::testing::WithParamInterface<SaveCase> {};

// The whole file is compared byte for byte, so any change to spacing, line endings, comments or
// unknown keys outside the edited values fails the test.
TEST_P(SiteSettingsSaveTest, WritesTheEditedValuesAndKeepsEveryOtherByte) {
  const std::string path = dir_ + "/site.ini";
  // A nullopt row leaves no file at all, which differs from the row with an empty file.
  if (GetParam().before) WriteFile(path, *GetParam().before);
  const site::SiteSettingsSave save =
      site::SaveSiteSettings(path, GetParam().settings, GetParam().edited);
  // On failure, the refusal text and errno show why nothing was saved.
  ASSERT_TRUE(save.saved) << save.refused << " errno " << save.error;
  EXPECT_EQ(ReadBytes(path), GetParam().after);
  // WriteFile made the earlier file 0644, so this check shows that the save narrows the mode
  // rather than keeping it.
  EXPECT_EQ(ModeOf(path), 0600u) << "its webhook key is a secret";
  const SiteSettings read = site::ReadSiteSettings(path).settings;
  const SiteSettings& shown = GetParam().settings;
  const SiteSettingsEdits& edited = GetParam().edited;
  // An unedited field is not compared, because the file keeps its own value there. In the
  // hand-written row, for example, the webhook read back differs from the one shown.
  EXPECT_TRUE(!edited.alert_command || read.alert_command == shown.alert_command);
  EXPECT_TRUE(!edited.alert_webhook || read.alert_webhook == shown.alert_webhook);
  EXPECT_TRUE(!edited.metrics_listen || read.metrics_listen == shown.metrics_listen);
}

// It holds a byte order mark, a comment, CR LF endings, spaces around the command key and value, a
// key unknown to the reader and an unknown section. Saving with only the command edited must swap
// /bin/old for /bin/new inside those same spaces and keep every other byte.
const std::string kHandWritten =
    "\xEF\xBB\xBF# ops: keep this\r\n[alert]\r\n  command = /bin/old  \r\nwebhook=https://old.test/x\r\n"
    "mail=ops@x\r\n\r\n[mail]\r\nto=ops\r\n[metrics]\r\nlisten=9464\r\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, SiteSettingsSaveTest,
    ::testing::Values(
        SaveCase{"NoFileYetGetsEveryKeyShown", std::nullopt, {"\"/opt/my tools/page\" --to ops", kHook, "localhost:9464"}, {true, false, false}, "[alert]\ncommand=\"/opt/my tools/page\" --to ops\nwebhook=" + kHook + "\n\n[metrics]\nlisten=localhost:9464\n\n[session]\nkeepalive=\nevery=\n\n[live]\nurl=\nlisten=\n"},
        SaveCase{"EmptyFileGetsEveryKeyShown", "", {"", "", "9464"}, {}, "[alert]\ncommand=\nwebhook=\n\n[metrics]\nlisten=9464\n\n[session]\nkeepalive=\nevery=\n\n[live]\nurl=\nlisten=\n"},
        SaveCase{"EditedValueInItsPlaceAndHandEditsKept", kHandWritten, {"/bin/new", "https://shown.test/", "1"}, {true, false, false}, "\xEF\xBB\xBF# ops: keep this\r\n[alert]\r\n  command = /bin/new  \r\nwebhook=https://old.test/x\r\nmail=ops@x\r\n\r\n[mail]\r\nto=ops\r\n[metrics]\r\nlisten=9464\r\n"},
        SaveCase{"TheRepeatedKeyThatCountsIsEdited", "[metrics]\nlisten=1\nlisten=2\n", {"", "", "3"}, {false, false, true}, "[metrics]\nlisten=1\nlisten=3\n"},
        SaveCase{"MissingKeyJoinsItsSectionMissingSectionIsAdded", "[alert]\ncommand=/bin/a\n# note\n\n[mail]\nto=ops", {"/bin/a", kHook, "9464"}, {false, true, true}, "[alert]\ncommand=/bin/a\nwebhook=" + kHook + "\n# note\n\n[mail]\nto=ops\n\n[metrics]\nlisten=9464\n"},
        SaveCase{"MissingKeyJoinsTheLastOfARepeatedSection", "[alert]\ncommand=/bin/a\n[metrics]\nlisten=1\n[alert]\n", {"/bin/a", kHook, "1"}, {false, true, false}, "[alert]\ncommand=/bin/a\n[metrics]\nlisten=1\n[alert]\nwebhook=" + kHook + "\n"},
        SaveCase{"EmptyValueIsFilledBeforeTheCr", "[alert]\r\ncommand=\r\n", {"/bin/x", "", ""}, {true, false, false}, "[alert]\r\ncommand=/bin/x\r\n"},
        SaveCase{"AddedLinesEndAsTheFileDoes", "[alert]\r\ncommand=/bin/a\r\n", {"/bin/a", "", "9464"}, {false, false, true}, "[alert]\r\ncommand=/bin/a\r\n\r\n[metrics]\r\nlisten=9464\r\n"},
        SaveCase{"BadValueNotShownStaysAsWritten", "[alert]\ncommand=/bin/echo \"open\nwebhook=ftp://x/\n", {"", "https://h.test/", ""}, {false, true, false}, "[alert]\ncommand=/bin/echo \"open\nwebhook=https://h.test/\n"}),
    RowName<SaveCase>);
// clang-format on

TEST_F(SiteSettingsFileTest, ASaveThatTheNextReadCouldNotTakeWritesNothing) {
  // Each refused save below is checked against the before bytes, so the file is reset to them
  // after the save that succeeds.
  const std::string path = dir_ + "/site.ini";
  const std::string before = "[alert]\ncommand=/bin/true\n";
  WriteFile(path, before);
  // Just inside the bound, the page's longest: saved and read back.
  const std::string longest = "/bin/" + std::string(site::kMaxSiteSettingsBytes - 40, 'x');
  ASSERT_TRUE(site::SaveSiteSettings(path, {longest, "", ""}, {true, false, false}).saved);
  EXPECT_EQ(site::ReadSiteSettings(path).settings.alert_command, longest);
  // No problems come back either, since the save wrote the file 0600 and kept it under the bound.
  EXPECT_TRUE(site::ReadSiteSettings(path).problems.empty());
  // The refused rows all start from these same bytes.
  WriteFile(path, before);

  // Each row is a save that would produce a file the next read could not take back as shown. The
  // why field is a part of the refusal text.
  const struct {
    const char* name;
    SiteSettings settings;
    SiteSettingsEdits edited;
    std::string why;
  } refused[] = {
      {"past the bound",
       {"/bin/" + std::string(site::kMaxSiteSettingsBytes, 'x'), "", ""},
       {true, false, false},
       u8"大于 64 KiB"},
      {"a line break",
       {"/bin/true\n[metrics]\nlisten=1", "", ""},
       {true, false, false},
       u8"控制字符"},
      {"an escape", {"", "", "94\x1b[64"}, {false, false, true}, u8"控制字符"},
  };
  // The rows run one after another on the same file. Each refusal must leave it untouched for the
  // next row.
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    // The line-break row would, if written, put a new [metrics] section into the file for the next
    // read to find; the escape row puts an ESC byte into listen. Both must be refused for the
    // control character.
    const site::SiteSettingsSave save = site::SaveSiteSettings(path, row.settings, row.edited);
    EXPECT_FALSE(save.saved);
    EXPECT_NE(save.refused.find(row.why), std::string::npos) << save.refused;
    // Comparing the bytes, not just checking saved, shows that the refusal came before any write.
    EXPECT_EQ(ReadBytes(path), before);
  }
  // The page marks what the save would refuse as it is typed.
  for (auto key : {&SiteSettings::alert_command, &SiteSettings::alert_webhook,
                   &SiteSettings::metrics_listen}) {
    // SettingProblem takes a pointer to the field. A value holding the control byte 0x01 must be
    // flagged for every one of the three fields the page edits, matching what the save refuses.
    EXPECT_TRUE(site::SettingProblem(key, "9464\x01"));
  }
}

// One file is rewritten at each mode in turn. Only a mode with no group or other bits is quiet;
// any other mode must add exactly one problem.
TEST_F(SiteSettingsFileTest, AFileOthersMayReadIsNamedAndASaveMakesItTheOwnersAlone) {
  const std::string path = dir_ + "/site.ini";
  // 0600 and 0400 set no group or other bits. Each of the others sets at least one; 0601, for
  // example, sets only other-execute, and that still counts.
  for (const mode_t mode : {0600, 0400, 0640, 0604, 0660, 0644, 0601}) {
    SCOPED_TRACE(mode);
    WriteFile(path, "[metrics]\nlisten=9464\n", mode);
    const site::SiteSettingsFile file = site::ReadSiteSettings(path);
    // Any bit within 077, whether read, write or execute, for group or other, makes the file
    // loose.
    const bool loose = (mode & 077) != 0;
    ASSERT_EQ(file.problems.size(), loose ? 1u : 0u) << ::testing::PrintToString(file.problems);
    if (loose) {
      // The problem text must include the mode 0600 that the file should have.
      EXPECT_NE(file.problems[0].find(u8"应为 0600"), std::string::npos) << file.problems[0];
    }
  }
  // The loop leaves the file at 0601. A save with only listen edited must bring it back to 0600,
  // so the next read reports no problem.
  ASSERT_TRUE(site::SaveSiteSettings(path, {"", "", "1"}, {false, false, true}).saved);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_TRUE(site::ReadSiteSettings(path).problems.empty());
}

// What stands in a folder: each name's kind, and a regular file's bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // Keys the folder's entries by file name. Each value is the numeric file type, followed by the
  // content of a regular file or the target of a symlink, so an added, removed, replaced or
  // relinked entry changes the map.
  std::map<std::string, std::string> seen;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // symlink_status describes a link itself without following it, so a link to /dev/null or to a
    // missing file is recorded as a link.
    const auto status = std::filesystem::symlink_status(entry.path());
    std::string what = std::to_string(static_cast<int>(status.type()));
    // Only regular files are read, so a FIFO or a device standing in the folder is never opened
    // here.
    if (status.type() == std::filesystem::file_type::regular) what += ReadBytes(entry.path());
    if (status.type() == std::filesystem::file_type::symlink) {
      what += std::filesystem::read_symlink(entry.path()).string();
    }
    seen[entry.path().filename().string()] = what;
  }
  return seen;
}

// A global, because the row's make lambda has no capture and must leave the descriptor open after
// it returns. O_RDWR lets the open itself return at once on Linux, with no other reader needed.
// The test closes the descriptor and resets it to -1 when the row ends.
int fifo_writer = -1;  // an idle writer keeps a reader of the FIFO waiting

struct UnreadableCase {
  std::string name;
  std::function<void(const std::string& path)> make;
  std::string why;  // a part of the reason named
  // When set, the child reads as another user, since root could read a file with mode 0.
  bool as_nobody = false;
};

class UnreadableSiteSettingsTest : public test_support::TempFolderTest,
                                   public ::testing::WithParamInterface<UnreadableCase> {};

// Runs in a child: a FIFO must not block, and the unreadable file must stay
// unreadable to the reader even when the tests run as root.
TEST_P(UnreadableSiteSettingsTest, IsNamedAndASaveNeverWritesOverIt) {
  // Without this, "nobody" could not reach the file at all and the permission row would fail for
  // the wrong reason.
  chmod(dir_.c_str(), 0755);  // so that "nobody" reaches the file
  const std::string path = dir_ + "/site.ini";
  GetParam().make(path);
  // Taken in the parent before the child runs, then compared once the child has finished.
  const auto before = Snapshot(dir_);
  const std::string why = GetParam().why;
  // Every check returns its own exit code, so the message below can say which one failed.
  const int code = ExitCodeInChild([&] {
    // 9 means dropping root did not work here; the parent turns that into a skip.
    if (GetParam().as_nobody && !test_support::DropRoot()) return 9;
    const site::SiteSettingsFile file = site::ReadSiteSettings(path);
    if (file.unreadable.find(why) == std::string::npos) return 1;
    // The unreadable reason must be the only problem, so nothing is reported about content the
    // reader could not read.
    if (file.problems != std::vector<std::string>{file.unreadable}) return 2;
    if (!(file.settings == SiteSettings{})) return 3;
    const site::SiteSettingsSave save =
        site::SaveSiteSettings(path, {"/bin/true", "", ""}, {true, false, false});
    // A save over something unreadable must be refused, since writing there would replace content
    // that was never read.
    if (save.saved) return 4;
    if (save.refused.find(why) == std::string::npos) return 5;
    return 0;
  });
  if (code == 9) GTEST_SKIP() << "cannot read as another user here";
  EXPECT_EQ(code, 0) << "1: not named, 2: other problems, 3: settings taken, 4: written over, "
                        "5: refused without saying why, -1: blocked";
  // The folder must be unchanged: nothing replaced, and no new entry left beside site.ini.
  EXPECT_EQ(Snapshot(dir_), before);
  // The writer is closed only after the child has ended, so the FIFO has an idle writer for the
  // whole read. Resetting to -1 keeps a later row from closing it again.
  if (fifo_writer >= 0) close(fifo_writer);
  fifo_writer = -1;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableSiteSettingsTest,
    ::testing::Values(
        UnreadableCase{"Folder", [](const std::string& path) { std::filesystem::create_directory(path); }, u8"文件夹"},
        UnreadableCase{"FifoWithAnIdleWriter", [](const std::string& path) { mkfifo(path.c_str(), 0600); fifo_writer = open(path.c_str(), O_RDWR | O_CLOEXEC); }, "FIFO"},
        UnreadableCase{"LinkToADevice", [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }, u8"设备"},
        UnreadableCase{"DanglingLink", [](const std::string& path) { std::filesystem::create_symlink("gone.ini", path); }, u8"不存在的文件的符号链接"},
        UnreadableCase{"NoReadPermission", [](const std::string& path) { WriteFile(path, "[alert]\ncommand=/bin/a\n", 0); }, u8"没有读取权限", true},
        UnreadableCase{"OverTheBound", [](const std::string& path) { WriteFile(path, "[alert]\ncommand=/bin/a\n" + std::string(70 * 1024, '#')); }, u8"大于 64 KiB"}),
    RowName<UnreadableCase>);
// clang-format on

struct SplitCase {
  // One row: a command line and the words it must split into.
  std::string name;
  std::string line;
  Words words;
};

class SplitCommandTest : public ::testing::TestWithParam<SplitCase> {};

// As the rows show, blanks and tabs separate words, quotes group and are dropped, and inside
// quotes a backslash escapes only a quote or another backslash. Shell characters are ordinary
// words, and an unbalanced quote gives no words at all.
TEST_P(SplitCommandTest, SplitsAsTheCommandIsRun) {
  EXPECT_EQ(site::SplitCommand(GetParam().line), GetParam().words);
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
  // One row: whether the value is accepted, and if so the host and port it parses to.
  std::string name;
  std::string value;
  bool good;
  std::string host;
  int port;
};

class ListenAddressTest : public ::testing::TestWithParam<ListenCase> {};

// ParseListenAddress and ListenProblem must agree on every row: a value parses exactly when it has
// no problem.
TEST_P(ListenAddressTest, ParsesHostAndPort) {
  const auto address = site::ParseListenAddress(GetParam().value);
  ASSERT_EQ(address.has_value(), GetParam().good);
  EXPECT_EQ(!site::ListenProblem(GetParam().value).has_value(), GetParam().good);
  // Host and port are compared only for accepted values. A bare port, for example, parses to host
  // 127.0.0.1.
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
  // A bracketed IPv6 value must get a message saying IPv6 is not supported, not only the generic
  // invalid one.
  for (const char* value : {"[::1]:9464", "[2001:db8::1]:9100"}) {
    const auto problem = site::ListenProblem(value);
    ASSERT_TRUE(problem.has_value()) << value;
    EXPECT_NE(problem->find(u8"不支持 IPv6"), std::string::npos) << *problem;
  }
}

// An empty webhook is not a problem. Otherwise the scheme must be http or https, and a host must
// follow "//" even after a user part; a value with no scheme at all is refused.
TEST(SiteSettingsTest, WebhookNeedsHttpOrHttpsAndAHost) {
  EXPECT_FALSE(site::WebhookProblem(""));
  EXPECT_FALSE(site::WebhookProblem("http://127.0.0.1:8080/hook"));
  EXPECT_FALSE(site::WebhookProblem("https://user:pw@bot.example.test/x?key=1"));
  EXPECT_TRUE(site::WebhookProblem("ftp://bot.example.test/"));
  EXPECT_TRUE(site::WebhookProblem("https:///path"));
  EXPECT_TRUE(site::WebhookProblem("https://user@/path"));
  EXPECT_TRUE(site::WebhookProblem("bot.example.test/hook"));
}

}  // namespace
