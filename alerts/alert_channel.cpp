#include "alerts/alert_channel.h"

#include <algorithm>

#include <QMetaObject>

#include "cycle/verdict.h"
#include "platform/local_time.h"

namespace alerts {

std::string TimedOutAfter(int bound_ms) {
  return "timed out after " + QString::number(bound_ms / 1000.0).toStdString() + " s";
}

AlertChannel::AlertChannel(std::string channel, AlertSite site, cycle::DeliveryReport* report)
    : channel_(std::move(channel)), site_(std::move(site)), report_(report) {}

bool AlertChannel::SendTest(const QString& latest_verdict) {
  if (!Configured()) return false;
  Enqueue(TestAlertEvent(site_, latest_verdict, platform::ReadClock().local));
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
  const cycle::CycleEnd end{history.raised_by, {}, cycle::Alert::kRaise, 0};
  if (std::optional<AlertEvent> event = AlertEventOf(site_, raising, end)) Enqueue(*event);
}

void AlertChannel::CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) {
  if (!cycle::EndedEarly(end.verdict)) {
    latest_verdict_ = QString::fromLatin1(cycle::VerdictToken(end.verdict));
  }
  if (!Configured()) return;
  if (std::optional<AlertEvent> event = AlertEventOf(site_, cycle, end)) Enqueue(*event);
}

void AlertChannel::Enqueue(AlertEvent event) {
  if (waiting_.size() >= kMaxWaiting) MakeRoom(event);
  waiting_.push_back(std::move(event));
  // Starts come from the loop, never from inside the recorder's telling of a
  // cycle's end.
  if (!current_ && waiting_.size() == 1) {
    Later([this] { StartNext(); });
  }
}

void AlertChannel::MakeRoom(const AlertEvent& coming) {
  const auto alert = [](const AlertEvent& event) { return event.kind != AlertEventKind::kTest; };
  std::vector<std::size_t> alerts;  // positions of the raises and clears waiting
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    if (alert(waiting_[i])) alerts.push_back(i);
  }
  // A raise and a clear next to each other (tests between them change no
  // state) leave the state as it was, as long as a later one says what it
  // is now.
  for (std::size_t k = 0; k + 1 < alerts.size(); ++k) {
    const AlertEvent& first = waiting_[alerts[k]];
    const AlertEvent& second = waiting_[alerts[k + 1]];
    if (first.kind == second.kind || !(alert(coming) || k + 2 < alerts.size())) continue;
    const auto names = [](const AlertEvent& event) {
      return std::string(AlertEventToken(event.kind)) + " of cycle " + std::to_string(event.cycle);
    };
    const std::string first_name = names(first);
    const std::string second_name = names(second);
    AlertEvent later = TakeOut(alerts[k + 1]);
    Skipped(TakeOut(alerts[k]), {{"reason", "queue full"}, {"cancels", second_name}});
    Skipped(std::move(later), {{"reason", "queue full"}, {"cancels", first_name}});
    return;
  }
  // Else the oldest test, else the oldest event, which is not the newest word
  // on the state: more than one is waiting, and no two of them cancel.
  const auto test = std::find_if(waiting_.begin(), waiting_.end(),
                                 [&](const AlertEvent& event) { return !alert(event); });
  Skipped(TakeOut(test != waiting_.end() ? static_cast<std::size_t>(test - waiting_.begin()) : 0),
          {{"reason", "queue full, newer events waiting"}});
}

AlertEvent AlertChannel::TakeOut(std::size_t position) {
  AlertEvent event = std::move(waiting_[position]);
  waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(position));
  return event;
}

void AlertChannel::Skipped(AlertEvent event, Details details) {
  // Reported from the loop, as every outcome is.
  Later([this, event = std::move(event), details = std::move(details)] {
    Report(event, false, details, true);
  });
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

void AlertChannel::Later(std::function<void()> what) {
  QMetaObject::invokeMethod(this, std::move(what), Qt::QueuedConnection);
}

void AlertChannel::Report(const AlertEvent& event, bool ok, Details details, bool skipped) {
  if (!report_) return;
  report_->Report({channel_, AlertEventToken(event.kind), event.cycle, ok, skipped,
                   std::move(details), platform::ReadClock()});
}

}  // namespace alerts
