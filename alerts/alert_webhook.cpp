#include "alerts/alert_webhook.h"

#include <curl/curl.h>

#include <memory>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>
#include <QUrl>

#include "platform/posix/curl_stop.h"

using namespace Qt::Literals::StringLiterals;

namespace alerts {
namespace {

constexpr int kAnswerBytes = 4096;
constexpr const char* kUserAgent = "quorvin-assistant";

struct Received {
  QByteArray bytes;
};

std::size_t Keep(char* data, std::size_t size, std::size_t count, void* context) {
  auto* received = static_cast<Received*>(context);
  const std::size_t length = size * count;
  const auto room = static_cast<std::size_t>(kAnswerBytes - received->bytes.size());
  received->bytes.append(data, static_cast<qsizetype>(std::min(room, length)));
  return length;  // the rest is read and dropped: a long answer is no failure
}

// "10 s", "0.2 s".
std::string Seconds(int ms) { return QString::number(ms / 1000.0).toStdString() + " s"; }

// One POST, on a worker thread. Redirects are not followed: a POST handed on
// to another host would take the alert where the operator did not send it.
AlertWebhook::Answer Post(const std::string& address, const QByteArray& body, int bound_ms,
                          std::atomic<bool>* stopping) {
  AlertWebhook::Answer answer;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    answer.error = "cannot start a request";
    return answer;
  }
  curl_slist* raw_headers = nullptr;
  for (const char* header : {"Content-Type: application/json; charset=utf-8", "Expect:"}) {
    raw_headers = curl_slist_append(raw_headers, header);
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw_headers,
                                                                      curl_slist_free_all);
  Received received;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(bound_ms));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(bound_ms));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  platform::posix::StopTransferWhenSet(handle, *stopping);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Keep);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  const CURLcode result = curl_easy_perform(handle);
  if (result == CURLE_OPERATION_TIMEDOUT) {
    answer.error = "timed out after " + Seconds(bound_ms);
  } else if (result != CURLE_OK) {
    // libcurl's own words for the code: they never hold the address.
    answer.error = curl_easy_strerror(result);
  } else {
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = received.bytes;
  }
  return answer;
}

// Worth another attempt: no answer, or the server's trouble rather than the
// request's.
bool Passing(const AlertWebhook::Answer& answer) {
  return answer.status == 0 || answer.status >= 500 || answer.status == 408 || answer.status == 429;
}

// A bot answers 200 with a non-zero errcode when it refuses the message (a
// wrong key, too many messages). Its errmsg is not kept: it may quote the key.
std::optional<QJsonObject> Refusal(const QByteArray& body) {
  const QJsonObject answer = QJsonDocument::fromJson(body).object();
  const QJsonValue code = answer.value(u"errcode"_s);
  if (!code.isDouble() || code.toDouble() == 0) return std::nullopt;
  return answer;
}

}  // namespace

AlertWebhook::AlertWebhook(AlertSite site, std::string address, WebhookBounds bounds)
    : AlertChannel("webhook", std::move(site)),
      address_(std::move(address)),
      bounds_(std::move(bounds)) {
  // libcurl's global set-up, here on the window's thread before any worker.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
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

QByteArray AlertWebhook::Body(const AlertSite& site, const AlertEvent& event) {
  QJsonObject json{{u"msgtype"_s, u"text"_s}};
  for (const auto& [key, value] : AlertFields(site, event)) {
    if (key == u"text"_s) {
      json.insert(key, QJsonObject{{u"content"_s, value}});
    } else {
      json.insert(key, value);
    }
  }
  return QJsonDocument(json).toJson(QJsonDocument::Compact);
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
    QMetaObject::invokeMethod(
        this,
        [this] {
          Attempted({0, "no address set", {}});
        },
        Qt::QueuedConnection);
    return;
  }
  worker_ = std::thread([this, address = posting_, body = body_, bound = bounds_.attempt_ms] {
    const Answer answer = Post(address, body, bound, &stopping_);
    // Dropped by Qt if this object has gone meanwhile (its destructor joins
    // this thread first).
    QMetaObject::invokeMethod(
        this, [this, answer] { Attempted(answer); }, Qt::QueuedConnection);
  });
}

void AlertWebhook::Attempted(const Answer& answer) {
  const std::optional<QJsonObject> refusal =
      answer.status >= 200 && answer.status < 300 ? Refusal(answer.body) : std::nullopt;
  const bool ok = answer.status >= 200 && answer.status < 300 && !refusal;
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
  if (refusal) {
    details.emplace_back("errcode",
                         QString::number(refusal->value(u"errcode"_s).toDouble()).toStdString());
  }
  details.emplace_back("attempts", std::to_string(attempts_));
  Finish(ok, std::move(details), u8"webhook 无法送达：" + ShownAddress(posting_));
}

}  // namespace alerts
