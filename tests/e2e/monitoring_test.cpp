// The tool watched from afar, end to end: two sites of the real executable,
// one working and one whose back end drops its session, scraped by a real
// Prometheus with the shipped rules, which alerts a real Alertmanager routing
// with the shipped route to a webhook receiver of the test's own. Beside it,
// on the same run: the tool's own alert command and webhook, --status, and the
// notify socket a service manager would hand over.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include "sample_back_end/back_end.h"
#include "tests/e2e/e2e_helpers.h"
#include "tests/e2e/notify_socket.h"
#include "tests/e2e/session.h"
#include "tests/support/loopback_http_server.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace e2e;
using test_support::LoopbackHttpServer;

const QString kExamples = QStringLiteral(QUORVIN_EXAMPLES_DIR);
// Rounds of no minutes and an interval of one: a cycle is 51 s of the
// schedule (17 s here), the next starts a minute after it ends.
const QString kRoundMinutes = u"0"_s;
const QString kIntervalMinutes = u"1"_s;
// A cycle, the last load's bound and slack, of the schedule; the second bound
// leaves room for a cycle that began before the log-in came back.
constexpr int kCycleBoundMs = 150000;
constexpr int kRecoveryBoundMs = 300000;
// Beyond a cycle's end: a scrape, an evaluation, the rule's shortened `for:`,
// the group's wait, and the delivery, each a few seconds at most.
constexpr int kMonitoringBoundMs = 30000;
// A ping every 2 s.
constexpr char kWatchdogUs[] = "4000000";
constexpr int kPings = 3;

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WriteText(const QString& path, const QString& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.flush();
}

// Replaces every match of `pattern`; how many there were, so that a test
// notices when the shipped file no longer says what it rewrites.
int Rewrite(QString& text, const QString& pattern, const QString& replacement) {
  const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
  const int count = static_cast<int>(text.count(expression));
  text.replace(expression, replacement);
  return count;
}

// A body over HTTP, or empty with the status 0 when none came in time.
struct Fetched {
  int status = 0;
  QString body;
};

Fetched Get(const QString& url) {
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
  if (!WaitFor([&] { return reply->isFinished(); }, kRequestBoundMs)) {
    reply->abort();
    return {};
  }
  return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
          QString::fromUtf8(reply->readAll())};
}

// Prometheus or Alertmanager as a child of the test, listening on 127.0.0.1;
// killed with the object, so also when a check fails.
class MonitoringServer {
 public:
  MonitoringServer(const QString& program, QStringList arguments) : port_(FreePort()) {
    arguments << u"--web.listen-address=127.0.0.1:%1"_s.arg(port_);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, arguments);
  }
  ~MonitoringServer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(kExitBoundMs);
  }

  quint16 Port() const { return port_; }
  QString Url(const QString& path) const { return u"http://127.0.0.1:%1%2"_s.arg(port_).arg(path); }
  // True once it answers that it is ready.
  bool AwaitReady() {
    return port_ != 0 && process_.waitForStarted(kCommandBoundMs) &&
           WaitFor(
               [&] {
                 return process_.state() == QProcess::Running &&
                        Get(Url(u"/-/ready"_s)).status == 200;
               },
               kWindowBoundMs);
  }
  QString Output() {
    output_ += QString::fromUtf8(process_.readAll());
    return output_.right(4000);
  }

 private:
  quint16 port_;
  QProcess process_;
  QString output_;
};

// What arrived at a webhook receiver, one POST a body.
QStringList Bodies(const LoopbackHttpServer& receiver) {
  QStringList bodies;
  for (const auto& request : receiver.FullRequests()) {
    bodies << QString::fromStdString(request.head + "\n" + request.body);
  }
  return bodies;
}

// Alertmanager's notifications as "<status> <alertname> <site>", one an alert.
QStringList Notified(const LoopbackHttpServer& receiver) {
  QStringList alerts;
  for (const auto& request : receiver.FullRequests()) {
    const QJsonObject body =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    for (const QJsonValue& alert : body.value(u"alerts"_s).toArray()) {
      const QJsonObject labels = alert[u"labels"_s].toObject();
      alerts << u"%1 %2 %3"_s.arg(alert[u"status"_s].toString(), labels[u"alertname"_s].toString(),
                                  labels[u"site"_s].toString());
    }
  }
  return alerts;
}

// The tool's own webhook messages as "<event> <site> <msgtype>", for `path`.
QStringList Messages(const LoopbackHttpServer& receiver, const std::string& path) {
  QStringList messages;
  for (const auto& request : receiver.FullRequests()) {
    if (request.head.rfind("POST " + path + " ", 0) != 0) continue;
    const QJsonObject body =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    const bool has_text = !body[u"text"_s][u"content"_s].toString().isEmpty();
    messages << u"%1 %2 %3"_s.arg(body[u"event"_s].toString(), body[u"site"_s].toString(),
                                  has_text ? body[u"msgtype"_s].toString() : u"no-text"_s);
  }
  return messages;
}

// One site: a back end, the tool in a folder named after the site, its
// site.ini with the alert command, the webhook and the metrics address, and a
// notify socket.
struct Site {
  Site(const QString& name, const QString& root, const QString& recorder, quint16 hook_port)
      : name(name),
        session(kRoundMinutes, kIntervalMinutes, kSchedulePace, u"/collect"_s,
                u"/generate/channels"_s, SitePlace{QDir(root).filePath(name), {}}),
        metrics_port(FreePort()),
        commands(QDir(root).filePath(name + u"-commands.txt"_s)),
        errors(QDir(root).filePath(name + u"-stderr.txt"_s)) {
    ready = notify.Ready() && metrics_port != 0 && WriteText(errors, {}) &&
            WriteText(QDir(session.tool().SiteFolder()).filePath(u"site.ini"_s),
                      u"[alert]\ncommand=\"%1\" \"%2\"\n"
                      u"webhook=http://127.0.0.1:%3/hook?key=secret\n"
                      u"[metrics]\nlisten=127.0.0.1:%4\n"_s.arg(recorder, commands)
                          .arg(hook_port)
                          .arg(metrics_port));
    session.tool().SendErrorsTo(errors);
    session.tool().SetEnvironment(u"NOTIFY_SOCKET"_s, notify.Path());
    session.tool().SetEnvironment(u"WATCHDOG_USEC"_s, QString::fromLatin1(kWatchdogUs));
  }

  // QUORVIN_EVENT of each run of the alert command, in order.
  QStringList CommandEvents() const {
    QStringList events;
    for (const QString& line : ReadText(commands).split(u'\n')) {
      if (line.startsWith(u"QUORVIN_EVENT="_s)) events << line.mid(14);
    }
    return events;
  }
  bool JournalHas(const QString& line_part) { return JournalOf(session).contains(line_part); }
  std::string Describe() {
    return "\n--- site " + name.toStdString() + session.Describe() + "\nstderr:\n" +
           ReadText(errors).toStdString() + "notify:\n" +
           notify.Received().join(u'\n').toStdString() + "\ncommands:\n" +
           ReadText(commands).toStdString();
  }

  QString name;
  Session session;
  quint16 metrics_port;
  QString commands;  // what the alert command recorded
  QString errors;    // the tool's stderr
  NotifySocket notify;
  bool ready = false;
};

TEST(Monitoring, AFailingSiteIsAlertedThroughEveryChannelAndResolvedWhenItsLogInIsBack) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // Each run's QUORVIN_ variables, then a blank line.
  const QString recorder = root.filePath(u"record-alert.sh"_s);
  ASSERT_TRUE(
      WriteText(recorder, u"#!/bin/sh\n{ env | grep '^QUORVIN_' | sort; echo; } >> \"$1\"\n"_s));
  ASSERT_TRUE(QFile::setPermissions(recorder, QFile::ReadOwner | QFile::ExeOwner));

  // The tool's own webhook gets a group-chat bot's answer.
  LoopbackHttpServer hooks(
      LoopbackHttpServer::Response("200 OK", R"({"errcode":0,"errmsg":"ok"})"));
  LoopbackHttpServer alertmanager_hooks(LoopbackHttpServer::Response("200 OK", ""));

  Site a(u"site-a"_s, root.path(), recorder, static_cast<quint16>(hooks.Port()));
  Site b(u"site-b"_s, root.path(), recorder, static_cast<quint16>(hooks.Port()));
  ASSERT_TRUE(a.ready && b.ready);
  ASSERT_NE(a.metrics_port, b.metrics_port);
  const auto describe = [&] {
    return a.Describe() + b.Describe() + "\nalertmanager's receiver:\n" +
           Bodies(alertmanager_hooks).join(u"\n\n"_s).toStdString() + "\nthe tool's receiver:\n" +
           Bodies(hooks).join(u"\n\n"_s).toStdString();
  };
  ASSERT_TRUE(a.session.LogIn()) << describe();
  ASSERT_TRUE(b.session.LogIn()) << describe();

  // The test's own copies of the shipped files, rewritten only for addresses
  // and for time: seconds where an operator waits minutes.
  QString routes = ReadText(kExamples + u"/alertmanager.yml"_s);
  ASSERT_EQ(Rewrite(routes, u"group_wait: \\S+"_s, u"group_wait: 1s"_s), 1);
  ASSERT_EQ(Rewrite(routes, u"group_interval: \\S+"_s, u"group_interval: 1s"_s), 1);
  ASSERT_EQ(Rewrite(routes, u"repeat_interval: \\S+"_s, u"repeat_interval: 1m"_s), 1);
  ASSERT_EQ(Rewrite(routes, u"url: \\S+"_s,
                    QString::fromStdString("url: " + alertmanager_hooks.Url("/alerts"))),
            1);
  routes.prepend(u"global:\n  resolve_timeout: 5s\n"_s);
  ASSERT_TRUE(WriteText(root.filePath(u"alertmanager.yml"_s), routes));
  QString rules = ReadText(kExamples + u"/quorvin-rules.yml"_s);
  ASSERT_EQ(Rewrite(rules, u"^(\\s+)for: \\S+"_s, u"\\1for: 3s"_s), 3);
  ASSERT_TRUE(WriteText(root.filePath(u"quorvin-rules.yml"_s), rules));
  ASSERT_TRUE(
      WriteText(root.filePath(u"quorvin-sites.yml"_s),
                u"- targets: [\"127.0.0.1:%1\"]\n  labels: {machine: here, site: site-a}\n"
                u"- targets: [\"127.0.0.1:%2\"]\n  labels: {machine: here, site: site-b}\n"_s
                    .arg(a.metrics_port)
                    .arg(b.metrics_port)));

  MonitoringServer alertmanager(u"prometheus-alertmanager"_s,
                                {u"--config.file="_s + root.filePath(u"alertmanager.yml"_s),
                                 u"--storage.path="_s + root.filePath(u"alertmanager-data"_s),
                                 u"--cluster.listen-address="_s});
  ASSERT_TRUE(alertmanager.AwaitReady()) << alertmanager.Output().toStdString();
  QString scrape = ReadText(kExamples + u"/prometheus.yml"_s);
  ASSERT_EQ(Rewrite(scrape, u"(scrape|evaluation)_interval: \\S+"_s, u"\\1_interval: 1s"_s), 2);
  ASSERT_EQ(
      Rewrite(scrape, u"\"localhost:9093\""_s, u"\"127.0.0.1:%1\""_s.arg(alertmanager.Port())), 1);
  ASSERT_TRUE(WriteText(root.filePath(u"prometheus.yml"_s), scrape));
  MonitoringServer prometheus(u"prometheus"_s,
                              {u"--config.file="_s + root.filePath(u"prometheus.yml"_s),
                               u"--storage.tsdb.path="_s + root.filePath(u"prometheus-data"_s)});
  ASSERT_TRUE(prometheus.AwaitReady()) << prometheus.Output().toStdString();
  const auto describe_all = [&] {
    return describe() + "\nprometheus:\n" + prometheus.Output().toStdString() +
           "\nalertmanager:\n" + alertmanager.Output().toStdString();
  };

  b.session.back_end().DropSessions();
  a.session.PressStart();
  b.session.PressStart();

  // Site B's first cycle ends logged out: its alert reaches every channel.
  ASSERT_TRUE(WaitFor([&] { return b.CommandEvents().contains(u"raised"_s); },
                      kSchedulePace.Real(kCycleBoundMs) + kSlackMs))
      << describe_all();
  EXPECT_TRUE(
      WaitFor([&] { return Messages(hooks, "/hook?key=secret").contains(u"raised site-b text"_s); },
              kMonitoringBoundMs))
      << describe_all();
  EXPECT_TRUE(WaitFor(
      [&] { return Notified(alertmanager_hooks).contains(u"firing QuorvinSiteFailing site-b"_s); },
      kMonitoringBoundMs))
      << describe_all();
  ASSERT_TRUE(WaitFor([&] { return a.JournalHas(u"\tcycle=1\tend\tok"_s); },
                      kSchedulePace.Real(kCycleBoundMs) + kSlackMs))
      << describe_all();

  const QStringList status_arguments = {u"--status"_s, u"--site"_s, a.session.tool().SiteFolder(),
                                        u"--site"_s, b.session.tool().SiteFolder()};
  const CommandResult table = e2e::Run(QStringLiteral(TOOL_EXECUTABLE), status_arguments);
  EXPECT_EQ(table.exit_code, 2) << table.output.toStdString();
  // Each site's row: running, the latest verdict, the alert and the health
  // (times between them, the live view and the folder last).
  const auto row_of = [&](const QString& site) {
    for (const QString& row : table.output.split(u'\n')) {
      const QStringList fields = row.simplified().split(u' ');
      if (fields.size() >= 6 && fields[0] == site) {
        return QStringList{fields[1], fields[2], fields[fields.size() - 4],
                           fields[fields.size() - 3]};
      }
    }
    return QStringList();
  };
  EXPECT_EQ(row_of(u"site-a"_s), QStringList({u"是"_s, u"ok"_s, u"否"_s, u"ok"_s}))
      << table.output.toStdString();
  EXPECT_EQ(row_of(u"site-b"_s), QStringList({u"是"_s, u"logged-out"_s, u"是"_s, u"critical"_s}))
      << table.output.toStdString();
  const CommandResult json =
      e2e::Run(QStringLiteral(TOOL_EXECUTABLE), status_arguments + QStringList{u"--json"_s});
  EXPECT_EQ(json.exit_code, 2) << json.output.toStdString();
  const QJsonObject report = QJsonDocument::fromJson(json.output.toUtf8()).object();
  EXPECT_EQ(report[u"status"_s].toString(), u"critical"_s) << json.output.toStdString();
  QStringList json_sites;
  for (const QJsonValue& site : report[u"sites"_s].toArray()) {
    json_sites << u"%1 %2 alert=%3 %4"_s.arg(site[u"site"_s].toString(),
                                             site[u"status"_s].toString(),
                                             site[u"alert_active"_s].toBool() ? u"on"_s : u"off"_s,
                                             site[u"latest_verdict"_s].toString());
  }
  EXPECT_EQ(json_sites,
            QStringList({u"site-a ok alert=off ok"_s, u"site-b critical alert=on logged-out"_s}))
      << json.output.toStdString();

  for (Site* site : {&a, &b}) {
    const QStringList& received = site->notify.Received();
    const qsizetype ready = received.indexOf(u"READY=1"_s);
    EXPECT_GE(ready, 0) << site->Describe();
    EXPECT_GE(received.mid(std::max<qsizetype>(ready, 0)).count(u"WATCHDOG=1"_s), kPings)
        << site->Describe();
  }
  EXPECT_TRUE(a.notify.Received().contains(u"STATUS=已开始挂机"_s)) << a.Describe();
  EXPECT_TRUE(std::any_of(
      b.notify.Received().begin(), b.notify.Received().end(),
      [](const QString& line) { return line.startsWith(u"STATUS=第 1 轮 logged-out，"_s); }))
      << b.Describe();
  // Started by hand, not by the journal: the lines carry no priority.
  const QStringList b_errors = ReadText(b.errors).split(u'\n');
  EXPECT_TRUE(b_errors.contains(u"cycle=1 end logged-out"_s)) << b.Describe();
  EXPECT_TRUE(b_errors.contains(u"cycle=1 alert raised verdict=logged-out"_s)) << b.Describe();

  // Logged in again: the next cycle that starts ends ok and clears the alert
  // everywhere.
  const Fetched metrics_while_failing = Get(u"http://127.0.0.1:%1/metrics"_s.arg(b.metrics_port));
  EXPECT_TRUE(metrics_while_failing.body.split(u'\n').contains(u"quorvin_alert_active 1"_s))
      << metrics_while_failing.body.toStdString();
  b.session.back_end().RestoreSessions();
  ASSERT_TRUE(WaitFor([&] { return b.CommandEvents().contains(u"cleared"_s); },
                      kSchedulePace.Real(kRecoveryBoundMs) + kSlackMs))
      << describe_all();
  EXPECT_EQ(b.CommandEvents(), QStringList({u"raised"_s, u"cleared"_s})) << b.Describe();
  EXPECT_TRUE(WaitFor(
      [&] { return Messages(hooks, "/hook?key=secret").contains(u"cleared site-b text"_s); },
      kMonitoringBoundMs))
      << describe_all();
  EXPECT_TRUE(WaitFor(
      [&] {
        return Notified(alertmanager_hooks).contains(u"resolved QuorvinSiteFailing site-b"_s);
      },
      kMonitoringBoundMs))
      << describe_all();

  // Site A was never alerted, by any channel.
  EXPECT_EQ(a.CommandEvents(), QStringList()) << a.Describe();
  EXPECT_EQ(Messages(hooks, "/hook?key=secret").filter(u" site-a "_s), QStringList())
      << describe_all();
  EXPECT_EQ(Notified(alertmanager_hooks).filter(u" site-a"_s), QStringList()) << describe_all();

  // For a person to quote what each channel said.
  const QDir kept(QDir(QStringLiteral(TEST_OUTPUT_DIR)).filePath(u"monitoring"_s));
  if (kept.mkpath(u"."_s)) {
    WriteText(kept.filePath(u"alertmanager-webhook.txt"_s),
              Bodies(alertmanager_hooks).join(u"\n\n"_s));
    WriteText(kept.filePath(u"tool-webhook.txt"_s), Bodies(hooks).join(u"\n\n"_s));
    WriteText(kept.filePath(u"site-b-metrics.txt"_s), metrics_while_failing.body);
    WriteText(kept.filePath(u"status-table.txt"_s), table.output);
    WriteText(kept.filePath(u"status.json"_s), json.output);
    for (Site* site : {&a, &b}) {
      WriteText(kept.filePath(site->name + u"-stderr.txt"_s), ReadText(site->errors));
      WriteText(kept.filePath(site->name + u"-commands.txt"_s), ReadText(site->commands));
      WriteText(kept.filePath(site->name + u"-notify.txt"_s), site->notify.Received().join(u'\n'));
    }
  }

  for (Site* site : {&a, &b}) {
    ASSERT_TRUE(PressKey(site->session.window(), u"Escape"_s));
    EXPECT_EQ(site->session.tool().AwaitExit(), 0) << site->Describe();
  }
}

}  // namespace
