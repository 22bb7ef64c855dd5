// The site's metrics for Prometheus, served as text on /metrics at the
// address site.ini gives, so the operator's own monitoring sees the cycles.
// A sink of the cycles: values are set on the GUI thread as the cycles go, and
// read by the HTTP server's threads through the client library's thread-safe
// metrics.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cycle/cycle_sink.h"
#include "site/site_settings.h"

namespace prometheus {
class Counter;
class Exposer;
class Gauge;
class Registry;
}  // namespace prometheus

namespace service {

// What the endpoint reads from elsewhere in the tool, on the GUI thread, at
// each thing it is told.
struct MetricsSources {
  std::string site;  // the site folder's name, any bytes: the label gets valid UTF-8
  std::function<int64_t()> interval_seconds;
  std::function<uint64_t()> journal_write_failures;
};

class MetricsEndpoint final : public cycle::CycleSink {
 public:
  // Listens at once. An empty host is loopback (site::HostOrLoopback); any other must be a
  // numeric IPv4 address or "localhost" (no IPv6 here). An address that
  // cannot be used or listened on is the sink's trouble (told on stderr and in
  // the window by the other sinks);
  // the rest of the tool goes on without metrics.
  MetricsEndpoint(const site::ListenAddress& address, MetricsSources sources);
  ~MetricsEndpoint() override;
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  // The latest verdict, the last end, the last good cycle and the alert as the
  // journal left them; the counters start from this run.
  void Restored(const cycle::JournalHistory& history) override;
  void StepMet(const cycle::CycleRecord& cycle, const cycle::StepRecord& step) override;
  void CycleEnded(const cycle::CycleRecord& cycle, const cycle::CycleEnd& end) override;
  // Counted by outcome; a good one's time, and the alert it raised or cleared.
  void KeepAliveMet(const cycle::KeepAliveRecord& keepalive,
                    const cycle::CycleEnd& change) override;
  void ScheduleChanged(bool running) override;
  // "指标地址无法监听：<address>" (or 无效) when nothing is served.
  std::string Trouble() const override { return trouble_; }

  // The port served, 0 when nothing is.
  int Port() const { return port_; }

 private:
  void Sample();
  void SetAlert(const cycle::CycleEnd& change);

  MetricsSources sources_;
  std::shared_ptr<prometheus::Registry> registry_;
  std::unique_ptr<prometheus::Exposer> exposer_;
  int port_ = 0;
  std::string trouble_;

  // Indexed by cycle::Verdict and by the press outcomes' order in kPressOutcomes.
  std::vector<prometheus::Counter*> cycles_;
  std::vector<prometheus::Gauge*> last_verdict_;
  std::vector<prometheus::Counter*> presses_;
  std::vector<prometheus::Counter*> keepalives_;  // by kKeepAliveOutcomes
  prometheus::Gauge* last_good_keepalive_ = nullptr;
  prometheus::Gauge* last_end_ = nullptr;
  prometheus::Gauge* last_good_ = nullptr;
  prometheus::Gauge* alert_active_ = nullptr;
  prometheus::Gauge* schedule_running_ = nullptr;
  prometheus::Gauge* interval_ = nullptr;
  prometheus::Counter* journal_failures_ = nullptr;
  uint64_t journal_failures_seen_ = 0;
};

}  // namespace service
