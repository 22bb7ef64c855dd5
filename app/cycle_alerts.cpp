#include "app/cycle_alerts.h"

#include <QDateTime>
#include <QTimeZone>

#include "app/desktop_notifier.h"
#include "app/history_page.h"
#include "app/main_window.h"

using namespace Qt::Literals::StringLiterals;

namespace app {
CycleAlerts::CycleAlerts(MainWindow& window, DesktopNotifier& notifier)
    : window_(window), notifier_(notifier), title_(window.windowTitle()) {}

QString CycleAlerts::VerdictText(cycle::Verdict verdict) {
  switch (verdict) {
    case cycle::Verdict::kOk:
      return u"采集正常"_s;
    case cycle::Verdict::kLoggedOut:
      return u"后台已退出登录，按钮未按"_s;
    case cycle::Verdict::kNoMatch:
      return u"页面上找不到要按的按钮"_s;
    case cycle::Verdict::kLoadFailed:
      return u"页面载入失败"_s;
    case cycle::Verdict::kRendererGone:
      return u"网页进程意外结束"_s;
  }
  return {};
}

void CycleAlerts::ShowCycleHistory(const std::deque<cycle::CycleRecord>& cycles) {
  window_.ShowCycleHistory(cycles);
}

void CycleAlerts::ShowLastGoodCycle(const cycle::LocalTime& started) {
  window_.ShowLastGoodCycle(started);
}

void CycleAlerts::RaiseCycleAlert(cycle::Verdict verdict, const cycle::LocalTime& since) {
  const QString what = VerdictText(verdict);
  const QString token = QString::fromLatin1(cycle::VerdictToken(verdict));
  window_.ShowCycleAlert(u"采集异常：%1，自 %2 起"_s.arg(token, ShownTime(since, false).mid(5)));
  // The title is what a taskbar and a window list show.
  window_.setWindowTitle(u"%1 - 采集异常"_s.arg(title_));
  notifier_.Notify(u"%1：采集异常"_s.arg(title_),
                   u"%1（%2），自 %3 起。"_s.arg(what, token, ShownTime(since, false)));
}

void CycleAlerts::ClearCycleAlert() {
  window_.ShowCycleAlert(QString());
  window_.setWindowTitle(title_);
  notifier_.Notify(u"%1：采集已恢复"_s.arg(title_), u"最近一轮采集已正常完成。"_s);
}

void CycleAlerts::ShowJournalUnwritable(const std::string& folder) {
  window_.ShowJournalUnwritable(QString::fromStdString(folder));
}

cycle::ClockReading ReadClock() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  cycle::ClockReading reading;
  reading.local = {date.year(),    date.month(),    date.day(),
                   time.hour(),    time.minute(),   time.second(),
                   now.offsetFromUtc() / 60};
  reading.epoch_seconds = now.toSecsSinceEpoch();
  return reading;
}

}  // namespace app
