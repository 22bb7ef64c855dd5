#include "app/desktop_alerts.h"

#include <utility>

#include "app/desktop_notifier.h"
#include "app/history_page.h"
#include "cycle/journal_line.h"

using namespace Qt::Literals::StringLiterals;

namespace app {

QString VerdictMeaning(cycle::Verdict verdict) {
  switch (verdict) {
    case cycle::Verdict::kOk: return u"采集正常"_s;
    case cycle::Verdict::kLoggedOut: return u"后台已退出登录，按钮未按"_s;
    case cycle::Verdict::kNoMatch: return u"页面上找不到要按的按钮"_s;
    case cycle::Verdict::kLoadFailed: return u"页面载入失败"_s;
    case cycle::Verdict::kRendererGone: return u"网页进程意外结束"_s;
    case cycle::Verdict::kCutShort: return u"本轮被新一轮打断"_s;
    case cycle::Verdict::kStopped: return u"本轮被停止"_s;
  }
  return {};
}

DesktopAlerts::DesktopAlerts(DesktopNotifier& notifier, QString title)
    : notifier_(notifier), title_(std::move(title)) {}

void DesktopAlerts::CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) {
  if (end.alert == cycle::Alert::kRaise) {
    const cycle::Verdict verdict = *cycle.verdict;  // an ended cycle has its verdict
    notifier_.Notify(u"%1：采集异常"_s.arg(title_),
                     u"%1（%2），自 %3 起。"_s.arg(
                         VerdictMeaning(verdict), QString::fromLatin1(cycle::VerdictToken(verdict)),
                         ShownTime(cycle.started.local, false)));
  } else if (end.alert == cycle::Alert::kCleared) {
    notifier_.Notify(u"%1：采集已恢复"_s.arg(title_), u"最近一轮采集已正常完成。"_s);
  }
}

}  // namespace app
