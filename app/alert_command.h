// The site's alert command: run directly (no shell) on each alert raised and
// cleared, and on a test, with the event in its environment, bounded in time;
// its exit status and the first line of its output are reported.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QTimer>

#include "app/alert_channel.h"

class QProcess;

namespace app {

class AlertCommand final : public AlertChannel {
 public:
  // Real time, never scaled: it guards a process of the operator's.
  static constexpr int kBoundMs = 30000;
  // The first line of the output is kept up to this many bytes.
  static constexpr int kOutputBytes = 200;

  // `command_line` as site.ini holds it (see cycle::SplitCommand); empty: none.
  AlertCommand(AlertSite site, const std::string& command_line, int bound_ms = kBoundMs);
  ~AlertCommand() override;

  void SetCommand(const std::string& command_line);
  bool Configured() const override { return !command_.empty(); }

 protected:
  void Begin(const AlertEvent& event) override;

 private:
  void TakeOutput();
  void Ended(int exit_code, bool crashed);
  void FailedToStart();
  void TimedOut();

  std::vector<std::string> command_;
  int bound_ms_;
  std::unique_ptr<QProcess> process_;
  QTimer bound_;
  QByteArray first_line_;
  bool line_complete_ = false;
  bool timed_out_ = false;
  std::string program_;  // of the run under way
  int runs_ = 0;
};

}  // namespace app
