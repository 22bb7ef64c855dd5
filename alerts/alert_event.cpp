#include "alerts/alert_event.h"

#include "alerts/cycle_words.h"
#include "cycle/verdict.h"
#include "journal/journal_line.h"
#include "platform/local_time.h"

using namespace Qt::Literals::StringLiterals;

namespace alerts {

const char* AlertEventToken(AlertEventKind kind) {
  switch (kind) {
    case AlertEventKind::kRaised: return "raised";
    case AlertEventKind::kCleared: return "cleared";
    case AlertEventKind::kTest: return "test";
  }
  return "";
}

AlertWording AlertWordingOf(const QString& site_title, AlertEventKind kind, cycle::Verdict verdict,
                            const cycle::LocalTime& since) {
  switch (kind) {
    case AlertEventKind::kRaised:
      return {u"%1：采集异常"_s.arg(site_title),
              u"%1（%2），自 %3 起。"_s.arg(
                  VerdictMeaning(verdict), QString::fromLatin1(cycle::VerdictToken(verdict)),
                  QString::fromStdString(platform::ShownText(since, false)))};
    case AlertEventKind::kCleared:
      return {u"%1：采集已恢复"_s.arg(site_title), u"最近一轮采集已正常完成。"_s};
    case AlertEventKind::kTest:
      return {u"%1：测试提醒"_s.arg(site_title), u"这是一条测试提醒，无需处理。"_s};
  }
  return {};
}

QString AlertSentence(const AlertWording& wording) {
  return wording.title + u"。"_s + wording.body;
}

std::optional<AlertEvent> AlertEventOf(const AlertSite& site, const cycle::CycleRecord& cycle,
                                       const cycle::CycleEnd& end) {
  if (end.alert == cycle::Alert::kNone) return std::nullopt;
  AlertEvent event;
  event.kind =
      end.alert == cycle::Alert::kRaise ? AlertEventKind::kRaised : AlertEventKind::kCleared;
  event.cycle = cycle.number;
  event.verdict = QString::fromLatin1(cycle::VerdictToken(end.verdict));
  event.since = IsoTime(cycle.started.local);
  event.wording = AlertWordingOf(site.title, event.kind, end.verdict, cycle.started.local);
  return event;
}

AlertEvent TestAlertEvent(const AlertSite& site, const QString& latest_verdict,
                          const cycle::LocalTime& now) {
  AlertEvent event;
  event.verdict = latest_verdict;
  event.since = IsoTime(now);
  event.wording = AlertWordingOf(site.title, AlertEventKind::kTest, cycle::Verdict::kOk, now);
  return event;
}

QString IsoTime(const cycle::LocalTime& time) {
  return QString::fromStdString(platform::TimeText(time));
}

std::vector<std::pair<QString, QString>> AlertFields(const AlertSite& site,
                                                     const AlertEvent& event) {
  return {{u"event"_s, QString::fromLatin1(AlertEventToken(event.kind))},
          {u"verdict"_s, event.verdict},
          {u"site"_s, site.name},
          {u"site_dir"_s, site.folder},
          {u"since"_s, event.since},
          {u"text"_s, AlertSentence(event.wording)}};
}

}  // namespace alerts
