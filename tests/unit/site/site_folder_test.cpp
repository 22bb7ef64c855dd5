// Which folder a start runs, and what the command line asks for: a portable
// copy keeps its folder, an installed one falls back to the user's data
// folder, and a mistyped option never starts a site somewhere unexpected.
#include "site/site_folder.h"
#include "site/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::RowName;
using test_support::operator<<;

// --- ChooseSiteFolder --------------------------------------------------------

struct FolderCase {
  std::string name;
  // The facts hold, in the order Facts fills them, the site option, the working folder, the
  // executable's folder, whether that folder is writable, and the user data folder.
  site::SiteFolderFacts facts;
  std::string expected;
};

class ChooseSiteFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ChooseSiteFolderTest, NamesTheSiteFolder) {
  EXPECT_EQ(site::ChooseSiteFolder(GetParam().facts), GetParam().expected);
}

constexpr char kCwd[] = "/home/op/work";
constexpr char kExe[] = "/opt/tool";
constexpr char kData[] = "/home/op/.local/share/quorvin-assistant";

// The working folder is always kCwd here; the last row writes its facts out in full to leave the
// working folder empty.
site::SiteFolderFacts Facts(std::optional<std::string> site, std::string exe, bool writable,
                            std::string data = kData) {
  return {std::move(site), kCwd, std::move(exe), writable, std::move(data)};
}

// A given site wins, a relative one joined to the working folder without normalising; otherwise a
// writable executable folder is a portable copy unless it lies under /usr, matched as a whole
// component; otherwise the data folder, or an empty name when that is empty too.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChooseSiteFolderTest,
    ::testing::Values(
        FolderCase{"PortableCopyRunsBesideItsExecutable", Facts(std::nullopt, kExe, true), kExe},
        FolderCase{"InstalledCopyRunsInTheUserDataFolder", Facts(std::nullopt, kExe, false), kData},
        FolderCase{"InstalledCopyRunByRootRunsInTheUserDataFolder",
                   Facts(std::nullopt, "/usr/lib/quorvin-assistant", true), kData},
        FolderCase{"AFolderOnlyNamedLikeUsrIsAPortableCopy",
                   Facts(std::nullopt, "/usrlocal/tool", true), "/usrlocal/tool"},
        FolderCase{"UnknownExecutableFolderRunsInTheUserDataFolder", Facts(std::nullopt, "", true),
                   kData},
        FolderCase{"NoFolderAtAllNamesNone", Facts(std::nullopt, kExe, false, ""), ""},
        FolderCase{"SiteOptionWinsOverAWritableExecutableFolder", Facts("/srv/site-a", kExe, true),
                   "/srv/site-a"},
        FolderCase{"SiteOptionWinsOverTheUserDataFolder", Facts("/srv/site-a", kExe, false),
                   "/srv/site-a"},
        FolderCase{"RelativeSiteIsTakenFromTheWorkingFolder", Facts("site-b", kExe, true),
                   "/home/op/work/site-b"},
        FolderCase{"DotSiteIsTheWorkingFolder", Facts(".", kExe, true), "/home/op/work/."},
        FolderCase{"RelativeSiteWithoutAWorkingFolderNamesNone",
                   {std::string("site-b"), "", kExe, true, kData},
                   ""}),
    RowName<FolderCase>);

// --- ParseCommandLine --------------------------------------------------------

struct LineCase {
  // When fails is set, only the presence of an error is checked and expected stays default.
  std::string name;
  std::vector<std::string> arguments;
  site::CommandLine expected;
  bool fails = false;
};

// A single --site also becomes the one entry of sites, the way the parser is expected to fill
// both.
site::CommandLine Line(bool help, bool print_controls, std::optional<std::string> site) {
  site::CommandLine line;
  line.help = help;
  line.print_controls = print_controls;
  line.site = std::move(site);
  if (line.site) line.sites = {*line.site};
  return line;
}

// --status with its sites, --all and --json.
site::CommandLine Status(std::vector<std::string> sites, bool all, bool json) {
  // site mirrors the first of sites, so a --status row with several --site options expects site to
  // be the first folder given.
  site::CommandLine line = Line(false, false, std::nullopt);
  line.status = true;
  line.all = all;
  line.json = json;
  line.sites = std::move(sites);
  if (!line.sites.empty()) line.site = line.sites.front();
  return line;
}

// The rows pin these rules: --site takes the next argument even if it starts with dashes; giving
// it twice fails without --status; --all and --json need --status; an unknown option fails even
// next to --help.
class ParseCommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseCommandLineTest, ReadsTheOptionsOrRefuses) {
  const LineCase& row = GetParam();
  const site::CommandLine line = site::ParseCommandLine(row.arguments);
  if (row.fails) {
    EXPECT_FALSE(line.error.empty());
    return;
  }
  // Every field is compared, so a parse that sets a flag nobody asked for fails the row.
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.help, row.expected.help);
  EXPECT_EQ(line.print_controls, row.expected.print_controls);
  EXPECT_EQ(line.site, row.expected.site);
  EXPECT_EQ(line.sites, row.expected.sites);
  EXPECT_EQ(line.status, row.expected.status);
  EXPECT_EQ(line.all, row.expected.all);
  EXPECT_EQ(line.json, row.expected.json);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, ParseCommandLineTest,
    ::testing::Values(
        LineCase{"NothingRunsTheDefaultSite", {}, Line(false, false, std::nullopt)},
        LineCase{"SiteTakesTheNextArgument", {"--site", "/srv/a"}, Line(false, false, "/srv/a")},
        LineCase{"SiteWithEqualsSign", {"--site=/srv/a"}, Line(false, false, "/srv/a")},
        LineCase{"SiteFolderMayLookLikeAnOption", {"--site", "--odd"}, Line(false, false, "--odd")},
        LineCase{
            "PrintControlsWithSite", {"--print-controls", "--site", "a"}, Line(false, true, "a")},
        LineCase{"LongHelp", {"--help"}, Line(true, false, std::nullopt)},
        LineCase{"ShortHelp", {"-h"}, Line(true, false, std::nullopt)},
        LineCase{"UnknownOptionFails", {"--sight", "a"}, {}, true},
        LineCase{"SingleDashOptionFails", {"-platform", "offscreen"}, {}, true},
        LineCase{"SiteWithoutFolderFails", {"--site"}, {}, true},
        LineCase{"SiteWithEmptyFolderFails", {"--site", ""}, {}, true},
        LineCase{"SiteEqualsNothingFails", {"--site="}, {}, true},
        LineCase{"SiteGivenTwiceFails", {"--site", "a", "--site", "b"}, {}, true},
        LineCase{"StrayArgumentFails", {"a"}, {}, true},
        LineCase{"UnknownOptionFailsEvenWithHelp", {"--help", "--bogus"}, {}, true},
        LineCase{"StatusOfTheDefaultSite", {"--status"}, Status({}, false, false)},
        LineCase{"StatusOfSeveralSitesAsJson", {"--status", "--site", "a", "--json", "--site=b"}, Status({"a", "b"}, false, true)},
        LineCase{"StatusOfAllSites", {"--all", "--status"}, Status({}, true, false)},
        LineCase{"AllWithoutStatusFails", {"--all"}, {}, true},
        LineCase{"JsonWithoutStatusFails", {"--site", "a", "--json"}, {}, true}),
    RowName<LineCase>);
// clang-format on

// --- BrowserProfileFitsIn ---------------------------------------------------

// A folder under `root` whose path is `length` bytes long, made on disk.
std::string FolderOfLength(const std::string& root, std::size_t length) {
  // Adds 100-byte components while more than 201 bytes remain, keeping each name below the usual
  // 255-byte limit, then one last component that fills the rest exactly.
  std::string folder = root;
  while (length - folder.size() > 201) folder += '/' + std::string(100, 'a');
  // For example, a 20-byte root and length 300: one 101-byte step makes 121, then a slash and 178
  // letters make 300.
  folder += '/' + std::string(length - folder.size() - 1, 'a');
  std::filesystem::create_directories(folder);
  return folder;
}

using BrowserProfileTest = test_support::TempFolderTest;

TEST_F(BrowserProfileTest, FitsUpToTheLongestFolderAsGivenAndThroughLinks) {
  // kLongestSiteFolder is the longest folder a profile fits in; one byte more, or a 4000-byte
  // folder, is refused.
  const std::string longest = FolderOfLength(dir_ + "/in", site::kLongestSiteFolder);
  const std::string longer = FolderOfLength(dir_ + "/out", site::kLongestSiteFolder + 1);
  ASSERT_EQ(longer.size(), site::kLongestSiteFolder + 1);
  const std::string short_link = dir_ + "/link";
  // A short link to the refused folder must be refused too, so the check has to follow the link.
  std::filesystem::create_directory_symlink(longer, short_link);
  EXPECT_TRUE(site::BrowserProfileFitsIn(longest));
  EXPECT_FALSE(site::BrowserProfileFitsIn(longer));
  EXPECT_FALSE(site::BrowserProfileFitsIn(short_link)) << "the database sees the resolved path";
  EXPECT_FALSE(site::BrowserProfileFitsIn(FolderOfLength(dir_ + "/far", 4000)));
}

}  // namespace
