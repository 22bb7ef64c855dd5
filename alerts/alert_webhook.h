// The site's alert webhook: each alert raised and cleared, and a test, POSTed
// as JSON that the common group-chat bots take as it is, off the window's
// thread, bounded, and tried again after growing pauses before giving up.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QTimer>

#include "alerts/alert_channel.h"
#include "platform/http_client.h"

namespace alerts {

// Real time, never scaled: they guard a server of the operator's.
struct WebhookBounds {
  int attempt_ms = 10000;
  // Before each further attempt; one attempt more than pauses in all.
  std::vector<int> pauses_ms{5000, 20000, 60000};
};

class AlertWebhook final : public AlertChannel {
 public:
  // What one POST came to.
  struct Answer {
    long status = 0;    // 0: no answer
    std::string error;  // why there was no answer
    QByteArray body;    // the answer's first bytes
  };

  // An attempt that failed and will be tried again, told as it comes.
  struct Retry {
    int attempt = 0;  // 1 for the first
    Answer answer;
    int pause_ms = 0;  // until the next
  };
  using RetryTold = std::function<void(const Retry&)>;

  // `address` an http:// or https:// address; empty: none. Posts through
  // `http` (borrowed), from a worker thread; outcomes go to `report`
  // (borrowed), and each attempt to be tried again to `retry_told`.
  AlertWebhook(platform::HttpClient& http, AlertSite site, std::string address,
               cycle::DeliveryReport* report, WebhookBounds bounds = {}, RetryTold retry_told = {});
  // Stops an attempt under way at once.
  ~AlertWebhook() override;

  void Configure(const std::string& address) override { address_ = address; }
  bool Configured() const override { return !address_.empty(); }

  // The address as it may be shown: scheme://host[:port]/path, without its
  // credentials, query and fragment, which may hold the key.
  static std::string ShownAddress(const std::string& address);

 protected:
  void Begin(const AlertEvent& event) override;

 private:
  void Attempt();
  void Attempted(const Answer& answer);

  platform::HttpClient& http_;
  std::string address_;
  WebhookBounds bounds_;
  std::string posting_;  // the address of the delivery under way
  QByteArray body_;
  int attempts_ = 0;
  QTimer pause_;
  std::thread worker_;
  std::atomic<bool> stopping_{false};
  RetryTold retry_told_;
};

}  // namespace alerts
