// The history page: the latest cycles, newest first, each with its verdict,
// and the steps of the cycle chosen with what each met, a step's picture of
// the page as a thumbnail that opens it whole. A sink of the cycles: it keeps
// the latest kCyclesKept as they end.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include <QString>
#include <QWidget>

#include "cycle/cycle_record.h"
#include "cycle/cycle_sink.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

class HistoryPage final : public QWidget, public cycle::CycleSink {
  Q_OBJECT

 public:
  static constexpr std::size_t kCyclesKept = 200;

  // `open_logs` runs when 打开日志文件夹 is pressed, `back` when 返回 is;
  // the steps' pictures are found in `logs_folder`.
  HistoryPage(std::function<void()> open_logs, std::function<void()> back,
              QString logs_folder = {});

  // A thumbnail's width; its height keeps the picture's proportions.
  static constexpr int kThumbnailWidth = 240;
  // How long after the steps are shown a picture not found is looked for again.
  static constexpr int kPictureWaitMs = 3000;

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
  // Under `step_item`: the thumbnail of the picture `shot` names, or a word
  // that it is no longer there.
  void AddPicture(QTreeWidgetItem* step_item, const std::string& shot);
  // True when the picture at `path` was there to show.
  bool ShowPicture(QTreeWidgetItem* row, const QString& name, const QString& path);
  void ShowPictureWhole(const QString& path, const QString& shot);

  QTreeWidget* cycle_list_ = nullptr;
  QTreeWidget* step_list_ = nullptr;
  QLabel* summary_ = nullptr;
  std::deque<cycle::CycleRecord> cycles_;  // oldest first; listed newest first
  QString chosen_key_;                     // of the cycle the operator chose; empty: the newest
  QString logs_folder_;
  int steps_shown_ = 0;  // how often the step list was filled, so a late look finds its rows
};

}  // namespace app
