// The site's alert command: run directly (no shell) on each alert raised and
// cleared, and on a test, with the event in its environment, bounded in time;
// its exit status and the first line of its output are reported.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alerts/alert_channel.h"

namespace alerts {

class AlertCommand final : public AlertChannel {
 public:
  // Real time, never scaled: it guards a process of the operator's. At the
  // bound everything the command started ends, what it left running included.
  static constexpr int kBoundMs = 30000;
  // After the bound, how long the ending of what it started may take before
  // its keeper is killed and the run given up.
  static constexpr int kEndingBoundMs = 2000;
  // The first line of the output is kept up to this many bytes.
  static constexpr int kOutputBytes = 200;

  // `command_line` as site.ini holds it (see site::SplitCommand); empty: none.
  // Outcomes go to `report` (borrowed).
  AlertCommand(AlertSite site, const std::string& command_line, cycle::DeliveryReport* report,
               int bound_ms = kBoundMs);
  // Ends every process of every run at once.
  ~AlertCommand() override;

  void Configure(const std::string& command_line) override;
  bool Configured() const override { return !command_.empty(); }

 protected:
  void Begin(const AlertEvent& event) override;

 private:
  struct Run;

  void TakeOutput(Run& run);
  void TakeStatus(Run& run);
  void Report(Run& run, bool ok, Details details);
  void Drop(Run* run);

  std::vector<std::string> command_;
  int bound_ms_;
  // The one whose outcome is awaited, and earlier ones whose leftovers wait
  // for their bound.
  std::vector<std::unique_ptr<Run>> runs_;
};

}  // namespace alerts
