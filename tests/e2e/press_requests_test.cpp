// What each press set off, as the real executable journals it against the
// sample back end, and the verdict it gives the cycle where a server reads it:
// /metrics and --status --json.
#include <gtest/gtest.h>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "sample_back_end/back_end.h"
#include "tests/e2e/e2e_helpers.h"
#include "tests/e2e/session.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace e2e;
using sample_back_end::BackEnd;

// A cycle of no minutes, its last load's bound and slack, of the schedule.
constexpr int kCycleBoundMs = 150000;

// The line of `step` in `cycle`, from its outcome on, without the picture
// that a cycle's first failing step names last (shot=); empty if none.
QString StepLine(Session& session, int cycle, const QString& step) {
  for (const QString& line : CycleLines(JournalOf(session), cycle)) {
    if (line.startsWith(step + u'\t')) {
      return line.mid(step.size() + 1).remove(QRegularExpression(u"\tshot=[^\t]*$"_s));
    }
  }
  return {};
}

bool AwaitEnd(Session& session, int cycle) {
  return WaitFor([&] { return JournalOf(session).contains(u"\tcycle=%1\tend\t"_s.arg(cycle)); },
                 session.pace().Real(2 * kCycleBoundMs) + kSlackMs);
}

TEST(PressRequests, EachPressIsJournalledWithWhatItSetOffAndARefusedOneFailsTheCycle) {
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  const quint16 port = ServeMetrics(session);
  ASSERT_NE(port, 0);
  ASSERT_TRUE(session.LogIn());
  const QString press = session.back_end().Url(u"/press?page="_s);

  // The presses are forms the back end refuses: the cycle is press-refused.
  session.back_end().SendPresses(BackEnd::PressSending::kForm, 401);
  session.PressStart();
  ASSERT_TRUE(AwaitEnd(session, 1)) << session.Describe();
  EXPECT_EQ(StepLine(session, 1, u"press 开始采集"_s).section(u'\t', 0, 0), u"pressed"_s);
  EXPECT_TRUE(StepLine(session, 1, u"press 开始采集"_s)
                  .endsWith(u"\trequests=1\trefused=1\tstatuses=401\trequest=form POST "_s + press +
                            u"collect&control=start&form=1"_s))
      << JournalOf(session).toStdString();
  EXPECT_TRUE(CycleLines(JournalOf(session), 1).contains(u"end\tpress-refused"_s))
      << JournalOf(session).toStdString();
  // The refused press is the cycle's first failing step: its picture is named.
  EXPECT_EQ(CycleLines(JournalOf(session), 1).filter(u"\tshot=shots/"_s).size(), 1)
      << JournalOf(session).toStdString();
  EXPECT_TRUE(CycleLines(JournalOf(session), 1)
                  .filter(u"\tshot=shots/"_s)
                  .value(0)
                  .startsWith(u"press 开始采集\t"_s))
      << JournalOf(session).toStdString();
  QString metrics;
  EXPECT_TRUE(WaitFor(
      [&] {
        metrics = Get(u"http://127.0.0.1:%1/metrics"_s.arg(port));
        return metrics.contains(u"\nquorvin_last_cycle_verdict{verdict=\"press-refused\"} 1"_s);
      },
      5000))
      << metrics.toStdString();
  EXPECT_TRUE(metrics.contains(u"\nquorvin_cycles_total{verdict=\"press-refused\"} 1"_s))
      << metrics.toStdString();
  const CommandResult status =
      e2e::Run(QStringLiteral(TOOL_EXECUTABLE),
               {u"--status"_s, u"--site"_s, session.tool().SiteFolder(), u"--json"_s});
  const QJsonObject site =
      QJsonDocument::fromJson(status.output.toUtf8()).object()[u"sites"_s].toArray()[0].toObject();
  EXPECT_EQ(site[u"latest_verdict"_s].toString(), u"press-refused"_s)
      << status.output.toStdString();
  EXPECT_TRUE(site[u"alert_active"_s].toBool()) << status.output.toStdString();
  // Kept beside the journal, for a person to read what the test saw.
  const QDir out(QStringLiteral(TEST_OUTPUT_DIR));
  WriteFile(out.filePath(u"press-refused-metrics.txt"_s), metrics.toUtf8());
  WriteFile(out.filePath(u"press-refused-status.json"_s), status.output.toUtf8());

  // The back end gone once the collection page is in: the press's form finds
  // no server, and the failed loads after it tell the cycle's verdict.
  session.back_end().SendPresses(BackEnd::PressSending::kForm, 200);
  const qint64 second_at = session.Now();
  ASSERT_GE(session.AwaitEvent(u"load collect"_s, second_at,
                               session.pace().Real(2 * kCycleBoundMs) + kSlackMs),
            0)
      << session.Describe();
  Pause(300);  // the page's answer on its way
  session.back_end().GoDown();
  ASSERT_TRUE(AwaitEnd(session, 2)) << session.Describe();
  ASSERT_TRUE(session.back_end().ComeBack());
  EXPECT_TRUE(StepLine(session, 2, u"press 开始采集"_s)
                  .endsWith(u"\trequests=1\trefused=1\tstatuses=net::ERR_CONNECTION_REFUSED"
                            u"\trequest=form POST "_s +
                            press + u"collect&control=start&form=1"_s))
      << JournalOf(session).toStdString();
  EXPECT_TRUE(CycleLines(JournalOf(session), 2).contains(u"end\tload-failed"_s))
      << JournalOf(session).toStdString();

  // Presses that stay in the page set off nothing, and that is no failure.
  session.back_end().SendPresses(BackEnd::PressSending::kNothing);
  ASSERT_TRUE(AwaitEnd(session, 3)) << session.Describe();
  EXPECT_TRUE(StepLine(session, 3, u"press 开始采集"_s).endsWith(u"\trequests=0\trefused=0"_s))
      << JournalOf(session).toStdString();
  EXPECT_TRUE(CycleLines(JournalOf(session), 3).contains(u"end\tok"_s))
      << JournalOf(session).toStdString();

  // Forms answered with a page (200): the press says so, and the cycle's
  // verdict is not press-refused.
  session.back_end().SendPresses(BackEnd::PressSending::kForm, 200);
  ASSERT_TRUE(AwaitEnd(session, 4)) << session.Describe();
  EXPECT_TRUE(StepLine(session, 4, u"press 开始采集"_s)
                  .endsWith(u"\trequests=1\trefused=0\tstatuses=ok\trequest=form POST "_s + press +
                            u"collect&control=start&form=1"_s))
      << JournalOf(session).toStdString();
  EXPECT_TRUE(StepLine(session, 4, u"press button 2"_s)
                  .endsWith(u"\trequests=1\trefused=0\tstatuses=ok\trequest=form POST "_s + press +
                            u"channels&control=make-all&form=1"_s))
      << JournalOf(session).toStdString();
  // What else the round meets races with the forms' own navigations (button
  // 1 looked for in a document that has gone to the form's answer, or the
  // next load cut by one): no match or a failed load, never press-refused.
  const QStringList round = CycleLines(JournalOf(session), 4);
  EXPECT_FALSE(round.filter(u"end\t"_s).isEmpty()) << JournalOf(session).toStdString();
  EXPECT_FALSE(round.contains(u"end\tpress-refused"_s))
      << JournalOf(session).toStdString() << session.Describe();

  WriteFile(out.filePath(u"journal-press-requests.log"_s), JournalOf(session).toUtf8());
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
}

}  // namespace
