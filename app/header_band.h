// The header band's own controls: the history clock button, when the last
// good cycle started, the alert line (with the window's title and its taskbar
// entry), and a line for whatever keeps a sink of the cycles from its part.
// The name and version beneath them are painted with the window's background.
// A sink of the cycles.
#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QString>

#include "cycle/cycle_record.h"
#include "cycle/cycle_sink.h"

class QLabel;
class QWidget;

namespace app {

class HeaderBand final : public cycle::CycleSink {
 public:
  // Builds the band's controls on `window`, whose title it keeps as the one to
  // restore; `toggle_history` runs when the clock button is pressed,
  // `toggle_alert_settings` when the bell is.
  HeaderBand(QWidget* window, std::function<void()> toggle_history,
             std::function<void()> toggle_alert_settings);

  // When the last ok cycle started, or that none has yet.
  void ShowLastGoodCycle(const std::optional<cycle::LocalTime>& started);
  // In red, and the taskbar entry asks for attention; an empty text takes the
  // alert away.
  void ShowCycleAlert(const QString& text);

  // The last good cycle and an alert still on, as the journal left them.
  void Restored(const cycle::JournalHistory& history) override;
  // The last good cycle, and the alert as it is raised and cleared.
  void CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) override;
  // The alert as a keep-alive raised or cleared it.
  void KeepAliveMet(const cycle::KeepAliveRecord& keepalive,
                    const cycle::CycleEnd& change) override;
  // One line for every sink in trouble, without stopping anything.
  void SinkTrouble(const cycle::CycleSink& sink, const std::string& trouble) override;
  // What was found wrong at start (site.ini's values, schedule.state), on the
  // same line as the sinks' troubles, for as long as the tool runs.
  void ShowStartupProblems(const std::string& problems);

 private:
  void ShowRaised(cycle::Verdict verdict, const cycle::LocalTime& since);
  void ShowAlertChange(const cycle::CycleEnd& change, const cycle::LocalTime& since);
  // `from` none: the start-up problems.
  void ShowTrouble(const cycle::CycleSink* from, const std::string& trouble);

  QWidget* window_;
  QString title_;  // the window's own title, without an alert
  QLabel* last_good_label_ = nullptr;
  QLabel* alert_label_ = nullptr;
  QLabel* trouble_label_ = nullptr;
  std::map<const cycle::CycleSink*, QString> troubles_;  // the start-up problems under none
};

}  // namespace app
