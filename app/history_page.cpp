#include "app/history_page.h"

#include <algorithm>
#include <utility>

#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "alerts/cycle_words.h"
#include "app/controls.h"
#include "app/picture_button.h"
#include "app/shown_time.h"
#include "app/skin.h"
#include "cycle/verdict.h"
#include "journal/journal_line.h"

using namespace Qt::Literals::StringLiterals;

namespace app {

using alerts::OutcomeWord;
using alerts::VerdictWord;
namespace {

constexpr int kKeyRole = Qt::UserRole;

// Numbers start again at 1 with each run of the tool, and the journal brings
// earlier runs back: a cycle is its number and its start.
QString KeyOf(const cycle::CycleRecord& record) {
  return u"%1/%2"_s.arg(record.started.epoch_seconds).arg(record.number);
}
constexpr int kMarkSize = 12;

Mark MarkOf(cycle::Standing standing) {
  switch (standing) {
    case cycle::Standing::kGood: return Mark::kGood;
    case cycle::Standing::kAttention: return Mark::kAttention;
    case cycle::Standing::kFailure: break;
  }
  return Mark::kFailure;
}

Mark MarkOf(const std::optional<cycle::Verdict>& verdict) {
  // Cut short or stopped: neither good nor bad news of the back end.
  if (!verdict || cycle::EndedEarly(*verdict)) return Mark::kPending;
  return MarkOf(cycle::StandingOf(*verdict));
}

Mark MarkOf(const cycle::StepRecord& step) { return MarkOf(cycle::StandingOf(step)); }

QIcon MarkIcon(Mark mark) { return QIcon(MarkPixmap(mark, kMarkSize)); }

QTreeWidget* AddList(QWidget* parent, const QString& name, QRect geometry,
                     const QStringList& headers) {
  auto* list = Place(new QTreeWidget(parent), name, geometry);
  list->setHeaderLabels(headers);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setIconSize({kMarkSize, kMarkSize});
  list->header()->setSectionsMovable(false);
  list->header()->setStretchLastSection(true);
  return list;
}

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// A text from the page as one stretch of its line: what would break the line
// or reorder it shows as \uNNNN, and the whole keeps its own direction without
// turning its neighbours'.
QString PageText(const std::string& utf8) {
  QString shown(QChar(0x2068));  // first strong isolate
  for (const char32_t code_point : Text(utf8).toUcs4()) {
    if (journal::MovesText(code_point)) {
      shown += u"\\u"_s + QString::number(code_point, 16).toUpper().rightJustified(4, u'0');
    } else {
      shown += QString::fromUcs4(&code_point, 1);
    }
  }
  return shown + QChar(0x2069);  // pop directional isolate
}

// The lines under a step: only what it met, so a plain load stays short.
QStringList StepDetails(const cycle::StepRecord& step) {
  QStringList lines;
  if (step.outcome == cycle::Outcome::kHttpError && step.http_status != 0) {
    lines << u"HTTP 状态：%1"_s.arg(step.http_status);
  }
  if (!step.address_shown.empty()) lines << u"地址："_s + PageText(step.address_shown);
  if (!step.address_asked.empty() && step.address_asked != step.address_shown) {
    lines << u"请求："_s + PageText(step.address_asked);
  }
  if (!step.title.empty()) lines << u"标题："_s + PageText(step.title);
  if (step.element) {
    QString element = u"元素：<%1>"_s.arg(PageText(step.element->tag));
    if (!step.element->type.empty()) element += u" type=%1"_s.arg(PageText(step.element->type));
    element += u" “%1”"_s.arg(PageText(step.element->caption_or_address));
    if (step.element->position > 0) element += u"，第 %1 个"_s.arg(step.element->position);
    lines << element;
  }
  if (step.set_off) {
    if (step.set_off->empty()) lines << u"发出的请求：无"_s;
    for (const cycle::PressRequest& request : *step.set_off) {
      const QString answer = !request.network_error.empty() ? Text(request.network_error)
                             : request.http_status >= 400   ? u"HTTP %1"_s.arg(request.http_status)
                             : request.kind == cycle::PressRequest::Kind::kBackground ? u"已发出"_s
                                                                                      : u"已应答"_s;
      const QString kind = request.kind == cycle::PressRequest::Kind::kForm         ? u"表单"_s
                           : request.kind == cycle::PressRequest::Kind::kNavigation ? u"跳转"_s
                                                                                    : u"后台"_s;
      lines << u"发出的请求：%1 %2 → %3 %4"_s.arg(kind, Text(request.method), answer,
                                                  PageText(request.address));
    }
  }
  for (const std::string& text : step.dialog_texts) lines << u"对话框："_s + PageText(text);
  for (const std::string& why : step.renderers_ended) {
    lines << u"程序结束了无响应的网页进程："_s + PageText(why);
  }
  return lines;
}

// The result column's text: "进行中" while the cycle runs, else the verdict and
// what a cycle cut short or stopped met on its way, each named by `say` (the
// word; the journal's token in the tooltip).
template <typename Say>
QString ResultText(const cycle::CycleRecord& record, Say say) {
  if (!record.verdict) return u"进行中"_s;
  QString text = say(*record.verdict);
  if (const std::optional<cycle::Verdict> met = cycle::MetBeside(*record.verdict, record.met)) {
    text += u" · "_s + say(*met);
  }
  return text;
}

// Past the pictures' bounds, or removed by hand: the step is told all the same.
QString PictureGone(const QString& shot) { return u"截图未找到：%1"_s.arg(shot); }

QString TokenOf(cycle::Verdict verdict) {
  return QString::fromLatin1(cycle::VerdictToken(verdict));
}

}  // namespace

HistoryPage::HistoryPage(std::function<void()> open_logs, std::function<void()> back,
                         QString logs_folder)
    : logs_folder_(std::move(logs_folder)) {
  setObjectName(u"历史记录"_s);
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(
      u"QTreeWidget { background: white; border: 1px solid #9cc6ee; border-radius: 4px;"
      u"  color: #1d3550; outline: 0; }"
      u"QTreeWidget::item { padding: 2px 0; }"
      u"QTreeWidget::item:selected { background: #2f7dd1; color: white; }"
      u"QHeaderView::section { background: #e3f0fc; color: #1b4f8f; font-weight: bold;"
      u"  border: 0; border-bottom: 1px solid #9cc6ee; padding: 4px 6px; }"_s);

  cycle_list_ =
      AddList(this, u"周期列表"_s, {10, 16, 320, 408}, {u"开始时间"_s, u"轮次"_s, u"结果"_s});
  cycle_list_->setColumnWidth(0, 146);
  cycle_list_->setColumnWidth(1, 48);
  step_list_ = AddList(this, u"步骤列表"_s, {338, 16, 384, 408}, {u"步骤"_s, u"结果"_s});
  step_list_->setColumnWidth(0, 190);
  step_list_->setRootIsDecorated(true);
  step_list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Addresses run long: the middle gives way, the whole line is its tooltip.
  step_list_->setTextElideMode(Qt::ElideMiddle);
  step_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  connect(AddCaptionButton(this, u"打开日志文件夹"_s, {10, 436, 130, 37}),
          &QAbstractButton::clicked, this, [open_logs = std::move(open_logs)] {
            if (open_logs) open_logs();
          });
  connect(AddCaptionButton(this, u"返回"_s, {150, 436, 89, 37}), &QAbstractButton::clicked, this,
          [back = std::move(back)] {
            if (back) back();
          });
  summary_ = AddLabel(this, u"历史摘要标签"_s, {252, 446, 470, 16}, u"尚无采集记录"_s);
  summary_->setStyleSheet(u"color: #1b4f8f;"_s);

  // Only the operator changes the current item while the list is not being
  // filled: choosing the newest goes back to following the newest.
  connect(cycle_list_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
            const QString key =
                current != nullptr ? current->data(0, kKeyRole).toString() : QString();
            chosen_key_ = current == cycle_list_->topLevelItem(0) ? QString() : key;
            ShowSteps(key);
          });
}

void HistoryPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Opened again, the page starts from the newest cycle; a window brought
  // back from the taskbar keeps what was chosen.
  if (event->spontaneous() || chosen_key_.isEmpty()) return;
  chosen_key_.clear();
  ShowCycles(std::move(cycles_));
}

void HistoryPage::Restored(const cycle::JournalHistory& history) {
  ShowCycles({history.cycles.begin(), history.cycles.end()});
}

void HistoryPage::CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd&) {
  std::deque<cycle::CycleRecord> cycles = std::move(cycles_);
  cycles.push_back(cycle);
  ShowCycles(std::move(cycles));
}

void HistoryPage::ShowCycles(std::deque<cycle::CycleRecord> cycles) {
  cycles_ = std::move(cycles);
  while (cycles_.size() > kCyclesKept) cycles_.pop_front();
  QTreeWidgetItem* keep = nullptr;
  {
    const QSignalBlocker quiet(cycle_list_);
    cycle_list_->clear();
    for (auto newest = cycles_.rbegin(); newest != cycles_.rend(); ++newest) {
      const cycle::CycleRecord& record = *newest;
      auto* item = new QTreeWidgetItem(
          cycle_list_, {ShownTime(record.started.local), QString::number(record.number),
                        ResultText(record, VerdictWord)});
      item->setToolTip(2, ResultText(record, TokenOf));
      item->setData(0, kKeyRole, KeyOf(record));
      item->setIcon(2, MarkIcon(MarkOf(record.verdict)));
      item->setForeground(2, MarkColour(MarkOf(record.verdict)).darker(110));
      if (!chosen_key_.isEmpty() && KeyOf(record) == chosen_key_) keep = item;
    }
    // The cycle chosen is gone: the newest again, and those after it.
    if (keep == nullptr) {
      chosen_key_.clear();
      keep = cycle_list_->topLevelItem(0);
    }
    cycle_list_->setCurrentItem(keep);
  }
  ShowSteps(keep != nullptr ? keep->data(0, kKeyRole).toString() : QString());
  summary_->setText(cycles_.empty()
                        ? u"尚无采集记录"_s
                        : u"最近 %1 轮，最新在上；选中一轮查看每一步。"_s.arg(cycles_.size()));
}

void HistoryPage::ShowSteps(const QString& key) {
  ++steps_shown_;
  step_list_->clear();
  const auto record = std::find_if(cycles_.begin(), cycles_.end(),
                                   [&](const cycle::CycleRecord& r) { return KeyOf(r) == key; });
  if (record == cycles_.end()) return;
  for (const cycle::StepRecord& step : record->steps) {
    auto* item =
        new QTreeWidgetItem(step_list_, {Text(cycle::StepName(step)), OutcomeWord(step.outcome)});
    item->setToolTip(1, QString::fromLatin1(cycle::OutcomeToken(step.outcome)));
    item->setIcon(1, MarkIcon(MarkOf(step)));
    for (const QString& line : StepDetails(step)) {
      auto* detail = new QTreeWidgetItem(item, {line});
      detail->setFirstColumnSpanned(true);
      detail->setToolTip(0, line);
      detail->setForeground(0, QColor(0x4a, 0x62, 0x7e));
    }
    if (!step.shot.empty()) AddPicture(item, step.shot);
    item->setExpanded(true);
  }
}

void HistoryPage::AddPicture(QTreeWidgetItem* step_item, const std::string& shot) {
  const QString name = Text(shot);
  const QString path = QDir(logs_folder_).filePath(name);
  auto* row = new QTreeWidgetItem(step_item);
  row->setFirstColumnSpanned(true);
  if (ShowPicture(row, name, path)) return;
  // Written by a thread of the box's own, the picture of a step just met may
  // still be on its way: looked for once more while the same steps are shown.
  QTimer::singleShot(kPictureWaitMs, this, [this, row, name, path, shown = steps_shown_] {
    if (shown == steps_shown_) ShowPicture(row, name, path);
  });
}

bool HistoryPage::ShowPicture(QTreeWidgetItem* row, const QString& name, const QString& path) {
  QImageReader reader(path);
  const QSize size = reader.size();
  if (size.isEmpty()) {
    row->setText(0, PictureGone(name));
    row->setToolTip(0, path);
    row->setForeground(0, QColor(0x4a, 0x62, 0x7e));
    return false;
  }
  const QSize thumbnail_size = size.scaled(kThumbnailWidth, size.height(), Qt::KeepAspectRatio);
  reader.setScaledSize(thumbnail_size);
  auto* thumbnail = new QToolButton;
  thumbnail->setObjectName(u"截图缩略图"_s);
  thumbnail->setIcon(QPixmap::fromImage(reader.read()));
  thumbnail->setIconSize(thumbnail_size);
  thumbnail->setFixedSize(thumbnail_size + QSize(2, 2));  // the frame's width on each side
  // Framed: a page's white would otherwise melt into the list's.
  thumbnail->setStyleSheet(
      u"QToolButton { border: 1px solid #9cc6ee; padding: 0; }"
      u"QToolButton:hover { border-color: #2f7dd1; }"_s);
  thumbnail->setCursor(Qt::PointingHandCursor);
  thumbnail->setToolTip(u"点击查看截图原图：%1"_s.arg(name));
  connect(thumbnail, &QToolButton::clicked, this,
          [this, path, name] { ShowPictureWhole(path, name); });
  row->setText(0, {});
  row->setToolTip(0, {});
  row->setSizeHint(0, thumbnail->sizeHint());
  step_list_->setItemWidget(row, 0, thumbnail);
  return true;
}

void HistoryPage::ShowPictureWhole(const QString& path, const QString& shot) {
  // Not modal: the cycle and the window go on while it is open.
  auto* dialog = new QDialog(this);
  dialog->setObjectName(u"截图窗口"_s);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(u"页面截图 %1"_s.arg(shot));
  auto* picture = new QLabel(dialog);
  picture->setObjectName(u"截图原图"_s);
  const QPixmap whole(path);
  if (whole.isNull()) {
    picture->setText(PictureGone(shot));
  } else {
    picture->setPixmap(whole);
  }
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(picture);
  dialog->show();
}

}  // namespace app
