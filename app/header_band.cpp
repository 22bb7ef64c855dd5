#include "app/header_band.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "alerts/cycle_words.h"
#include "app/controls.h"
#include "app/picture_button.h"
#include "app/shown_time.h"
#include "app/skin.h"

using namespace Qt::Literals::StringLiterals;

namespace app {

using alerts::VerdictWithToken;
using alerts::VerdictWord;
namespace {

// Band labels are narrow: what they show may be cut, the whole of it is the
// tooltip. An empty text hides the label.
void ShowInBand(QLabel* label, const QString& shown, const QString& whole) {
  label->setToolTip(whole);
  label->setText(shown);
  label->setVisible(!whole.isEmpty());
}

// The room for text inside a band label's padding.
int RoomIn(const QLabel* label) { return label->width() - 12; }

// A long text keeps its start and its end.
void ShowInBand(QLabel* label, const QString& text) {
  ShowInBand(label, label->fontMetrics().elidedText(text, Qt::ElideMiddle, RoomIn(label)), text);
}

// `kept` whole, and as much of `rest` as there is room for after it.
QString Fitted(const QLabel* label, const QString& kept, const QString& rest) {
  const QFontMetrics metrics = label->fontMetrics();
  const int room_left = RoomIn(label) - metrics.horizontalAdvance(kept);
  if (room_left < 0) return metrics.elidedText(kept, Qt::ElideRight, RoomIn(label));
  return kept + metrics.elidedText(rest, Qt::ElideRight, room_left);
}

}  // namespace

HeaderBand::HeaderBand(QWidget* window, std::function<void()> toggle_history,
                       std::function<void()> toggle_alert_settings)
    : window_(window), title_(window->windowTitle()) {
  QObject::connect(AddPictureButton(window, u"提醒按钮"_s, {614, 13, 32, 30},
                                    AlertSettingsButtonFaces({32, 30})),
                   &QAbstractButton::clicked, window, [toggle = std::move(toggle_alert_settings)] {
                     if (toggle) toggle();
                   });
  QObject::connect(
      AddPictureButton(window, u"历史按钮"_s, {646, 13, 32, 30}, HistoryButtonFaces({32, 30})),
      &QAbstractButton::clicked, window, [toggle_history = std::move(toggle_history)] {
        if (toggle_history) toggle_history();
      });
  // The band drags the window: its labels let the mouse through to it.
  last_good_label_ = AddLabel(window, u"最近成功标签"_s, {376, 9, 234, 16}, {});
  last_good_label_->setStyleSheet(u"color: #d6e8fb;"_s);
  alert_label_ = AddLabel(window, u"警示标签"_s, {376, 27, 234, 18}, {});
  alert_label_->setStyleSheet(
      u"background: #e03b3b; color: white; border-radius: 3px; padding: 0 6px;"_s);
  alert_label_->setFont(UiFont(12, true));
  trouble_label_ = AddLabel(window, u"日志提示标签"_s, {376, 47, 234, 16}, {});
  trouble_label_->setStyleSheet(
      u"background: #fffbe6; color: #8a5a00; border-radius: 3px; padding: 0 6px;"_s);
  for (QLabel* label : {last_good_label_, alert_label_, trouble_label_}) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // These two draw their own background: a translucent label would skip it.
  for (QLabel* label : {alert_label_, trouble_label_}) {
    label->setAttribute(Qt::WA_TranslucentBackground, false);
    label->setAttribute(Qt::WA_NoSystemBackground, false);
    label->setAttribute(Qt::WA_StyledBackground);
  }
  ShowLastGoodCycle(std::nullopt);
  alert_label_->hide();
  trouble_label_->hide();
}

void HeaderBand::ShowLastGoodCycle(const std::optional<cycle::LocalTime>& started) {
  last_good_label_->setText(u"最近成功："_s + (started ? ShownTime(*started, false) : u"尚无"_s));
}

void HeaderBand::ShowCycleAlert(const QString& text) {
  ShowInBand(alert_label_, text);
  if (!text.isEmpty()) QApplication::alert(window_);
}

void HeaderBand::ShowRaised(cycle::Verdict verdict, const cycle::LocalTime& since) {
  // The verdict is the news: the date gives way to it, never the other way.
  // The tooltip adds the year and the journal's token.
  ShowInBand(alert_label_,
             Fitted(alert_label_, u"采集异常："_s + VerdictWord(verdict),
                    u"，%1 起"_s.arg(QString::fromStdString(platform::DayClockText(since)))),
             u"采集异常：%1，自 %2 起"_s.arg(VerdictWithToken(verdict), ShownTime(since, false)));
  QApplication::alert(window_);
  // The title is what a taskbar and a window list show.
  window_->setWindowTitle(u"%1 - 采集异常"_s.arg(title_));
}

void HeaderBand::Restored(const cycle::JournalHistory& history) {
  if (history.last_good_started) ShowLastGoodCycle(history.last_good_started->local);
  if (history.alert_active()) ShowRaised(history.raised_by, history.raised_at.local);
}

void HeaderBand::CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) {
  if (end.verdict == cycle::Verdict::kOk) ShowLastGoodCycle(cycle.started.local);
  ShowAlertChange(end, cycle.started.local);
}

void HeaderBand::KeepAliveMet(const cycle::KeepAliveRecord& keepalive,
                              const cycle::CycleEnd& change) {
  ShowAlertChange(change, keepalive.step.at.local);
}

void HeaderBand::ShowAlertChange(const cycle::CycleEnd& change, const cycle::LocalTime& since) {
  if (change.alert == cycle::Alert::kRaise) {
    ShowRaised(change.verdict, since);
  } else if (change.alert == cycle::Alert::kCleared) {
    ShowCycleAlert(QString());
    window_->setWindowTitle(title_);
  }
}

void HeaderBand::SinkTrouble(const cycle::CycleSink& sink, const std::string& trouble) {
  ShowTrouble(&sink, trouble);
}

void HeaderBand::ShowStartupProblems(const std::string& problems) {
  ShowTrouble(nullptr, problems);
}

void HeaderBand::ShowTrouble(const cycle::CycleSink* from, const std::string& trouble) {
  if (trouble.empty()) {
    troubles_.erase(from);
  } else {
    troubles_[from] = QString::fromStdString(trouble);
  }
  QStringList lines;
  for (const auto& [from, text] : troubles_) lines << text;
  ShowInBand(trouble_label_, lines.join(u"；"_s));
}

}  // namespace app
