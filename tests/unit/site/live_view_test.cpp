// The live view as site.ini and the running tool's address file describe it,
// and the texts that lead a person there.
#include "site/live_view.h"
#include "site/site_status.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

// Host and port are checked only when refused is false; a refused value has to yield a problem
// quoting the setting as written.
struct ListenCase {
  const char* name;
  const char* value;
  const char* host;
  uint16_t port;
  bool refused;
};

class ChooseLiveListenCases : public testing::TestWithParam<ListenCase> {};

TEST_P(ChooseLiveListenCases, TakesWhatMetricsTakeAndRefusesTheRest) {
  const ListenCase& c = GetParam();
  const site::LiveListen listen = site::ChooseLiveListen(c.value);
  EXPECT_EQ(!listen.problem.empty(), c.refused) << listen.problem;
  if (c.refused) {
    // The problem must quote "[live] listen=" followed by the exact value, so the person can find
    // the line in site.ini to change.
    EXPECT_NE(listen.problem.find(std::string("[live] listen=") + c.value), std::string::npos);
    return;
  }
  EXPECT_EQ(listen.host, c.host);
  EXPECT_EQ(listen.port, c.port);
}

// An empty value means loopback on port 0, left to the system to choose a free port; a bare number
// is a loopback port; an explicit port 0, a bracketed IPv6 form or words are refused.
INSTANTIATE_TEST_SUITE_P(
    LiveView, ChooseLiveListenCases,
    testing::Values(ListenCase{"EmptyIsLoopbackOnAFreePort", "", "127.0.0.1", 0, false},
                    ListenCase{"ABarePortIsLoopback", "6081", "127.0.0.1", 6081, false},
                    ListenCase{"AnAddressIsTakenAsWritten", "0.0.0.0:6081", "0.0.0.0", 6081, false},
                    ListenCase{"Words", "every address", "", 0, true},
                    ListenCase{"IPv6", "[::1]:6081", "", 0, true},
                    ListenCase{"PortZeroWritten", "127.0.0.1:0", "", 0, true}),
    [](const testing::TestParamInfo<ListenCase>& info) { return std::string(info.param.name); });

TEST(LiveView, TheOwnDisplayIsMadeOnlyWhenNothingElseIsThereToDrawOn) {
  // Empty strings count as unset in the first two places; in the third, "xcb" still needs an own
  // display, while "offscreen" does not.
  EXPECT_TRUE(site::NeedsOwnDisplay(nullptr, nullptr, nullptr));
  EXPECT_TRUE(site::NeedsOwnDisplay("", "", "xcb"));
  EXPECT_FALSE(site::NeedsOwnDisplay(":0", nullptr, nullptr));
  EXPECT_FALSE(site::NeedsOwnDisplay(nullptr, "wayland-0", nullptr));
  EXPECT_FALSE(site::NeedsOwnDisplay(nullptr, nullptr, "offscreen"));
}

using LiveViewFiles = test_support::TempFolderTest;

TEST_F(LiveViewFiles, TheAddressFileReadsBackAndAMissingOneIsNoLiveView) {
  const std::string path = dir_ + "/address";
  // A missing address file reads back with an empty web field, which the test takes to mean no
  // live view.
  EXPECT_TRUE(site::ReadLiveAddress(path).web.empty());
  ASSERT_TRUE(site::WriteLiveAddress(path, {"http://127.0.0.1:6081/", "/s/live/vnc.sock", ":3"}));
  const site::LiveAddress read = site::ReadLiveAddress(path);
  EXPECT_EQ(read.web, "http://127.0.0.1:6081/");
  EXPECT_EQ(read.socket, "/s/live/vnc.sock");
  EXPECT_EQ(read.display, ":3");
  // Nothing runs the folder: nothing is shown, whatever a killed run left.
  const site::SitePaths site = site::SitePathsIn(dir_);
  // A valid address file inside the site's live folder is still ignored by StatusOf when nothing
  // runs the folder, so a leftover of a killed run shows no live view.
  ASSERT_EQ(mkdir(site.live.c_str(), 0700), 0);
  ASSERT_TRUE(site::WriteLiveAddress(site::LiveAddressFile(site), read));
  EXPECT_TRUE(site::StatusOf(dir_).live_view.empty());
}

TEST(LiveView, TheTextsLeadToTheWebViewerOrTheSocket) {
  // The viewer page is added to the web base; the secret and the connect options go after the "#".
  EXPECT_EQ(site::LiveViewPage("http://127.0.0.1:6081/"), "http://127.0.0.1:6081/vnc.html");
  // In the fragment, which a browser never sends on.
  EXPECT_EQ(site::LiveViewPageWithSecret("http://127.0.0.1:6081/", "Ab3dEf7h"),
            "http://127.0.0.1:6081/vnc.html#autoconnect=1&resize=scale&password=Ab3dEf7h");
  // The tunnel forwards the web port to loopback even when the tool listens on all addresses;
  // without a web address it forwards port 5900 to the socket, and an empty user drops the user
  // part.
  EXPECT_EQ(site::SshTunnelLine({"http://127.0.0.1:6081/", "/s/vnc.sock", {}}, "ops", "web1"),
            "ssh -N -L 6081:127.0.0.1:6081 ops@web1");
  EXPECT_EQ(site::SshTunnelLine({"http://0.0.0.0:6081/", "/s/vnc.sock", {}}, "ops", "web1"),
            "ssh -N -L 6081:127.0.0.1:6081 ops@web1");
  EXPECT_EQ(site::SshTunnelLine({"", "/s/vnc.sock", {}}, "", "web1"),
            "ssh -N -L 5900:/s/vnc.sock web1");
}

}  // namespace
