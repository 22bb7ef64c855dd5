// The history page: the latest cycles, newest first, each with its verdict,
// and the steps of the cycle chosen with what each met. A sink of the cycles:
// it keeps the latest kCyclesKept as they end.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include <QString>
#include <QWidget>

#include "cycle/cycle_record.h"
#include "cycle/cycle_sink.h"

class QLabel;
class QTreeWidget;

namespace app {

class HistoryPage final : public QWidget, public cycle::CycleSink {
  Q_OBJECT

 public:
  static constexpr std::size_t kCyclesKept = 200;

  // `open_logs` runs when 打开日志文件夹 is pressed, `back` when 返回 is.
  HistoryPage(std::function<void()> open_logs, std::function<void()> back);

  // Lists `cycles`, oldest first, in place of those kept (the latest
  // kCyclesKept of them). A cycle the
  // operator chose stays chosen while it is still among them; otherwise the
  // newest is, and each newer one as it comes.
  void ShowCycles(std::deque<cycle::CycleRecord> cycles);

  // The latest cycles of earlier runs, from the journal.
  void Restored(const cycle::JournalHistory& history) override;
  void CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowSteps(const QString& key);

  QTreeWidget* cycle_list_ = nullptr;
  QTreeWidget* step_list_ = nullptr;
  QLabel* summary_ = nullptr;
  std::deque<cycle::CycleRecord> cycles_;  // oldest first; listed newest first
  QString chosen_key_;                     // of the cycle the operator chose; empty: the newest
};

}  // namespace app
