#include "alerts/alert_webhook.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace alerts {
namespace {

constexpr std::size_t kAnswerBytes = 4096;
constexpr const char* kUserAgent = "quorvin-assistant";
constexpr const char* kContentType = "application/json; charset=utf-8";

AlertWebhook::Answer Received(const platform::HttpAnswer& answer, int bound_ms) {
  return {answer.status, answer.timed_out ? TimedOutAfter(bound_ms) : answer.error,
          QByteArray::fromStdString(answer.body)};
}

// Worth another attempt: no answer, or the server's trouble rather than the
// request's.
bool Passing(const AlertWebhook::Answer& answer) {
  return answer.status == 0 || answer.status >= 500 || answer.status == 408 || answer.status == 429;
}

// A bot answers 200 with a non-zero errcode when it refuses the message (a
// wrong key, too many messages). Its errmsg is not kept: it may quote the key.
std::optional<double> RefusalCode(const QByteArray& body) {
  const QJsonValue code = QJsonDocument::fromJson(body).object().value(u"errcode"_s);
  if (!code.isDouble() || code.toDouble() == 0) return std::nullopt;
  return code.toDouble();
}

// The JSON posted for `event`.
QByteArray Body(const AlertSite& site, const AlertEvent& event) {
  QJsonObject json{{u"msgtype"_s, u"text"_s}};
  for (const auto& [key, value] : AlertFields(site, event)) {
    json.insert(key, key == u"text"_s ? QJsonValue(QJsonObject{{u"content"_s, value}}) : value);
  }
  return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

}  // namespace

AlertWebhook::AlertWebhook(platform::HttpClient& http, AlertSite site, std::string address,
                           cycle::DeliveryReport* report, WebhookBounds bounds,
                           RetryTold retry_told)
    : AlertChannel("webhook", std::move(site), report),
      http_(http),
      address_(std::move(address)),
      bounds_(std::move(bounds)),
      retry_told_(std::move(retry_told)) {
  pause_.setSingleShot(true);
  connect(&pause_, &QTimer::timeout, this, [this] { Attempt(); });
}

AlertWebhook::~AlertWebhook() {
  stopping_ = true;
  if (worker_.joinable()) worker_.join();
}

std::string AlertWebhook::ShownAddress(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return "(invalid address)";
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
      .toString(QUrl::FullyEncoded)
      .toStdString();
}

void AlertWebhook::Begin(const AlertEvent& event) {
  posting_ = address_;
  body_ = Body(Site(), event);
  attempts_ = 0;
  Attempt();
}

void AlertWebhook::Attempt() {
  if (worker_.joinable()) worker_.join();  // the last attempt's, done already
  ++attempts_;
  if (posting_.empty()) {
    // Unset after the event was queued.
    Later([this] { Attempted({0, "no address set", {}}); });
    return;
  }
  // The request is the worker's own copy; the client is safe from any thread.
  worker_ = std::thread(
      [this, request = platform::HttpPost{posting_, kContentType, body_.toStdString(), kUserAgent,
                                          bounds_.attempt_ms, kAnswerBytes, &stopping_}] {
        const Answer answer = Received(http_.Post(request), request.bound_ms);
        // Dropped by Qt if this object has gone meanwhile (its destructor joins
        // this thread first).
        Later([this, answer] { Attempted(answer); });
      });
}

void AlertWebhook::Attempted(const Answer& answer) {
  const bool answered = answer.status >= 200 && answer.status < 300;
  const std::optional<double> refusal = answered ? RefusalCode(answer.body) : std::nullopt;
  const bool ok = answered && !refusal;
  const auto pauses = bounds_.pauses_ms.size();
  if (!ok && Passing(answer) && static_cast<std::size_t>(attempts_) <= pauses &&
      !posting_.empty()) {
    const int pause_ms = bounds_.pauses_ms[attempts_ - 1];
    pause_.start(pause_ms);
    if (retry_told_) retry_told_({attempts_, answer, pause_ms});
    return;
  }
  Details details;
  if (answer.status != 0) details.emplace_back("status", std::to_string(answer.status));
  if (!answer.error.empty()) details.emplace_back("error", answer.error);
  if (refusal) details.emplace_back("errcode", QString::number(*refusal).toStdString());
  details.emplace_back("attempts", std::to_string(attempts_));
  Finish(ok, std::move(details), u8"webhook 无法送达：" + ShownAddress(posting_));
}

}  // namespace alerts
