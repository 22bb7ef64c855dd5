// The history page: the latest cycles, newest first, each with its verdict,
// and the steps of the cycle chosen with what each met.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "cycle/cycle_record.h"

class QLabel;
class QTreeWidget;

namespace app {

// "2026-12-13 04:05:06", or without the seconds "2026-12-13 04:05".
QString ShownTime(const cycle::LocalTime& time, bool with_seconds = true);

// What the cycle list shows in its result column: the verdict's token, "进行中"
// while the cycle runs, and a stopped cycle says so.
QString VerdictText(const cycle::CycleRecord& record);

class HistoryPage : public QWidget {
  Q_OBJECT

 public:
  // `open_logs` runs when 打开日志文件夹 is pressed, `back` when 返回 is.
  HistoryPage(std::function<void()> open_logs, std::function<void()> back);

  // `cycles` oldest first, as kept. The chosen cycle stays chosen while it is
  // still among them; otherwise the newest is.
  void ShowCycles(const std::deque<cycle::CycleRecord>& cycles);

 private:
  void ShowSteps(int64_t number);

  QTreeWidget* cycle_list_ = nullptr;
  QTreeWidget* step_list_ = nullptr;
  QLabel* summary_ = nullptr;
  std::vector<cycle::CycleRecord> shown_;  // newest first, as listed
};

}  // namespace app
