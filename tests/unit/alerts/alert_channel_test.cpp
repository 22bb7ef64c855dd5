// The queue every alert channel keeps: while one event is under way, more
// events than it holds come in (a flapping site, a channel that hangs). The
// channel must still end on the alert's current state, and the journal must
// say what it skipped.
#include "alerts/alert_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/journal_sink.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/alerts/alert_channel_support.h"

namespace {

using namespace alert_support;
using test_support::operator<<;
using namespace Qt::Literals::StringLiterals;

// A channel whose deliveries end only when the test says so.
class HeldChannel final : public alerts::AlertChannel {
 public:
  explicit HeldChannel(cycle::DeliveryReport* report)
      : AlertChannel("command", {u"测试站点"_s, u"shop"_s, u"/srv/sites/shop"_s}, report) {}
  bool Configured() const override { return true; }
  void Configure(const std::string&) override {}
  // Ends the delivery under way.
  void Release() { Finish(true, {}); }
  std::vector<std::string> begun;  // "raised 3", "test 0"

 protected:
  void Begin(const alerts::AlertEvent& event) override {
    begun.push_back(std::string(alerts::AlertEventToken(event.kind)) + " " +
                    std::to_string(event.cycle));
  }
};

// Hands each outcome to the real journal, as the recorder does.
struct JournalReport final : cycle::DeliveryReport {
  explicit JournalReport(const std::string& folder) : journal(folder) {}
  void Report(const cycle::Delivery& delivery) override {
    got.push_back(delivery);
    journal.DeliveryMet(delivery);
  }
  journal::JournalSink journal;
  std::vector<cycle::Delivery> got;
};

struct QueueCase {
  std::string name;
  // Handed on while the first is under way: 'R' raised, 'C' cleared (by
  // cycles 1, 2, ... in turn) or 'T' a test.
  std::string events;
  std::vector<std::string> begun;    // in the order they went
  std::vector<std::string> skipped;  // in the order the journal says so
};

class AlertChannelQueue : public test_support::TempFolderTest,
                          public ::testing::WithParamInterface<QueueCase> {
 protected:
  void SetUp() override {
    EnsureApplication();
    TempFolderTest::SetUp();
  }
};

TEST_P(AlertChannelQueue, EndsOnTheCurrentStateAndTheJournalSaysWhatWasSkipped) {
  const QueueCase& row = GetParam();
  JournalReport report(dir_);
  HeldChannel channel(&report);
  int64_t cycle = 0;
  for (const char event : row.events) {
    if (event == 'T') {
      channel.SendTest(channel.LatestVerdict());
      continue;
    }
    const auto ended =
        Ended(++cycle, event == 'R' ? cycle::Verdict::kLoadFailed : cycle::Verdict::kOk,
              event == 'R' ? cycle::Alert::kRaise : cycle::Alert::kCleared);
    channel.CycleEnded(ended.record, ended.end);
    if (cycle == 1) {
      ASSERT_TRUE(test_support::WaitFor([&] { return !channel.begun.empty(); }, 1000));
    }
  }
  // Each delivery ends once it has begun, until none is left.
  for (int i = 0; i < 40; ++i) {
    test_support::Pause(5);
    if (channel.begun.size() > static_cast<std::size_t>(i)) channel.Release();
  }
  EXPECT_EQ(channel.begun, row.begun);

  std::vector<std::string> skipped;
  for (const cycle::Delivery& delivery : report.got) {
    if (!delivery.skipped) continue;
    EXPECT_FALSE(delivery.ok);
    skipped.push_back(delivery.event + " " + std::to_string(delivery.cycle));
  }
  EXPECT_EQ(skipped, row.skipped);
  EXPECT_EQ(report.got.size(), row.begun.size() + row.skipped.size()) << "an event lost in silence";
  EXPECT_EQ(channel.Trouble(), "") << "a skip is no failure of the channel";

  // One journal line for each skipped event.
  std::string journal;
  for (const std::string& name : test_support::NamesIn(dir_)) {
    journal += test_support::ReadBytes(dir_ + "/" + name);
  }
  for (const cycle::Delivery& delivery : report.got) {
    if (!delivery.skipped) continue;
    const std::string line = "\tcycle=" + std::to_string(delivery.cycle) +
                             "\tdeliver command\tskipped\tevent=" + delivery.event + "\treason=";
    EXPECT_NE(journal.find(line), std::string::npos) << line << "\n" << journal;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AlertChannelQueue, ::testing::Values(
  QueueCase{"within_the_bound_everything_goes_in_order", "RCRCRCRCR",
            {"raised 1", "cleared 2", "raised 3", "cleared 4", "raised 5", "cleared 6", "raised 7", "cleared 8", "raised 9"}, {}},
  QueueCase{"flapping_beyond_the_bound_drops_raise_and_clear_pairs_never_the_last_word", "RCRCRCRCRCRC",
            {"raised 1", "cleared 6", "raised 7", "cleared 8", "raised 9", "cleared 10", "raised 11", "cleared 12"},
            {"cleared 2", "raised 3", "cleared 4", "raised 5"}},
  QueueCase{"a_test_between_a_raise_and_a_clear_does_not_keep_them", "RCRTCRCRCR",
            {"raised 1", "test 0", "cleared 4", "raised 5", "cleared 6", "raised 7", "cleared 8", "raised 9"},
            {"cleared 2", "raised 3"}},
  QueueCase{"a_test_on_a_full_queue_never_pushes_out_the_newest_state", "RCRCRCRCRT",
            {"raised 1", "cleared 4", "raised 5", "cleared 6", "raised 7", "cleared 8", "raised 9", "test 0"},
            {"cleared 2", "raised 3"}},
  QueueCase{"the_pair_holding_the_newest_word_stays_and_the_oldest_test_gives_way", "RTTTTTTCRT",
            {"raised 1", "test 0", "test 0", "test 0", "test 0", "test 0", "cleared 2", "raised 3", "test 0"},
            {"test 0"}},
  QueueCase{"tests_give_way_to_a_clear_that_comes_after_them", "RTTTTTTTTC",
            {"raised 1", "test 0", "test 0", "test 0", "test 0", "test 0", "test 0", "test 0", "cleared 2"},
            {"test 0"}}
), test_support::RowName<QueueCase>);
// clang-format on

}  // namespace
