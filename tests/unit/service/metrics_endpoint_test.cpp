// The metrics endpoint over real HTTP on 127.0.0.1: what a few cycles leave
// in each series, that the text passes the format's own checker, where it
// listens, and that an address it cannot use is named once and nothing else.
#include "service/metrics_endpoint.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/curl_http_client.h"
#include "tests/browser/sample_cycles.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"
#include "version.h"

namespace {

using browser_tests::At;
using cycle::Outcome;
using cycle::Verdict;
using test_support::RowName;
using test_support::operator<<;

std::string Scrape(int port, platform::posix::CurlHttpClient::Limits limits = {}) {
  platform::posix::CurlHttpClient http(limits);
  return http.Get("http://127.0.0.1:" + std::to_string(port) + "/metrics");
}

// The sample value of exactly `series` (name and labels as written), if present.
std::optional<double> ValueOf(const std::string& body, const std::string& series) {
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
  }
  return std::nullopt;
}

// The local address a listening TCP socket on `port` is bound to, from the
// kernel's own table, e.g. "0100007F" for 127.0.0.1; empty when none listens.
std::string BoundAddressOf(int port) {
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, "%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.substr(local.find(':') + 1) == wanted) {
      return local.substr(0, local.find(':'));
    }
  }
  return {};
}

void Feed(cycle::CycleSink& sink, const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) {
  cycle::CycleRecord so_far = cycle;
  so_far.steps.clear();
  so_far.verdict.reset();
  for (const cycle::StepRecord& step : cycle.steps) {
    so_far.steps.push_back(step);
    sink.StepMet(so_far, step);
  }
  cycle::CycleEnd told = end;
  told.verdict = *cycle.verdict;
  sink.CycleEnded(cycle, told);
}

constexpr int64_t kEndOf(int n) { return 1797105906 + 600 * n; }

cycle::CycleEnd EndAt(int n, cycle::Alert alert = cycle::Alert::kNone) {
  cycle::CycleEnd end;
  end.at = At(4, 5, 6);
  end.at.epoch_seconds = kEndOf(n);
  end.alert = alert;
  return end;
}

enum class Stage { kMidway, kEnd };

// A site's evening: an ok cycle, a lost log-in that raises the alert, a
// missing button while it stays raised, an ok that clears it, then a
// renderer gone on the way and the schedule stopped. Scraped midway (after the
// missing button) and at the end.
struct Scrapes {
  std::string midway;
  std::string end;
  std::string trouble;
};

Scrapes EveningScrapes() {
  int64_t interval_s = 300;
  uint64_t journal_failures = 0;
  service::MetricsEndpoint metrics(
      {"127.0.0.1", 0}, {u8"站点一", [&] { return interval_s; }, [&] { return journal_failures; }});
  Scrapes scrapes;
  scrapes.trouble = metrics.Trouble();
  if (metrics.Port() == 0) return scrapes;

  metrics.ScheduleChanged(true);
  Feed(metrics, browser_tests::GoodCycle(1, At(4, 5, 6)), EndAt(1));
  journal_failures = 3;
  Feed(metrics, browser_tests::LoggedOutCycle(2, At(4, 15, 6)), EndAt(2, cycle::Alert::kRaise));
  Feed(metrics, browser_tests::NoMatchCycle(3, At(4, 25, 6)), EndAt(3));
  scrapes.midway = Scrape(metrics.Port());

  interval_s = 600;
  Feed(metrics, browser_tests::GoodCycle(4, At(4, 35, 6)), EndAt(4, cycle::Alert::kCleared));
  cycle::CycleRecord gone{5, At(4, 45, 6), {}, Verdict::kStopped, Verdict::kRendererGone};
  gone.steps = {browser_tests::Load(u8"load collection", browser_tests::kCollect, "", ""),
                browser_tests::Press(u8"press 开始采集", Outcome::kRendererGone)};
  gone.steps[0].outcome = Outcome::kRendererGone;  // a load's: no press
  metrics.ScheduleChanged(false);
  Feed(metrics, gone, EndAt(5));
  scrapes.end = Scrape(metrics.Port());
  return scrapes;
}

const Scrapes& Evening() {
  static const Scrapes scrapes = EveningScrapes();
  return scrapes;
}

struct SeriesCase {
  std::string name;
  Stage stage;
  std::string series;
  double value;
};

class MetricsSeriesTest : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(MetricsSeriesTest, HoldsItsValue) {
  ASSERT_EQ(Evening().trouble, "");
  const SeriesCase& row = GetParam();
  const std::string& body = row.stage == Stage::kMidway ? Evening().midway : Evening().end;
  EXPECT_EQ(ValueOf(body, row.series), row.value) << body;
}

const std::string kSiteInfo =
    std::string(u8"quorvin_site_info{site=\"站点一\",version=\"") + QUORVIN_VERSION + "\"}";
const std::string kLastEnd = "quorvin_last_cycle_end_timestamp_seconds";
const std::string kLastGood = "quorvin_last_good_cycle_timestamp_seconds";

// clang-format off
INSTANTIATE_TEST_SUITE_P(AfterCycles, MetricsSeriesTest, ::testing::Values(
    SeriesCase{"SiteInfoNamesSiteAndVersion", Stage::kEnd, kSiteInfo, 1},
    SeriesCase{"OkCyclesCounted", Stage::kEnd, R"(quorvin_cycles_total{verdict="ok"})", 2},
    SeriesCase{"LoggedOutCycleCounted", Stage::kEnd, R"(quorvin_cycles_total{verdict="logged-out"})", 1},
    SeriesCase{"StoppedCycleCountedUnderStopped", Stage::kEnd, R"(quorvin_cycles_total{verdict="stopped"})", 1},
    SeriesCase{"VerdictNeverMetIsThereAtZero", Stage::kEnd, R"(quorvin_cycles_total{verdict="load-failed"})", 0},
    SeriesCase{"WhatAStoppedCycleMetIsNotItsVerdict", Stage::kEnd, R"(quorvin_cycles_total{verdict="renderer-gone"})", 0},
    SeriesCase{"LastVerdictMidwayIsNoMatch", Stage::kMidway, R"(quorvin_last_cycle_verdict{verdict="no-match"})", 1},
    SeriesCase{"EarlierVerdictMidwayIsZero", Stage::kMidway, R"(quorvin_last_cycle_verdict{verdict="logged-out"})", 0},
    SeriesCase{"LastVerdictAtTheEndIsStopped", Stage::kEnd, R"(quorvin_last_cycle_verdict{verdict="stopped"})", 1},
    SeriesCase{"NoMatchNoLongerLastAtTheEnd", Stage::kEnd, R"(quorvin_last_cycle_verdict{verdict="no-match"})", 0},
    SeriesCase{"LastEndMidwayIsTheThirdCycles", Stage::kMidway, kLastEnd, kEndOf(3)},
    SeriesCase{"LastEndAtTheEndIsTheStoppedCycles", Stage::kEnd, kLastEnd, kEndOf(5)},
    SeriesCase{"LastGoodMidwayIsTheFirstCycles", Stage::kMidway, kLastGood, kEndOf(1)},
    SeriesCase{"LastGoodAtTheEndIsTheFourthCycles", Stage::kEnd, kLastGood, kEndOf(4)},
    SeriesCase{"AlertActiveWhileRaised", Stage::kMidway, "quorvin_alert_active", 1},
    SeriesCase{"AlertInactiveOnceCleared", Stage::kEnd, "quorvin_alert_active", 0},
    SeriesCase{"ScheduleRunningWhileOn", Stage::kMidway, "quorvin_schedule_running", 1},
    SeriesCase{"ScheduleNotRunningOnceStopped", Stage::kEnd, "quorvin_schedule_running", 0},
    SeriesCase{"IntervalAsFirstRead", Stage::kMidway, "quorvin_cycle_interval_seconds", 300},
    SeriesCase{"IntervalFollowsItsSource", Stage::kEnd, "quorvin_cycle_interval_seconds", 600},
    SeriesCase{"PressesCountedByOutcome", Stage::kEnd, R"(quorvin_presses_total{outcome="pressed"})", 11},
    SeriesCase{"SkippedPressesCountedAsLoggedOut", Stage::kEnd, R"(quorvin_presses_total{outcome="logged-out"})", 4},
    SeriesCase{"UnmatchedPressCounted", Stage::kEnd, R"(quorvin_presses_total{outcome="no-match"})", 1},
    SeriesCase{"RendererGoneCountsThePressNotTheLoad", Stage::kEnd, R"(quorvin_presses_total{outcome="renderer-gone"})", 1},
    SeriesCase{"JournalFailuresFollowTheirSource", Stage::kEnd, "quorvin_journal_write_failures_total", 3}),
    RowName<SeriesCase>);
// clang-format on

TEST(MetricsEndpointTest, BeforeAnyCycleEverySeriesIsThereAtZero) {
  service::MetricsEndpoint metrics({"127.0.0.1", 0}, {"site", nullptr, nullptr});
  ASSERT_NE(metrics.Port(), 0) << metrics.Trouble();
  const std::string body = Scrape(metrics.Port());
  for (const char* verdict :
       {"ok", "logged-out", "no-match", "load-failed", "renderer-gone", "cut-short", "stopped"}) {
    const std::string label = std::string("{verdict=\"") + verdict + "\"}";
    EXPECT_EQ(ValueOf(body, "quorvin_cycles_total" + label), 0) << verdict;
    EXPECT_EQ(ValueOf(body, "quorvin_last_cycle_verdict" + label), 0) << verdict;
  }
  for (const char* outcome : {"pressed", "no-match", "logged-out", "renderer-gone"}) {
    EXPECT_EQ(ValueOf(body, std::string("quorvin_presses_total{outcome=\"") + outcome + "\"}"), 0)
        << outcome;
  }
  for (const char* outcome : {"finished", "logged-out", "http-error", "network-error",
                              "still-loading", "renderer-gone"}) {
    EXPECT_EQ(ValueOf(body, std::string("quorvin_keepalives_total{outcome=\"") + outcome + "\"}"),
              0)
        << outcome;
  }
  for (const std::string& series :
       {kLastEnd, kLastGood, std::string("quorvin_last_good_keepalive_timestamp_seconds"),
        std::string("quorvin_alert_active"), std::string("quorvin_schedule_running"),
        std::string("quorvin_cycle_interval_seconds"),
        std::string("quorvin_journal_write_failures_total")}) {
    EXPECT_EQ(ValueOf(body, series), 0) << series;
  }
}

// Keep-alives between rounds: counted by outcome, a good one's time kept, and
// the alert they raise and clear shown as a cycle's would be.
TEST(MetricsEndpointTest, KeepAlivesAreCountedAndTheirAlertShown) {
  service::MetricsEndpoint metrics({"127.0.0.1", 0}, {"site", nullptr, nullptr});
  ASSERT_NE(metrics.Port(), 0) << metrics.Trouble();
  const auto keepalive = [&](Outcome outcome, int64_t at, cycle::Alert alert) {
    cycle::KeepAliveRecord record;
    record.cycle = 1;
    record.step.kind = cycle::StepKind::kKeepAlive;
    record.step.outcome = outcome;
    record.step.at.epoch_seconds = at;
    cycle::CycleEnd change;
    change.alert = alert;
    change.verdict = alert == cycle::Alert::kRaise ? Verdict::kLoggedOut : Verdict::kOk;
    metrics.KeepAliveMet(record, change);
  };
  Feed(metrics, browser_tests::GoodCycle(1, At(4, 5, 6)), EndAt(1));
  keepalive(Outcome::kFinished, kEndOf(1) + 60, cycle::Alert::kNone);
  keepalive(Outcome::kLoggedOut, kEndOf(1) + 120, cycle::Alert::kRaise);
  std::string body = Scrape(metrics.Port());
  EXPECT_EQ(ValueOf(body, "quorvin_alert_active"), 1);
  EXPECT_EQ(ValueOf(body, "quorvin_last_good_keepalive_timestamp_seconds"), kEndOf(1) + 60);
  // The cycle's own series say nothing of keep-alives.
  EXPECT_EQ(ValueOf(body, R"(quorvin_last_cycle_verdict{verdict="ok"})"), 1);
  EXPECT_EQ(ValueOf(body, kLastGood), kEndOf(1));

  keepalive(Outcome::kNetworkError, kEndOf(1) + 180, cycle::Alert::kNone);
  keepalive(Outcome::kFinished, kEndOf(1) + 240, cycle::Alert::kCleared);
  body = Scrape(metrics.Port());
  EXPECT_EQ(ValueOf(body, "quorvin_alert_active"), 0);
  EXPECT_EQ(ValueOf(body, "quorvin_last_good_keepalive_timestamp_seconds"), kEndOf(1) + 240);
  EXPECT_EQ(ValueOf(body, R"(quorvin_keepalives_total{outcome="finished"})"), 2);
  EXPECT_EQ(ValueOf(body, R"(quorvin_keepalives_total{outcome="logged-out"})"), 1);
  EXPECT_EQ(ValueOf(body, R"(quorvin_keepalives_total{outcome="network-error"})"), 1);
  EXPECT_EQ(ValueOf(body, R"(quorvin_cycles_total{verdict="ok"})"), 1);
}

// A folder named in another code page still gives a label a scraper can read.
TEST(MetricsEndpointTest, SiteLabelIsUtf8WhateverTheFolderIsCalled) {
  service::MetricsEndpoint metrics({"127.0.0.1", 0}, {"caf\xE9-\xFF\xFE", nullptr, nullptr});
  ASSERT_NE(metrics.Port(), 0) << metrics.Trouble();
  const std::string body = Scrape(metrics.Port());
  EXPECT_NE(body.find(u8"{site=\"caf\uFFFD-\uFFFD\uFFFD\","), std::string::npos) << body;
  EXPECT_EQ(body.find("caf\xE9"), std::string::npos) << "no byte left as it was";
  EXPECT_EQ(body.find_first_of("\xFF\xFE"), std::string::npos) << "no byte left as it was";
}

// Restarted with the alert on: the gauges say what the journal says, and the
// counters start from this run.
TEST(MetricsEndpointTest, AfterARestartTheGaugesAreAsTheJournalLeftThem) {
  service::MetricsEndpoint metrics({"127.0.0.1", 0}, {"site", nullptr, nullptr});
  ASSERT_NE(metrics.Port(), 0) << metrics.Trouble();
  cycle::JournalHistory history;
  cycle::CycleRecord failed;
  failed.verdict = cycle::Verdict::kLoggedOut;
  history.cycles.push_back(failed);
  history.alert.last = cycle::Verdict::kLoggedOut;
  history.last_end.emplace().epoch_seconds = 2000;
  history.last_good_end.emplace().epoch_seconds = 1000;
  history.last_good_keepalive.emplace().epoch_seconds = 1500;
  metrics.Restored(history);
  const std::string body = Scrape(metrics.Port());
  EXPECT_EQ(ValueOf(body, "quorvin_alert_active"), 1);
  EXPECT_EQ(ValueOf(body, "quorvin_last_cycle_verdict{verdict=\"logged-out\"}"), 1);
  EXPECT_EQ(ValueOf(body, "quorvin_last_cycle_verdict{verdict=\"ok\"}"), 0);
  EXPECT_EQ(ValueOf(body, kLastEnd), 2000);
  EXPECT_EQ(ValueOf(body, kLastGood), 1000);
  EXPECT_EQ(ValueOf(body, "quorvin_last_good_keepalive_timestamp_seconds"), 1500);
  EXPECT_EQ(ValueOf(body, "quorvin_cycles_total{verdict=\"logged-out\"}"), 0);
}

// Clients on 127.0.0.1 that each start a request and then send its header a
// byte at a time, never ending it, until the object goes.
class SlowClients {
 public:
  SlowClients(int port, int count) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      sockets_.push_back(fd);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) break;
      Send(fd, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
      ++connected_;
    }
    dribbler_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stop_.wait_for(lock, std::chrono::milliseconds(200), [this] { return done_; })) {
        for (const int fd : sockets_) Send(fd, "a");
      }
    });
  }
  ~SlowClients() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    stop_.notify_one();
    dribbler_.join();
    for (const int fd : sockets_) close(fd);
  }
  SlowClients(const SlowClients&) = delete;
  SlowClients& operator=(const SlowClients&) = delete;

  int Connected() const { return connected_; }

 private:
  // Whatever the server has done with the connection: a closed one is fine.
  static void Send(int fd, const std::string& bytes) {
    (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  std::vector<int> sockets_;
  int connected_ = 0;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool done_ = false;
  std::thread dribbler_;
};

// Fifty clients that dribble their headers hold no scrape up: it is answered
// while they go on, well before any of them is given up on.
TEST(MetricsEndpointTest, ScrapeIsAnsweredWhileManyClientsDribbleTheirHeaders) {
  service::MetricsEndpoint metrics({"127.0.0.1", 0}, {"site", nullptr, nullptr});
  ASSERT_NE(metrics.Port(), 0) << metrics.Trouble();
  SlowClients slow(metrics.Port(), 50);
  ASSERT_EQ(slow.Connected(), 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a byte or so more from each
  // A generous bound for a loaded machine; it still fails when a slow client
  // holds the scrape's thread until the server gives up on it.
  constexpr long kBoundMs = 1500;
  const std::string body = Scrape(metrics.Port(), {kBoundMs, kBoundMs, 64 * 1024});
  EXPECT_NE(ValueOf(body, "quorvin_schedule_running"), std::nullopt)
      << "no answer within " << kBoundMs << " ms";
}

class MetricsTextTest : public test_support::TempFolderTest {};

TEST_F(MetricsTextTest, FormatCheckerFindsNothingToSay) {
  ASSERT_EQ(Evening().trouble, "");
  if (std::system("command -v promtool > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "promtool is not installed (scripts/install-deps.sh installs it)";
  }
  const std::string body_file = dir_ + "/metrics.txt";
  const std::string said_file = dir_ + "/said.txt";
  std::ofstream(body_file) << Evening().end;
  const std::string command =
      "timeout 60 promtool check metrics < '" + body_file + "' > '" + said_file + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(test_support::ReadBytes(said_file), "");
}

// Loopback unless the address says otherwise: the server must never be handed
// a bare port, which it would take as every interface.
struct BindCase {
  std::string name;
  std::string host;
  std::string bound;  // as the kernel's table writes it
};

class MetricsBindTest : public ::testing::TestWithParam<BindCase> {};

TEST_P(MetricsBindTest, ListensOnThatAddressAlone) {
  service::MetricsEndpoint metrics({GetParam().host, 0}, {"site", nullptr, nullptr});
  ASSERT_NE(metrics.Port(), 0) << metrics.Trouble();
  EXPECT_EQ(BoundAddressOf(metrics.Port()), GetParam().bound);
  EXPECT_NE(ValueOf(Scrape(metrics.Port()), "quorvin_schedule_running"), std::nullopt);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Hosts, MetricsBindTest, ::testing::Values(
    BindCase{"NoHostMeansLoopback", "", "0100007F"},
    BindCase{"LocalhostMeansLoopback", "localhost", "0100007F"},
    BindCase{"LoopbackAsWritten", "127.0.0.1", "0100007F"}),
    RowName<BindCase>);
// clang-format on

// An address that cannot be served is named once, serves nothing, and the
// cycles still pass through the sink.
struct RefusedCase {
  std::string name;
  std::string host;
  bool port_taken;      // by another endpoint, on 127.0.0.1
  std::string trouble;  // before the port
};

class MetricsRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(MetricsRefusedTest, IsNamedOnceAndServesNothing) {
  const RefusedCase& row = GetParam();
  std::unique_ptr<service::MetricsEndpoint> holder;
  uint16_t port = 9464;
  if (row.port_taken) {
    holder = std::make_unique<service::MetricsEndpoint>(
        site::ListenAddress{"127.0.0.1", 0}, service::MetricsSources{"first", nullptr, nullptr});
    ASSERT_NE(holder->Port(), 0) << holder->Trouble();
    port = static_cast<uint16_t>(holder->Port());
  }
  const std::string trouble = row.trouble + std::to_string(port);
  ::testing::internal::CaptureStderr();
  service::MetricsEndpoint metrics({row.host, port}, {"second", nullptr, nullptr});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the trouble line says it, once";
  EXPECT_EQ(metrics.Trouble(), trouble);
  EXPECT_EQ(metrics.Port(), 0);

  metrics.ScheduleChanged(true);
  Feed(metrics, browser_tests::GoodCycle(1, At(4, 5, 6)), EndAt(1));
  EXPECT_EQ(metrics.Trouble(), trouble);
  if (holder) {
    // The endpoint already there goes on serving its own site.
    EXPECT_NE(Scrape(port).find("site=\"first\""), std::string::npos);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Addresses, MetricsRefusedTest, ::testing::Values(
    RefusedCase{"PortInUseCannotBeListenedOn", "127.0.0.1", true, u8"指标地址无法监听：127.0.0.1:"},
    RefusedCase{"AddressOfNoInterfaceHereCannotBeListenedOn", "203.0.113.1", false, u8"指标地址无法监听：203.0.113.1:"},
    RefusedCase{"OctetOver255IsNoAddress", "999.1.1.1", false, u8"指标地址无效：999.1.1.1:"},
    RefusedCase{"SecondListenerSmuggledInIsNoAddress", "127.0.0.1,0.0.0.0", false, u8"指标地址无效：127.0.0.1,0.0.0.0:"},
    RefusedCase{"HostNameIsNoAddress", "metrics.invalid", false, u8"指标地址无效：metrics.invalid:"},
    RefusedCase{"V6IsNoAddressForThisServer", "::1", false, u8"指标地址无效：[::1]:"}),
    RowName<RefusedCase>);
// clang-format on

}  // namespace
