#include "platform/qt/page_bridge.h"

#include <csignal>
#include <iterator>
#include <utility>

#include <QFile>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "platform/qt/blocking_call.h"
#include "platform/qt/qt_text.h"

namespace platform::qt {
namespace {

constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;
constexpr std::size_t kReleaseBatch = 256;
// Any answer at all shows the renderer's main thread is free again.
const char kProbe[] = "1";

const QString& BridgeSource() {
  static const QString source = [] {
    QFile file(QStringLiteral(":/platform/qt/bridge.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }();
  return source;
}

ComObject::Id MakeId(uint32_t generation, uint32_t id) {
  return (static_cast<ComObject::Id>(generation) + 1) << 32 | id;
}
uint32_t GenerationOf(ComObject::Id id) { return static_cast<uint32_t>((id >> 32) - 1); }
uint32_t LocalIdOf(ComObject::Id id) { return static_cast<uint32_t>(id & 0xFFFFFFFFu); }

const char kMissing[] = "missing";

// Every call into the page has this one shape: a function of the bridge and
// its arguments, each encoded as JSON, so no argument text is ever read as
// script.
QString BridgeCall(QLatin1StringView function, const QJsonArray& arguments) {
  const QByteArray listed = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
  return function + u'(' + QString::fromUtf8(listed.mid(1, listed.size() - 2)) + u')';
}

// A call sent without an answer; a document without the bridge skips it.
QString Statement(const QString& call) {
  return QStringLiteral("typeof __pageBridge !== 'undefined' && __pageBridge.") + call + u';';
}

}  // namespace

std::shared_ptr<PageBridge> PageBridge::Attach(QWebEnginePage* page) {
  std::shared_ptr<PageBridge> bridge(new PageBridge(page));
  QWebEngineScript script;
  script.setName(QStringLiteral("page-bridge"));
  script.setSourceCode(BridgeSource());
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(kWorld);
  script.setRunsOnSubFrames(false);
  page->scripts().insert(script);
  return bridge;
}

PageBridge::PageBridge(QWebEnginePage* page) : page_(page) {
  flush_timer_.setSingleShot(true);
  flush_timer_.setInterval(0);
  QObject::connect(&flush_timer_, &QTimer::timeout, [this] { SendPending(); });
  probe_timer_.setInterval(kHangProbeIntervalMs);
  QObject::connect(&probe_timer_, &QTimer::timeout, [this] { ProbeSilentRenderer(); });
  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, &listening_, [this](auto, int) {
    renderer_alive_ = false;
    EndWatch();
    WakeWaitingCall();
  });
  QObject::connect(page, &QWebEnginePage::loadStarted, &listening_,
                   [this] { renderer_alive_ = true; });
  // A load that failed or was stopped may leave the silent document in place.
  QObject::connect(page, &QWebEnginePage::loadFinished, &listening_, [this](bool ok) {
    if (ok) EndWatch();
  });
}

std::optional<QVariant> PageBridge::RunOnce(const QString& script, int timeout_ms) {
  if (!page_ || !renderer_alive_) return std::nullopt;
  auto answer = std::make_shared<std::optional<QVariant>>();
  QElapsedTimer sent;
  sent.start();
  page_->runJavaScript(script, kWorld, [answer](const QVariant& value) { *answer = value; });
  WaitForAnswer([&] { return answer->has_value() || !renderer_alive_ || !page_; }, timeout_ms);
  if (!answer->has_value()) {
    qCDebug(lcBridge) << "no answer in time:" << script.left(200);
    if (renderer_alive_ && page_) WatchSilentRenderer(sent);
    return std::nullopt;
  }
  EndWatch();
  return *answer;
}

void PageBridge::WatchSilentRenderer(const QElapsedTimer& silent_since) {
  if (silent_since_.isValid()) {
    // Calls in a row hold the probe's timer back; each one checks instead.
    EndRendererIfHung();
    return;
  }
  silent_since_ = silent_since;
  ++watch_round_;
  probe_timer_.start();
}

void PageBridge::ProbeSilentRenderer() {
  if (!page_ || !renderer_alive_ || !silent_since_.isValid()) {
    EndWatch();
    return;
  }
  if (EndRendererIfHung()) return;
  const std::weak_ptr<ObjectHost> self = weak_from_this();
  page_->runJavaScript(QLatin1String(kProbe), kWorld,
                       [self, round = watch_round_](const QVariant& value) {
                         const auto alive = std::static_pointer_cast<PageBridge>(self.lock());
                         if (alive && value.isValid() && alive->watch_round_ == round) {
                           alive->EndWatch();
                         }
                       });
}

bool PageBridge::EndRendererIfHung() {
  if (!page_ || !silent_since_.isValid() || silent_since_.elapsed() < kHungRendererMs) {
    return false;
  }
  // The next load starts a fresh renderer, so the unattended cycle recovers.
  const qint64 pid = page_->renderProcessPid();
  const qint64 silent_ms = silent_since_.elapsed();
  qCDebug(lcBridge) << "ending renderer" << pid << "silent for" << silent_ms << "ms";
  if (pid > 0) {
    if (renderer_ending_) renderer_ending_(silent_ms);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  EndWatch();
  return true;
}

void PageBridge::EndWatch() {
  if (!silent_since_.isValid()) return;
  silent_since_.invalidate();
  ++watch_round_;
  probe_timer_.stop();
}

std::optional<QVariant> PageBridge::Run(const QString& call, int timeout_ms) {
  const QString script = PendingScript() +
                         QStringLiteral("typeof __pageBridge === 'undefined' ? '") +
                         QLatin1String(kMissing) + QStringLiteral("' : __pageBridge.") + call;
  auto value = RunOnce(script, timeout_ms);
  if (value && value->toString() == QLatin1String(kMissing)) {
    // A document made before the bridge was installed (the first blank page).
    if (!page_) return std::nullopt;
    page_->runJavaScript(BridgeSource(), kWorld);
    value = RunOnce(script, timeout_ms);
    if (value && value->toString() == QLatin1String(kMissing)) return std::nullopt;
  }
  return value;
}

Variant PageBridge::ToVariant(const BridgeValue& value) {
  if (!value.object) return value.plain;
  const QString& token = value.object->document_token;
  const auto [known, added] = generations_.emplace(token, static_cast<uint32_t>(tokens_.size()));
  if (added) tokens_.push_back(token);
  return ComObject(shared_from_this(), MakeId(known->second, value.object->id));
}

ComObject PageBridge::Document(int timeout_ms) {
  const auto answer = Run(BridgeCall(QLatin1StringView("document"), {}), timeout_ms);
  if (!answer) return {};
  return ToVariant(DecodeBridgeValue(*answer)).ToObject();
}

std::optional<QJsonArray> PageBridge::InvokeArguments(ComObject::Id id, const Text& name,
                                                      InvokeKind kind, const Arguments& arguments) {
  const uint32_t generation = GenerationOf(id);
  if (generation >= tokens_.size()) return std::nullopt;
  QJsonArray encoded_arguments;
  for (const Variant& argument : arguments) {
    BridgeValue value{argument, std::nullopt};
    if (argument.IsObject()) {
      const ComObject object = argument.ToObject();
      if (object.Host() != this) return std::nullopt;
      value = {Variant(), PageObjectRef{tokens_[GenerationOf(object.ObjectId())],
                                        LocalIdOf(object.ObjectId())}};
    }
    encoded_arguments.append(EncodeBridgeValue(value));
  }
  const QString kind_code = kind == InvokeKind::kGet   ? QStringLiteral("g")
                            : kind == InvokeKind::kPut ? QStringLiteral("p")
                                                       : QStringLiteral("c");
  return QJsonArray{tokens_[generation], static_cast<qint64>(LocalIdOf(id)), ToQString(name),
                    kind_code, encoded_arguments};
}

InvokeResult PageBridge::Invoke(ComObject::Id id, const Text& name, InvokeKind kind,
                                const Arguments& arguments) {
  const std::optional<QJsonArray> invoke_arguments = InvokeArguments(id, name, kind, arguments);
  if (!invoke_arguments) return {};
  const auto answer =
      Run(BridgeCall(QLatin1StringView("invoke"), *invoke_arguments), kCallTimeoutMs);
  if (!answer) return {};
  const std::optional<BridgeValue> value = DecodeInvokeAnswer(*answer);
  if (!value) return {};
  return {true, ToVariant(*value)};
}

ComObject PageBridge::InvokeAhead(ComObject::Id id, const Text& name, InvokeKind kind,
                                  const Arguments& arguments) {
  std::optional<QJsonArray> invoke_arguments = InvokeArguments(id, name, kind, arguments);
  if (!invoke_arguments || !page_ || !renderer_alive_) return {};
  // Rides at the head of the next script sent to the page, as releases do, so
  // the object is under this number before any later call names it.
  uint32_t ahead_id;
  if (free_ahead_ids_.empty()) {
    ahead_id = kFirstAheadId | (next_ahead_++ & ~kFirstAheadId);
  } else {
    ahead_id = free_ahead_ids_.back();
    free_ahead_ids_.pop_back();
  }
  invoke_arguments->append(static_cast<qint64>(ahead_id));
  pending_.push_back(
      {Statement(BridgeCall(QLatin1StringView("invokeAhead"), *invoke_arguments)), 0, {}});
  ScheduleSend();
  return ComObject(shared_from_this(), MakeId(GenerationOf(id), ahead_id));
}

std::optional<std::vector<std::vector<Text>>> PageBridge::ReadEach(
    ComObject::Id id, const std::vector<Text>& names, const std::vector<Text>& candidates) {
  const uint32_t generation = GenerationOf(id);
  if (generation >= tokens_.size() || names.empty()) return std::nullopt;
  const auto listed = [](const std::vector<Text>& texts) {
    QJsonArray list;
    for (const Text& text : texts) list.append(ToQString(text));
    return list;
  };
  // No candidates go as null: every item read in full.
  const QJsonArray head{tokens_[generation], static_cast<qint64>(LocalIdOf(id)), listed(names),
                        candidates.empty() ? QJsonValue() : QJsonValue(listed(candidates))};
  // A long collection comes in parts, each read within the call's bound.
  std::vector<std::vector<Text>> rows;
  for (;;) {
    QJsonArray part_arguments = head;
    part_arguments.append(static_cast<qint64>(rows.size()));
    part_arguments.append(read_each_part_ms_);
    const auto answer =
        Run(BridgeCall(QLatin1StringView("readEach"), part_arguments), kCallTimeoutMs);
    if (!answer) return std::nullopt;
    std::optional<RowsAnswer> part = DecodeRowsAnswer(*answer);
    if (!part) return std::nullopt;
    const std::size_t got = part->rows.size();
    rows.insert(rows.end(), std::make_move_iterator(part->rows.begin()),
                std::make_move_iterator(part->rows.end()));
    if (part->complete) return rows;
    // A part that read nothing, or more than any collection holds, would go on forever.
    if (got == 0 || rows.size() > kMaxRows) return std::nullopt;
  }
}

void PageBridge::Release(ComObject::Id id) {
  const uint32_t generation = GenerationOf(id);
  if (generation >= tokens_.size()) return;
  const uint32_t local_id = LocalIdOf(id);
  if (pending_.empty() || !pending_.back().ahead.isEmpty() ||
      pending_.back().generation != generation) {
    pending_.push_back({QString(), generation, {}});
  }
  pending_.back().releases.push_back(local_id);
  if ((local_id & kFirstAheadId) != 0) free_ahead_ids_.push_back(local_id);
  if (++pending_release_count_ >= kReleaseBatch) {
    SendPending();
  } else {
    ScheduleSend();
  }
}

void PageBridge::ScheduleSend() {
  if (!flush_timer_.isActive()) flush_timer_.start();
}

QString PageBridge::PendingScript() {
  QString script;
  for (const PendingStep& step : pending_) {
    if (!step.ahead.isEmpty()) {
      script += step.ahead;
      continue;
    }
    QJsonArray list;
    for (uint32_t id : step.releases) list.append(static_cast<qint64>(id));
    script += Statement(BridgeCall(QLatin1StringView("release"), {tokens_[step.generation], list}));
  }
  pending_.clear();
  pending_release_count_ = 0;
  return script;
}

void PageBridge::SendPending() {
  const QString script = PendingScript();
  if (!script.isEmpty() && page_ && renderer_alive_) page_->runJavaScript(script, kWorld);
}

}  // namespace platform::qt
