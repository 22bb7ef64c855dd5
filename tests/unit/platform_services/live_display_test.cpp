// The live display with the real programs: Xvnc and websockify as installed,
// the site's secret and the display's key kept for the folder's owner, each
// part ended with the display; a kept program given the descriptors it is
// handed and no other, and an environment without the service manager's.
#include "platform/posix/live_display.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/curl_http_client.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::posix::KeptCommand;
using platform::posix::KeptIo;
using platform::posix::KeptStatus;
using platform::posix::LiveDisplay;
using platform::posix::LiveDisplayPlan;
using test_support::ReadBytes;

// Returns the permission bits of the path, or -1 when stat fails, so a missing file never matches
// an expected mode.
int ModeOf(const std::string& path) {
  struct stat facts {};
  return stat(path.c_str(), &facts) == 0 ? static_cast<int>(facts.st_mode & 0777) : -1;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class LiveDisplayTest : public test_support::TempFolderTest {
 protected:
  // Everything lives under the fixture's temporary folder. The web side listens on loopback with
  // port 0, so the kernel picks a free port and parallel runs do not clash.
  LiveDisplayPlan Plan() const {
    LiveDisplayPlan plan;
    plan.folder = dir_ + "/live";
    plan.secret_file = plan.folder + "/secret";
    plan.socket = plan.folder + "/vnc.sock";
    plan.log_file = dir_ + "/live.log";
    plan.desktop_name = "test";
    plan.web = LiveDisplayPlan::Web{"127.0.0.1", 0};
    return plan;
  }
};

TEST_F(LiveDisplayTest, ServesTheDisplayToTheOwnerAloneAndEndsItAll) {
  std::string secret;
  std::string address;
  {
    LiveDisplay display(Plan());
    const auto& state = display.state();
    // On failure, prints the first problem and the display's log, so the reason for a failed start
    // is visible.
    ASSERT_TRUE(state.problems.empty()) << state.problems.front() << "\n" << ReadBytes(dir_ + "/live.log");
    EXPECT_EQ(state.display.front(), ':');
    EXPECT_TRUE(state.vnc);
    EXPECT_EQ(state.web_address.rfind("http://127.0.0.1:", 0), 0u) << state.web_address;
    // The folder is 0700 and each secret, key, authority file and socket is 0600, so only the
    // owning user can read them.
    EXPECT_EQ(ModeOf(dir_ + "/live"), 0700);
    for (const char* owners : {"/live/secret", "/live/secret.vnc", "/live/xauthority", "/live/vnc.sock"}) {
      EXPECT_EQ(ModeOf(dir_ + owners), 0600) << owners;
    }
    // The web viewer, started on demand, serves noVNC's page.
    ASSERT_TRUE(display.StartWebViewer());
    platform::posix::CurlHttpClient http;
    EXPECT_NE(http.Get(state.web_address + "vnc.html").find("noVNC"), std::string::npos)
        << ReadBytes(dir_ + "/live.log");
    secret = ReadBytes(dir_ + "/live/secret");
    // The secret file holds kLiveSecretLength characters plus one byte more.
    EXPECT_EQ(secret.size(), platform::posix::kLiveSecretLength + 1);
    address = state.web_address;
  }
  // Once the display object is destroyed, its socket file must be gone from the folder.
  EXPECT_FALSE(Exists(dir_ + "/live/vnc.sock")) << "Xvnc ended and took its socket";
  // The next start keeps the site's secret.
  const LiveDisplay again(Plan());
  EXPECT_TRUE(again.state().vnc);
  EXPECT_EQ(ReadBytes(dir_ + "/live/secret"), secret);
}

TEST_F(LiveDisplayTest, AnIdleWebViewerEndsCleanAndStartsAgainAtTheNextRequest) {
  LiveDisplayPlan plan = Plan();
  // One second of idleness ends the viewer, so in each round it ends by itself well within the 15
  // s poll.
  plan.web_idle_s = 1;
  LiveDisplay display(plan);
  ASSERT_FALSE(display.state().web_address.empty());
  platform::posix::CurlHttpClient http;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(display.StartWebViewer()) << round;
    EXPECT_NE(http.Get(display.state().web_address + "vnc.html").find("noVNC"), std::string::npos);
    // web_viewer_status is a descriptor that turns readable when the viewer ends. TakeWebViewerEnd
    // consumes that end and resets the descriptor to -1, which lets the second round start the
    // viewer again.
    pollfd ended{display.web_viewer_status(), POLLIN, 0};
    ASSERT_EQ(poll(&ended, 1, 15000), 1) << "idle, it ends by itself";
    EXPECT_TRUE(display.TakeWebViewerEnd()) << "as an idle viewer does";
    EXPECT_EQ(display.web_viewer_status(), -1);
  }
  // After CloseWebViewer the listener is -1, and StartWebViewer refuses to start.
  display.CloseWebViewer();
  EXPECT_EQ(display.web_listener(), -1);
  EXPECT_FALSE(display.StartWebViewer());
}

TEST_F(LiveDisplayTest, WhatIsMissingIsNamedAndTheRestStillComesUp) {
  // Programs looked for in a folder holding only some of them.
  const std::string bin = dir_ + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  LiveDisplayPlan plan = Plan();
  // The programs are looked for in this folder alone. Empty, it yields no display and two
  // problems, Xvnc first and then Xvfb.
  plan.search_path = bin;
  {
    const LiveDisplay none(plan);
    EXPECT_TRUE(none.state().display.empty());
    ASSERT_EQ(none.state().problems.size(), 2u);
    EXPECT_NE(none.state().problems[0].find("Xvnc"), std::string::npos);
    EXPECT_NE(none.state().problems[1].find("Xvfb"), std::string::npos);
  }
  // Depends on Xvfb being installed at /usr/bin. With only it present, a plain display comes up
  // with no VNC side and no web address, and the single problem names the fallback.
  ASSERT_EQ(symlink("/usr/bin/Xvfb", (bin + "/Xvfb").c_str()), 0);
  const LiveDisplay plain(plan);
  EXPECT_FALSE(plain.state().display.empty());
  EXPECT_FALSE(plain.state().vnc);
  EXPECT_TRUE(plain.state().web_address.empty()) << "no web viewer without the VNC side";
  ASSERT_EQ(plain.state().problems.size(), 1u);
  EXPECT_NE(plain.state().problems[0].find(u8"显示器改用 Xvfb"), std::string::npos);
}

TEST(KeptIoTest, TheProgramGetsTheDescriptorsHandedToItAndNoOther) {
  int input[2];
  int extra[2];
  // All ends and the temporary file are opened close-on-exec. The child must still get the three
  // handed descriptors: input as stdin, extra as descriptor 3 (the script writes to >&3), and the
  // file as stdout.
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(extra, O_CLOEXEC), 0);
  char output_path[] = "/tmp/kept-io-XXXXXX";
  const int output = mkostemp(output_path, O_CLOEXEC);
  ASSERT_GE(output, 0);
  KeptCommand kept;
  ASSERT_TRUE(platform::posix::StartKeptCommand(
      {"/bin/sh", "-c", "read line; echo \"in:$line\" >&3; echo out; ls /proc/self/fd"},
      {"PATH=/usr/bin:/bin"}, {}, &kept, KeptIo{input[0], extra[1], output}));
  // The parent drops its copies of the child's ends, so extra[0] reads only what the child writes
  // and closing input[1] gives the child end of input.
  close(input[0]);
  close(extra[1]);
  // When an output descriptor is handed in, the command's output goes to that file, and
  // kept.output stays -1.
  EXPECT_EQ(kept.output, -1) << "the output is the caller's file";
  ASSERT_EQ(write(input[1], "hello\n", 6), 6);
  close(input[1]);
  // kept.status turns readable and yields one KeptStatus record once the child ends.
  pollfd ended{kept.status, POLLIN, 0};
  ASSERT_EQ(poll(&ended, 1, 10000), 1);
  KeptStatus status{};
  ASSERT_EQ(read(kept.status, &status, sizeof status), static_cast<ssize_t>(sizeof status));
  EXPECT_EQ(status.kind, KeptStatus::kEnded);
  char handed[32] = {};
  // The 9 bytes are "in:hello\n", echoed by the child through descriptor 3.
  EXPECT_EQ(read(extra[0], handed, sizeof handed - 1), 9);
  EXPECT_STREQ(handed, "in:hello\n");
  close(extra[0]);
  // Called after the child has already ended, with a bound of 5000 ms.
  platform::posix::EndKeptCommands({&kept}, 5000);
  close(output);
  // stdin, stdout, stderr, 3, and the listing's own.
  EXPECT_EQ(ReadBytes(output_path), "out\n0\n1\n2\n3\n4\n");
  unlink(output_path);
}

// Under systemd the display and the web viewer must not speak for the tool.
TEST(ChildEnvironmentTest, LeavesOutTheServiceManagersVariablesAndKeepsTheRest) {
  const char* const service[] = {"NOTIFY_SOCKET", "WATCHDOG_PID", "WATCHDOG_USEC", "LISTEN_FDS",
                                 "JOURNAL_STREAM"};
  // The five variables are set just before ChildEnvironment is read and unset right after, so the
  // process environment is left as it was for later tests.
  for (const char* name : service) setenv(name, "1", 1);
  setenv("QUORVIN_TEST_HANDED_ON", "kept", 1);
  const std::vector<std::string> environment = platform::posix::ChildEnvironment();
  for (const char* name : service) unsetenv(name);
  unsetenv("QUORVIN_TEST_HANDED_ON");
  for (const char* name : service) {
    for (const std::string& entry : environment) {
      // Checks for the "NAME=" prefix, so a variable whose name merely starts with a listed name
      // is not mistaken for it.
      EXPECT_NE(entry.rfind(std::string(name) + "=", 0), 0u) << entry;
    }
  }
  // An unrelated variable must pass through to the child unchanged.
  EXPECT_NE(std::find(environment.begin(), environment.end(), "QUORVIN_TEST_HANDED_ON=kept"),
            environment.end());
}

}  // namespace
