#include "app/alert_channel.h"

#include <algorithm>

#include <QMetaObject>

#include "app/clock.h"
#include "cycle/journal_line.h"
#include "cycle/verdict.h"

namespace app {

AlertChannel::AlertChannel(std::string channel, AlertSite site)
    : channel_(std::move(channel)), site_(std::move(site)) {}

bool AlertChannel::SendTest() {
  if (!Configured()) return false;
  Enqueue(TestAlertEvent(site_, latest_verdict_, ReadClock().local));
  return true;
}

void AlertChannel::Restored(const cycle::JournalHistory& history) {
  if (!history.cycles.empty()) {
    latest_verdict_ = QString::fromLatin1(
        cycle::VerdictToken(history.alert.last.value_or(*history.cycles.back().verdict)));
  }
  const auto& taken = history.raised_delivered_to;
  if (!Configured() || !history.alert_active() ||
      std::find(taken.begin(), taken.end(), channel_) != taken.end()) {
    return;
  }
  cycle::CycleRecord raising;
  raising.number = history.raised_cycle;
  raising.started = history.raised_at;
  raising.verdict = history.raised_by;
  cycle::CycleEnd end;
  end.alert = cycle::Alert::kRaise;
  if (std::optional<AlertEvent> event = AlertEventOf(site_, raising, end)) Enqueue(*event);
}

void AlertChannel::CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) {
  if (cycle.verdict && !cycle::EndedEarly(*cycle.verdict)) {
    latest_verdict_ = QString::fromLatin1(cycle::VerdictToken(*cycle.verdict));
  }
  if (!Configured()) return;
  if (std::optional<AlertEvent> event = AlertEventOf(site_, cycle, end)) Enqueue(*event);
}

void AlertChannel::Enqueue(AlertEvent event) {
  // Reports and starts come from the loop, never from inside the recorder's
  // telling of a cycle's end.
  if (waiting_.size() >= kMaxWaiting) {
    QMetaObject::invokeMethod(
        this,
        [this, event] {
          Report(
              event, false,
              {{"error", "dropped: " + std::to_string(kMaxWaiting) + " events already waiting"}});
        },
        Qt::QueuedConnection);
    return;
  }
  waiting_.push_back(std::move(event));
  if (!current_ && waiting_.size() == 1) {
    QMetaObject::invokeMethod(
        this, [this] { StartNext(); }, Qt::QueuedConnection);
  }
}

void AlertChannel::StartNext() {
  if (current_ || waiting_.empty()) return;
  current_ = std::move(waiting_.front());
  waiting_.pop_front();
  Begin(*current_);
}

void AlertChannel::Finish(bool ok, Details details, std::string trouble) {
  if (!current_) return;
  const AlertEvent event = std::move(*current_);
  current_.reset();
  trouble_ = ok ? std::string() : std::move(trouble);
  Report(event, ok, std::move(details));
  StartNext();
}

void AlertChannel::Report(const AlertEvent& event, bool ok, Details details) {
  if (!report_) return;
  cycle::Delivery delivery;
  delivery.channel = channel_;
  delivery.event = AlertEventToken(event.kind);
  delivery.cycle = event.cycle;
  delivery.ok = ok;
  delivery.details = std::move(details);
  delivery.at = ReadClock();
  report_->Report(delivery);
}

}  // namespace app
