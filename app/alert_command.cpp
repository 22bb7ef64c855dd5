#include "app/alert_command.h"

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "cycle/site_settings.h"

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

// "30 s", "0.3 s".
std::string Seconds(int ms) { return QString::number(ms / 1000.0).toStdString() + " s"; }

// At most `bytes` bytes, not cutting a UTF-8 character in two.
QByteArray CutUtf8(QByteArray text, int bytes) {
  if (text.size() <= bytes) return text;
  int end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.truncate(end);
  return text;
}

}  // namespace

AlertCommand::AlertCommand(AlertSite site, const std::string& command_line, int bound_ms)
    : AlertChannel("command", std::move(site)),
      command_(cycle::SplitCommand(command_line)),
      bound_ms_(bound_ms) {
  bound_.setSingleShot(true);
  connect(&bound_, &QTimer::timeout, this, [this] { TimedOut(); });
}

AlertCommand::~AlertCommand() {
  if (process_) {
    process_->disconnect(this);
    TimedOut();  // ends the command and whatever it started
    process_->waitForFinished(1000);
  }
}

void AlertCommand::SetCommand(const std::string& command_line) {
  command_ = cycle::SplitCommand(command_line);
}

void AlertCommand::Begin(const AlertEvent& event) {
  if (command_.empty()) {
    // Unset after the event was queued.
    QMetaObject::invokeMethod(
        this,
        [this] {
          Finish(false, {{"error", "no command set"}});
        },
        Qt::QueuedConnection);
    return;
  }
  program_ = command_.front();
  first_line_.clear();
  line_complete_ = false;
  timed_out_ = false;

  process_ = std::make_unique<QProcess>();
  process_->setProgram(QString::fromStdString(program_));
  QStringList arguments;
  for (std::size_t i = 1; i < command_.size(); ++i) {
    arguments << QString::fromStdString(command_[i]);
  }
  process_->setArguments(arguments);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [key, value] : AlertFields(Site(), event)) {
    environment.insert(u"QUORVIN_"_s + key.toUpper(), value);
  }
  process_->setProcessEnvironment(environment);
  process_->setStandardInputFile(QProcess::nullDevice());
  // The site folder, not wherever the tool was started from.
  if (!Site().folder.isEmpty()) process_->setWorkingDirectory(Site().folder);
  process_->setProcessChannelMode(QProcess::MergedChannels);
  // A group of its own, so that the bound ends what the command started too.
  process_->setChildProcessModifier([] { setpgid(0, 0); });
  QProcess* const process = process_.get();
  const int run = ++runs_;
  connect(process, &QProcess::readyReadStandardOutput, this, [this] { TakeOutput(); });
  // Queued: a start that fails may say so from inside start(). What an earlier
  // run left queued is not this run's.
  connect(
      process, &QProcess::finished, this,
      [this, run](int exit_code, QProcess::ExitStatus status) {
        if (run == runs_ && process_) Ended(exit_code, status == QProcess::CrashExit);
      },
      Qt::QueuedConnection);
  connect(
      process, &QProcess::errorOccurred, this,
      [this, run](QProcess::ProcessError error) {
        if (run == runs_ && process_ && error == QProcess::FailedToStart) FailedToStart();
      },
      Qt::QueuedConnection);
  bound_.start(bound_ms_);
  process_->start();
}

void AlertCommand::TakeOutput() {
  if (!process_) return;
  const QByteArray chunk = process_->readAll();  // read all, so a chatty command never fills memory
  if (line_complete_) return;
  const qsizetype newline = chunk.indexOf('\n');
  first_line_ += newline < 0 ? chunk : chunk.left(newline);
  if (newline >= 0 || first_line_.size() >= kOutputBytes) {
    line_complete_ = true;
    first_line_ = CutUtf8(first_line_, kOutputBytes);
  }
}

void AlertCommand::TimedOut() {
  if (!process_ || process_->state() == QProcess::NotRunning) return;
  timed_out_ = true;
  const qint64 pid = process_->processId();
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
  process_->kill();
}

void AlertCommand::Ended(int exit_code, bool crashed) {
  bound_.stop();
  TakeOutput();
  if (first_line_.endsWith('\r')) first_line_.chop(1);
  const std::string output = QString::fromUtf8(CutUtf8(first_line_, kOutputBytes)).toStdString();
  process_.release()->deleteLater();
  const std::string trouble = u8"提醒命令失败：" + program_;
  if (timed_out_) {
    Finish(false, {{"error", "timed out after " + Seconds(bound_ms_) + ", killed"}}, trouble);
  } else if (crashed) {
    Finish(false, {{"error", "ended by a signal"}, {"output", output}}, trouble);
  } else {
    Finish(exit_code == 0, {{"exit", std::to_string(exit_code)}, {"output", output}}, trouble);
  }
}

void AlertCommand::FailedToStart() {
  bound_.stop();
  const std::string reason = process_->errorString().toStdString();
  process_.release()->deleteLater();
  Finish(false, {{"error", "cannot be started: " + reason}}, u8"提醒命令失败：" + program_);
}

}  // namespace app
