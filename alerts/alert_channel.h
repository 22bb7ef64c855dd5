// What an alert command and an alert webhook share: the events handed to them,
// delivered one at a time in the order they came, what became of each told
// through the recorder, and the trouble while the latest one failed.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "alerts/alert_event.h"
#include "cycle/cycle_sink.h"

namespace alerts {

// What a delivery that ran out of time reports: "timed out after 30 s".
std::string TimedOutAfter(int bound_ms);

class AlertChannel : public QObject, public cycle::AlertEndSink {
 public:
  using Details = std::vector<std::pair<std::string, std::string>>;

  // Events waiting behind the one under way. When more come, older ones give
  // way (reported as skipped), never the newest word on the alert's state.
  static constexpr std::size_t kMaxWaiting = 8;

  // Queues a test event as any other, carrying `latest_verdict` (the page's
  // test channels hear no cycles); false, and nothing sent, while the channel
  // is not set. What became of it is reported with cycle 0.
  bool SendTest(const QString& latest_verdict);
  // What its deliveries name it: "command", "webhook".
  const std::string& Name() const { return channel_; }
  virtual bool Configured() const = 0;
  // Puts the channel's setting from site.ini to work; an event already waiting
  // goes out under it.
  virtual void Configure(const std::string& setting) = 0;
  // The latest verdict of a cycle that got to its end; empty before any.
  const QString& LatestVerdict() const { return latest_verdict_; }

  // An alert still on whose raising the journal does not say this channel took
  // (it failed, or the channel is new) is sent now; one it took is not sent
  // again.
  void Restored(const cycle::JournalHistory& history) override;
  void CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) override;
  std::string Trouble() const override { return trouble_; }

 protected:
  // What became of each event goes to `report` (borrowed; none: nowhere).
  AlertChannel(std::string channel, AlertSite site, cycle::DeliveryReport* report);

  const AlertSite& Site() const { return site_; }
  // Starts delivering `event`. Finish follows exactly once, from the event
  // loop, never from inside this call.
  virtual void Begin(const AlertEvent& event) = 0;
  // What became of the event under way; `trouble` is the operator's message
  // (UTF-8) when it failed.
  void Finish(bool ok, Details details, std::string trouble = {});
  // Runs `what` from the event loop, never inside the present call; dropped if
  // the channel has gone by then. Safe from any thread.
  void Later(std::function<void()> what);

 private:
  void Enqueue(AlertEvent event);
  void MakeRoom(const AlertEvent& coming);
  AlertEvent TakeOut(std::size_t position);
  void Skipped(AlertEvent event, Details details);
  void StartNext();
  void Report(const AlertEvent& event, bool ok, Details details, bool skipped = false);

  std::string channel_;
  AlertSite site_;
  cycle::DeliveryReport* report_ = nullptr;
  std::deque<AlertEvent> waiting_;
  std::optional<AlertEvent> current_;
  QString latest_verdict_;
  std::string trouble_;
};

}  // namespace alerts
