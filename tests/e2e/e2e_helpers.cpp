/*
 * Lets an end-to-end test drive the real tool and its X display by running external commands
 * (xdotool, xprop, ImageMagick's import, openbox) through Run, each wait bounded. ToolInstall
 * copies the executable into a temporary folder of its own, builds a fresh environment for each
 * Start, and gathers the tool's stdout into output_. Output, AllOutput and ControlRect all append
 * to and share that buffer. The destructor kills a tool still running and only then copies its
 * journal into the build folder.
 */
#include "tests/e2e/e2e_helpers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>

#include "platform/time_scale.h"
#include "version.h"

using namespace Qt::Literals::StringLiterals;

namespace e2e {

const QString kToolTitle = QStringLiteral(QUORVIN_WINDOW_TITLE);

CommandResult Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  // Polled rather than waitForFinished, which would block the event loop. On overrun the process
  // is killed and reaped within 2 s, and the default result (-1, empty) is returned.
  if (!WaitFor([&] { return process.state() == QProcess::NotRunning; }, kCommandBoundMs)) {
    process.kill();
    process.waitForFinished(2000);
    return {};
  }
  // A program that never started is NotRunning at once, so the wait above ends immediately. This
  // check, like the one for a crash, turns it into -1.
  if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit) {
    return {};
  }
  // Only stdout is read, since QProcess keeps stderr on a separate channel by default.
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

QStringList VisibleWindowsOf(qint64 pid) {
  const CommandResult found =
      Run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)});
  // One window id per line; no match or a failed command gives an empty list.
  return found.output.split(u'\n', Qt::SkipEmptyParts);
}

QString WindowName(const QString& window) {
  return Run(u"xdotool"_s, {u"getwindowname"_s, window}).output;
}

QString WindowSize(const QString& window) {
  const CommandResult geometry = Run(u"xdotool"_s, {u"getwindowgeometry"_s, window});
  const qsizetype at = geometry.output.indexOf(u"Geometry: "_s);
  // "Geometry: " is 10 characters, so for "  Geometry: 800x600\n" the result is "800x600"; without
  // that marker it is empty.
  return at < 0 ? QString() : geometry.output.mid(at + 10).section(u'\n', 0, 0).trimmed();
}

bool PressKey(const QString& window, const QString& key) {
  return Run(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, window, u"key"_s, key}).exit_code == 0;
}

bool TypeText(const QString& window, const QString& text) {
  // A short delay between keys, so that none is lost on a busy machine.
  return Run(u"xdotool"_s,
             {u"windowfocus"_s, u"--sync"_s, window, u"type"_s, u"--delay"_s, u"50"_s, text})
             .exit_code == 0;
}

bool Click(const QString& window, QPoint at) {
  // Raised first: tools side by side may cover one another.
  return Run(u"xdotool"_s,
             {u"windowraise"_s, window, u"mousemove"_s, u"--sync"_s, u"--window"_s, window,
              QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s})
             .exit_code == 0;
}

bool WriteFile(const QString& path, const QByteArray& bytes, bool executable) {
  QFile file(path);
  // A short write counts as failure, and the partly written file stays.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
  // The owner's execute bit is added to the permissions the file already has.
  return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

bool SaveScreenshot(const QString& name) {
  const QString path = QDir(QStringLiteral(TEST_OUTPUT_DIR)).filePath(name);
  return Run(u"import"_s, {u"-window"_s, u"root"_s, path}).exit_code == 0;
}

WindowManager::WindowManager() {
  process_.start(u"openbox"_s, {u"--sm-disable"_s});
  // If openbox never starts, ready_ stays false and the destructor finds nothing to end.
  if (!process_.waitForStarted(kCommandBoundMs)) return;
  // A window manager announces itself on the root window once it has taken over.
  ready_ = WaitFor(
      [&] {
        // Until a manager has set the property, xprop prints no window id for it.
        return Run(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s})
            .output.contains(u"window id"_s);
      },
      kWindowBoundMs);
}

WindowManager::~WindowManager() {
  if (process_.state() == QProcess::NotRunning) return;
  // A polite end first, then kill -9 if it has not exited within 5 s.
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

ToolInstall::ToolInstall(const SitePlace& place, Pace pace) : place_(place), pace_(pace) {
  executable_ = QDir(folder_.path()).filePath(u"quorvin-assistant"_s);
  // The copy fails if the source is missing; Ready() reports it.
  copied_ = QFile::copy(QStringLiteral(TOOL_EXECUTABLE), executable_);
}

ToolInstall::~ToolInstall() {
  // Killed first so the journal is no longer being written when it is copied. The body runs before
  // folder_ is destroyed, so the site can still be read.
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
  KeepJournal();
}

void ToolInstall::KeepJournal() const {
  // For a person reading a failure, and for the margin each load left in its
  // wait (load_ms): the site goes with its temporary folder.
  const QDir logs(QDir(SiteFolder()).filePath(u"logs"_s));
  // Concatenated in name order.
  const QStringList days = logs.entryList({u"journal-*.log"_s}, QDir::Files, QDir::Name);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running gtest test there is no name to file it under, so nothing is kept.
  if (days.isEmpty() || test == nullptr) return;
  const QDir kept(QDir(QStringLiteral(TEST_OUTPUT_DIR)).filePath(u"e2e-journals"_s));
  if (!kept.mkpath(u"."_s)) return;
  QString name = QString::fromStdString(std::string(test->test_suite_name()) + "." + test->name())
                     .replace(u'/', u'-');
  static int kept_count = 0;  // a test may run several sites
  // The counter is shared by every install in the process, so the second journal kept in a run
  // ends "-2" even in another test.
  QFile out(kept.filePath(u"%1-%2.log"_s.arg(name).arg(++kept_count)));
  if (!out.open(QIODevice::WriteOnly)) return;
  for (const QString& day : days) {
    QFile in(logs.filePath(day));
    if (in.open(QIODevice::ReadOnly)) out.write(in.readAll());
  }
}

bool ToolInstall::MoveSite(const QString& folder) {
  // Only a site in a folder of its own can move, and never while the tool runs.
  if (place_.folder.isEmpty() || Running() || !QDir().rename(place_.folder, folder)) return false;
  place_.folder = folder;
  return true;
}

QString ToolInstall::SiteFolder() const {
  // A relative folder is resolved against working, and an absolute one passes through filePath
  // unchanged.
  return place_.folder.isEmpty() ? folder_.path() : QDir(place_.working).filePath(place_.folder);
}

bool ToolInstall::WriteSettings(const QStringList& lines) {
  if (!QDir().mkpath(SiteFolder())) return false;
  QFile file(QDir(SiteFolder()).filePath(u"config.ini"_s));
  // Written as CRLF-separated Latin-1 lines, with no break after the last.
  return file.open(QIODevice::WriteOnly) && file.write(lines.join(u"\r\n"_s).toLatin1()) >= 0 &&
         file.flush();
}

bool ToolInstall::Start() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QDir home(place_.home.isEmpty() ? folder_.path() : place_.home);
  // All three XDG folders point under home, so the tool's data, cache and config stay out of the
  // user's own.
  environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
  environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
  environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
  const QString time_scale = QString::fromLatin1(platform::kTimeScaleVariable);
  // Removed first, so a value inherited from the runner never reaches the tool; it is set only
  // when the pace is not real time.
  environment.remove(time_scale);
  if (pace_.factor() != 1) environment.insert(time_scale, QString::number(pace_.factor()));
  // A test runner started by systemd must not have its tools talk to it.
  for (const QString& name :
       {u"NOTIFY_SOCKET"_s, u"WATCHDOG_USEC"_s, u"WATCHDOG_PID"_s, u"JOURNAL_STREAM"_s}) {
    environment.remove(name);
  }
  // The test's own settings go in last, so they win. An empty value is set as empty, not removed.
  for (auto it = environment_.cbegin(); it != environment_.cend(); ++it) {
    environment.insert(it.key(), it.value());
  }
  process_.setProcessEnvironment(environment);
  process_.setWorkingDirectory(place_.working);
  // Without an errors file, stderr is merged into the stream Output() reads.
  process_.setProcessChannelMode(errors_file_.isEmpty() ? QProcess::MergedChannels
                                                        : QProcess::SeparateChannels);
  if (!errors_file_.isEmpty()) process_.setStandardErrorFile(errors_file_);
  // It names where each control sits; clicks go there, not to copies of the layout.
  QStringList arguments{u"--print-controls"_s};
  // Without --site the site lies beside the executable, in the temporary folder.
  if (!place_.folder.isEmpty()) arguments << u"--site"_s << place_.folder;
  process_.start(executable_, arguments);
  // Only waits for the process to start, not for any window.
  return process_.waitForStarted(kCommandBoundMs);
}

void ToolInstall::Kill() {
  process_.kill();
  process_.waitForFinished(kExitBoundMs);
}

QString ToolInstall::AwaitMainWindow() {
  QString found;
  WaitFor(
      [&] {
        // Its title says so while an alert is on, also one a restart brought back.
        for (const QString& window : VisibleWindowsOf(Pid())) {
          // If several windows match, the last one listed wins.
          if (WindowName(window).startsWith(kToolTitle)) found = window;
        }
        // Ends early when the tool has exited, so a crash does not cost the whole bound; found is
        // then empty.
        return !found.isEmpty() || process_.state() == QProcess::NotRunning;
      },
      kWindowBoundMs);
  return found;
}

QString ToolInstall::AwaitOtherWindow(const QString& main_window) {
  QString found;
  WaitFor(
      [&] {
        for (const QString& window : VisibleWindowsOf(Pid())) {
          // With an empty main_window, any visible window matches.
          if (window != main_window) found = window;
        }
        return !found.isEmpty() || process_.state() == QProcess::NotRunning;
      },
      kWindowBoundMs);
  return found;
}

bool ToolInstall::AwaitWindowGone(const QString& window) {
  return WaitFor([&] { return !VisibleWindowsOf(Pid()).contains(window); }, kWindowBoundMs);
}

int ToolInstall::AwaitExit(int bound_ms) {
  // An overrun returns -1 but leaves the tool running.
  if (!WaitFor([&] { return process_.state() == QProcess::NotRunning; }, bound_ms)) return -1;
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

// The last 4000 characters.
QString ToolInstall::Output() { return AllOutput().right(4000); }

QString ToolInstall::AllOutput() {
  // output_ is never cleared, so it keeps output across restarts.
  output_ += QString::fromLocal8Bit(process_.readAll());
  return output_;
}

QRect ToolInstall::ControlRect(const QString& name) {
  QRect found;
  WaitFor(
      [&] {
        output_ += QString::fromLocal8Bit(process_.readAll());
        // The whole buffer is rescanned each poll, and the first matching line wins. For example,
        // "control 历史按钮 10 20 80 24" gives QRect(10, 20, 80, 24).
        for (const QString& line : output_.split(u'\n')) {
          const QStringList fields = line.split(u' ');
          if (fields.size() == 6 && fields[0] == u"control"_s && fields[1] == name) {
            found =
                QRect(fields[2].toInt(), fields[3].toInt(), fields[4].toInt(), fields[5].toInt());
            return true;
          }
        }
        return false;
      },
      kWindowBoundMs);
  return found;
}

quint16 FreePort() {
  QTcpServer probe;
  // Port 0 lets the system pick a free one, which is released when probe closes on return.
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString Get(const QString& address) {
  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address)));
  QEventLoop wait;
  QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
  // Whichever comes first ends the loop; after the 5 s timer the reply is unfinished and the body
  // stays empty.
  QTimer::singleShot(5000, &wait, &QEventLoop::quit);
  wait.exec();
  const QString body = reply->isFinished() ? QString::fromUtf8(reply->readAll()) : QString();
  reply->deleteLater();
  return body;
}

}  // namespace e2e
