#include "alerts/alert_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include "platform/posix/kept_command.h"
#include "site/site_settings.h"

using namespace Qt::Literals::StringLiterals;

namespace alerts {
namespace {

// At most `bytes` bytes, not cutting a UTF-8 character in two.
QByteArray CutUtf8(QByteArray text, int bytes) {
  if (text.size() <= bytes) return text;
  int end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.truncate(end);
  return text;
}

// The tool's environment without its service variables, and the event's fields.
std::vector<std::string> CommandEnvironment(const AlertSite& site, const AlertEvent& event) {
  std::vector<std::string> fields;
  for (const auto& [key, value] : AlertFields(site, event)) {
    fields.push_back((u"QUORVIN_"_s + key.toUpper() + u"="_s + value).toStdString());
  }
  std::vector<std::string> environment;
  for (const std::string& entry : platform::posix::ChildEnvironment()) {
    const bool replaced = std::any_of(fields.begin(), fields.end(), [&](const std::string& field) {
      return entry.compare(0, field.find('=') + 1, field, 0, field.find('=') + 1) == 0;
    });
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), fields.begin(), fields.end());
  return environment;
}

}  // namespace

// One start of the command: its keeper's ends, its output, its bound.
struct AlertCommand::Run {
  platform::posix::KeptCommand kept;
  std::string program;
  std::unique_ptr<QSocketNotifier> output;
  std::unique_ptr<QSocketNotifier> status;
  QByteArray status_bytes;
  QTimer bound;
  QByteArray first_line;
  bool line_complete = false;
  bool timed_out = false;
  bool reported = false;
};

AlertCommand::AlertCommand(AlertSite site, const std::string& command_line,
                           cycle::DeliveryReport* report, int bound_ms)
    : AlertChannel("command", std::move(site), report),
      command_(site::SplitCommand(command_line)),
      bound_ms_(bound_ms) {}

AlertCommand::~AlertCommand() {
  // One wait for all: the GUI thread waits here at the tool's exit.
  std::vector<platform::posix::KeptCommand*> kept;
  for (const std::unique_ptr<Run>& run : runs_) {
    run->output.reset();
    run->status.reset();
    kept.push_back(&run->kept);
  }
  platform::posix::EndKeptCommands(kept, 1000);
}

void AlertCommand::Configure(const std::string& command_line) {
  command_ = site::SplitCommand(command_line);
}

void AlertCommand::Begin(const AlertEvent& event) {
  if (command_.empty()) {
    // Unset after the event was queued.
    Later([this] { Finish(false, {{"error", "no command set"}}); });
    return;
  }
  auto run = std::make_unique<Run>();
  run->program = command_.front();
  std::vector<std::string> argv = command_;
  // Looked for on PATH as a shell would, never in the site folder.
  if (argv.front().find('/') == std::string::npos) {
    argv.front() =
        QStandardPaths::findExecutable(QString::fromStdString(argv.front())).toStdString();
  }
  // In the site folder, not wherever the tool was started from.
  if (argv.front().empty() ||
      !platform::posix::StartKeptCommand(argv, CommandEnvironment(Site(), event),
                                         Site().folder.toStdString(), &run->kept)) {
    const std::string reason = argv.front().empty() ? "not found on PATH" : std::strerror(errno);
    Later([this, reason, program = run->program] {
      Finish(false, {{"error", "cannot be started: " + reason}}, u8"提醒命令失败：" + program);
    });
    return;
  }
  Run* const started = run.get();
  run->output = std::make_unique<QSocketNotifier>(run->kept.output, QSocketNotifier::Read);
  connect(run->output.get(), &QSocketNotifier::activated, this,
          [this, started] { TakeOutput(*started); });
  run->status = std::make_unique<QSocketNotifier>(run->kept.status, QSocketNotifier::Read);
  connect(run->status.get(), &QSocketNotifier::activated, this,
          [this, started] { TakeStatus(*started); });
  run->bound.setSingleShot(true);
  connect(&run->bound, &QTimer::timeout, this, [this, started] {
    if (started->kept.control < 0) {
      // No word from the keeper since: a stopped keeper, or a program stuck in
      // the kernel. The queue must not wait on it.
      started->output.reset();
      started->status.reset();
      platform::posix::EndKeptCommands({&started->kept}, 0);
      if (!started->reported) {
        Report(*started, false,
               {{"error", TimedOutAfter(bound_ms_) + ", could not be ended"}});
      }
      Drop(started);
      return;
    }
    // The keeper then kills all it holds, and says how the command ended.
    started->timed_out = !started->reported;
    ::close(started->kept.control);
    started->kept.control = -1;
    started->bound.start(kEndingBoundMs);
  });
  run->bound.start(bound_ms_);
  runs_.push_back(std::move(run));
}

void AlertCommand::TakeOutput(Run& run) {
  // Read all, so a chatty command never fills memory nor blocks on a full pipe.
  char chunk[65536];
  const ssize_t got = ::read(run.kept.output, chunk, sizeof chunk);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
    run.output->setEnabled(false);  // no one writes there any more
    return;
  }
  if (got < 0 || run.reported || run.line_complete) return;
  const QByteArray text(chunk, static_cast<qsizetype>(got));
  const qsizetype newline = text.indexOf('\n');
  run.first_line += newline < 0 ? text : text.left(newline);
  if (newline >= 0 || run.first_line.size() >= kOutputBytes) {
    run.line_complete = true;
    run.first_line = CutUtf8(run.first_line, kOutputBytes);
  }
}

void AlertCommand::TakeStatus(Run& run) {
  char bytes[64];
  const ssize_t got = ::read(run.kept.status, bytes, sizeof bytes);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got > 0) {
    run.status_bytes.append(bytes, static_cast<qsizetype>(got));
    while (run.status_bytes.size() >= static_cast<qsizetype>(sizeof(platform::posix::KeptStatus))) {
      platform::posix::KeptStatus record{};
      std::memcpy(&record, run.status_bytes.constData(), sizeof record);
      run.status_bytes.remove(0, sizeof record);
      if (run.reported) continue;
      if (record.kind == platform::posix::KeptStatus::kNotStarted) {
        Report(run, false,
               {{"error", "cannot be started: " + std::string(std::strerror(record.value))}});
        continue;
      }
      // What it wrote before it ended is in the pipe by now.
      for (int chunk = 0; chunk < 4 && run.output->isEnabled() && !run.line_complete; ++chunk) {
        TakeOutput(run);
      }
      if (run.first_line.endsWith('\r')) run.first_line.chop(1);
      const std::string output =
          QString::fromUtf8(CutUtf8(run.first_line, kOutputBytes)).toStdString();
      if (run.timed_out) {
        Report(run, false, {{"error", TimedOutAfter(bound_ms_) + ", killed"}});
      } else if (WIFSIGNALED(record.value)) {
        Report(run, false, {{"error", "ended by a signal"}, {"output", output}});
      } else {
        const int exit_code = WEXITSTATUS(record.value);
        Report(run, exit_code == 0, {{"exit", std::to_string(exit_code)}, {"output", output}});
      }
    }
    return;
  }
  // The keeper has ended, without a word on the program (it was killed).
  run.status->setEnabled(false);
  run.bound.stop();
  if (!run.reported) {
    Report(run, false, {{"error", "its keeper process ended first; the command may still run"}});
  }
  Drop(&run);
}

void AlertCommand::Report(Run& run, bool ok, Details details) {
  run.reported = true;
  Finish(ok, std::move(details), u8"提醒命令失败：" + run.program);
}

void AlertCommand::Drop(Run* run) {
  // Later: its notifier is still telling of the keeper's end.
  Later([this, run] {
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
      if (it->get() != run) continue;
      run->output.reset();
      run->status.reset();
      platform::posix::EndKeptCommands({&run->kept}, 1000);
      runs_.erase(it);
      return;
    }
  });
}

}  // namespace alerts
