/*
 * Builds alert events from a cycle's end or from a test request, each with its desktop wording,
 * and flattens an event and its site into the ordered key/value fields a command or webhook
 * receives. AlertEventOf turns the end's alert into a kind and picks the keep-alive wording when
 * that applies. TestAlertEvent fills the same structure with cycle 0. AlertFields joins the
 * wording's title and body into the text field and adds the live link when the site names one.
 */
#include "alerts/alert_event.h"

#include "alerts/cycle_words.h"
#include "cycle/verdict.h"
#include "platform/local_time.h"

using namespace Qt::Literals::StringLiterals;

namespace alerts {
namespace {

// `since`: when the cycles began failing (raised only). `by_keepalive`: told
// by a keep-alive between rounds, not by a round.
AlertWording AlertWordingOf(const QString& site_title, AlertEventKind kind, cycle::Verdict verdict,
                            const cycle::LocalTime& since, bool by_keepalive = false) {
  // Verdict and since shape only the raised body; a clear chooses between two fixed sentences by
  // by_keepalive, and a test reads neither.
  switch (kind) {
    case AlertEventKind::kRaised:
      return {u"%1：采集异常"_s.arg(site_title),
              u"%1（%2），自 %3 起。"_s.arg(
                  VerdictMeaning(verdict), QString::fromLatin1(cycle::VerdictToken(verdict)),
                  QString::fromStdString(platform::ShownText(since, false)))};
    case AlertEventKind::kCleared:
      return {u"%1：采集已恢复"_s.arg(site_title),
              by_keepalive ? u"保活访问已正常，后台登录已恢复。"_s : u"最近一轮采集已正常完成。"_s};
    case AlertEventKind::kTest:
      return {u"%1：测试提醒"_s.arg(site_title), u"这是一条测试提醒，无需处理。"_s};
  }
  // Reached only for a value outside the three kinds; title and body are then empty.
  return {};
}

// "2026-12-13T04:05:06+08:00".
QString IsoTime(const cycle::LocalTime& time) {
  return QString::fromStdString(platform::TimeText(time));
}

}  // namespace

const char* AlertEventToken(AlertEventKind kind) {
  switch (kind) {
    case AlertEventKind::kRaised: return "raised";
    case AlertEventKind::kCleared: return "cleared";
    case AlertEventKind::kTest: return "test";
  }
  return "";
}

std::optional<AlertEvent> AlertEventOf(const AlertSite& site, const cycle::CycleRecord& cycle,
                                       const cycle::CycleEnd& end) {
  // Only kNone gives no event; every other alert value but kRaise is taken as a clear.
  if (end.alert == cycle::Alert::kNone) return std::nullopt;
  const AlertEventKind kind =
      end.alert == cycle::Alert::kRaise ? AlertEventKind::kRaised : AlertEventKind::kCleared;
  // The keep-alive wording needs exactly one step, and that step a keep-alive, so a cycle holding
  // a keep-alive and a round is worded as a round's.
  return AlertEvent{kind, cycle.number, QString::fromLatin1(cycle::VerdictToken(end.verdict)),
                    IsoTime(cycle.started.local),
                    AlertWordingOf(site.title, kind, end.verdict, cycle.started.local,
                                   cycle.steps.size() == 1 &&
                                       cycle.steps[0].kind == cycle::StepKind::kKeepAlive)};
}

AlertEvent TestAlertEvent(const AlertSite& site, const QString& latest_verdict,
                          const cycle::LocalTime& now) {
  // kOk is passed only because the wording needs a verdict; the test branch never reads it, and
  // since is the moment of sending.
  return {AlertEventKind::kTest, 0, latest_verdict, IsoTime(now),
          AlertWordingOf(site.title, AlertEventKind::kTest, cycle::Verdict::kOk, now)};
}

std::vector<std::pair<QString, QString>> AlertFields(const AlertSite& site,
                                                     const AlertEvent& event) {
  QString text = event.wording.title + u"。"_s + event.wording.body;
  std::vector<std::pair<QString, QString>> fields{
      {u"event"_s, QString::fromLatin1(AlertEventToken(event.kind))},
      {u"verdict"_s, event.verdict},
      {u"site"_s, site.name},
      {u"site_dir"_s, site.folder},
      {u"since"_s, event.since}};
  // live_url is added only when set, so when present it sits after since and before text.
  if (!site.live_url.isEmpty()) {
    fields.emplace_back(u"live_url"_s, site.live_url);
    // A raise is what sends someone there; a test shows that the link works.
    if (event.kind != AlertEventKind::kCleared) text += u"远程处理：%1"_s.arg(site.live_url);
  }
  fields.emplace_back(u"text"_s, text);
  return fields;
}

}  // namespace alerts
