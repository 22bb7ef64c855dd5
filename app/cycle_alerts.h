// What the window tells the operator of the cycles: the history page, the last
// good cycle beside the title, and when cycles start failing, the header band,
// the taskbar entry, the window's title and a desktop notification.
#pragma once

#include <QString>

#include "cycle/cycle_watch.h"

namespace app {

class DesktopNotifier;
class MainWindow;

class CycleAlerts : public cycle::WatchView {
 public:
  // Both are borrowed and must outlive this object.
  CycleAlerts(MainWindow& window, DesktopNotifier& notifier);

  void ShowCycleHistory(const std::deque<cycle::CycleRecord>& cycles) override;
  void ShowLastGoodCycle(const cycle::LocalTime& started) override;
  void RaiseCycleAlert(cycle::Verdict verdict, const cycle::LocalTime& since) override;
  void ClearCycleAlert() override;
  void ShowJournalUnwritable(const std::string& folder) override;

  // What a verdict means to the operator, e.g. "后台已退出登录".
  static QString VerdictText(cycle::Verdict verdict);

 private:
  MainWindow& window_;
  DesktopNotifier& notifier_;
  QString title_;  // the window's own title, without an alert
};

// Now, as the journal and the history want it.
cycle::ClockReading ReadClock();

}  // namespace app
