#include "service/metrics_endpoint.h"

#include <arpa/inet.h>

#include <array>
#include <exception>
#include <utility>

#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include "cycle/verdict.h"
#include "platform/qt/qt_text.h"
#include "version.h"

namespace service {
namespace {

using cycle::Outcome;
using cycle::Verdict;

constexpr const auto& kVerdicts = cycle::kEveryVerdict;
constexpr std::array kPressOutcomes = {Outcome::kPressed, Outcome::kNoMatch, Outcome::kLoggedOut,
                                       Outcome::kRendererGone};
constexpr std::array kKeepAliveOutcomes = {Outcome::kFinished,     Outcome::kLoggedOut,
                                           Outcome::kHttpError,    Outcome::kNetworkError,
                                           Outcome::kStillLoading, Outcome::kRendererGone};

// The counter of `outcome` among `counters`, one per value of `outcomes`.
template <std::size_t kCount>
void CountOutcome(const std::vector<prometheus::Counter*>& counters,
                  const std::array<Outcome, kCount>& outcomes, Outcome outcome) {
  for (std::size_t i = 0; i < kCount; ++i) {
    if (outcomes[i] == outcome) counters[i]->Increment();
  }
}

// The server gives each connection a thread of its own until its request is
// in, so a client that sends its header slowly, or never, holds one. A bound
// on the whole header (and each request) hands the thread back, and the
// program's end waits no longer than that; enough threads that a scrape finds
// one free while many such clients hold theirs. A Prometheus scrape sends its
// header at once.
constexpr char kRequestTimeoutMs[] = "2000";
constexpr char kServerThreads[] = "100";

// The address as the operator reads it in a message.
std::string Shown(const site::ListenAddress& address) {
  const std::string host = site::HostOrLoopback(address.host);
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(address.port);
}

// The one listening address handed to the HTTP server, or empty when `address`
// names none it can use. Only a canonical numeric IPv4 form goes: the server
// reads a bare port as every interface, a comma as a second listener, a name
// by the resolver and an octet over 255 wrapped round; and it is built without
// IPv6.
std::string ServerAddress(const site::ListenAddress& address) {
  // The server would ask the resolver for a name: localhost is loopback here.
  std::string host = site::HostOrLoopback(address.host);
  if (host == "localhost") host = "127.0.0.1";
  char text[INET_ADDRSTRLEN] = {};
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1 &&
      inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr) {
    return text + (":" + std::to_string(address.port));
  }
  return {};
}

template <typename Metric, typename Value, std::size_t kCount>
std::vector<Metric*> OnePerValue(prometheus::Family<Metric>& family, const char* label,
                                 const std::array<Value, kCount>& values,
                                 const char* (*token)(Value)) {
  std::vector<Metric*> metrics;
  for (const Value value : values) metrics.push_back(&family.Add({{label, token(value)}}));
  return metrics;
}

// A family of gauges or counters, by its builder, named and described.
template <typename Builder>
auto& Family(Builder builder, prometheus::Registry& registry, const char* name, const char* help) {
  return builder.Name(name).Help(help).Register(registry);
}

// The one series of a family without labels.
template <typename Builder>
auto* Lone(Builder builder, prometheus::Registry& registry, const char* name, const char* help) {
  return &Family(builder, registry, name, help).Add({});
}

}  // namespace

MetricsEndpoint::MetricsEndpoint(const site::ListenAddress& address, MetricsSources sources)
    : sources_(std::move(sources)), registry_(std::make_shared<prometheus::Registry>()) {
  using prometheus::BuildCounter;
  using prometheus::BuildGauge;
  prometheus::Registry& registry = *registry_;

  Family(BuildGauge(), registry, "quorvin_site_info",
         "The site this tool runs, and the tool's version; always 1")
      .Add({{"site", platform::qt::ValidUtf8(sources_.site)}, {"version", QUORVIN_VERSION}})
      .Set(1);
  cycles_ = OnePerValue(Family(BuildCounter(), registry, "quorvin_cycles_total",
                               "Cycles ended since the program started, by verdict"),
                        "verdict", kVerdicts, cycle::VerdictToken);
  last_verdict_ = OnePerValue(Family(BuildGauge(), registry, "quorvin_last_cycle_verdict",
                                     "1 for the verdict of the latest cycle, 0 for the others"),
                              "verdict", kVerdicts, cycle::VerdictToken);
  last_end_ = Lone(BuildGauge(), registry, "quorvin_last_cycle_end_timestamp_seconds",
                   "When the latest cycle ended; 0 before the first");
  last_good_ = Lone(BuildGauge(), registry, "quorvin_last_good_cycle_timestamp_seconds",
                    "When the latest cycle with the verdict ok ended; 0 before the first");
  alert_active_ = Lone(BuildGauge(), registry, "quorvin_alert_active",
                       "1 while the operator's alert is raised");
  schedule_running_ = Lone(BuildGauge(), registry, "quorvin_schedule_running",
                           "1 while the schedule runs; a stopped site expects no cycles");
  interval_ = Lone(BuildGauge(), registry, "quorvin_cycle_interval_seconds",
                   "The set time between the starts of cycles");
  presses_ = OnePerValue(Family(BuildCounter(), registry, "quorvin_presses_total",
                                "Press steps since the program started, by outcome"),
                         "outcome", kPressOutcomes, cycle::OutcomeToken);
  keepalives_ =
      OnePerValue(Family(BuildCounter(), registry, "quorvin_keepalives_total",
                         "Keep-alive loads between rounds since the program started, by outcome"),
                  "outcome", kKeepAliveOutcomes, cycle::OutcomeToken);
  last_good_keepalive_ =
      Lone(BuildGauge(), registry, "quorvin_last_good_keepalive_timestamp_seconds",
           "When the latest keep-alive that found the log-in alive was asked; 0 before the first");
  journal_failures_ = Lone(BuildCounter(), registry, "quorvin_journal_write_failures_total",
                           "Journal lines that could not be written");
  Sample();

  const std::string server_address = ServerAddress(address);
  if (server_address.empty()) {
    trouble_ = u8"指标地址无效：" + Shown(address);
  } else {
    try {
      exposer_ = std::make_unique<prometheus::Exposer>(
          std::vector<std::string>{"listening_ports", server_address, "num_threads", kServerThreads,
                                   "request_timeout_ms", kRequestTimeoutMs});
      exposer_->RegisterCollectable(registry_);
      const std::vector<int> ports = exposer_->GetListeningPorts();
      port_ = ports.empty() ? 0 : ports.front();
    } catch (const std::exception&) {
      // The server says only that it could not start: in use, not an address
      // of this machine, or no right to the port. port_ is still 0: dropped below.
    }
    if (port_ == 0) {
      exposer_.reset();
      trouble_ = u8"指标地址无法监听：" + Shown(address);
    }
  }
  // Told as the sink's trouble, once, on stderr and in the window, like any
  // other sink's: not here as well.
}

MetricsEndpoint::~MetricsEndpoint() = default;

void MetricsEndpoint::StepMet(const cycle::CycleRecord& /*cycle*/, const cycle::StepRecord& step) {
  if (cycle::IsPress(step.kind)) CountOutcome(presses_, kPressOutcomes, step.outcome);
  Sample();
}

void MetricsEndpoint::KeepAliveMet(const cycle::KeepAliveRecord& keepalive,
                                   const cycle::CycleEnd& change) {
  CountOutcome(keepalives_, kKeepAliveOutcomes, keepalive.step.outcome);
  if (keepalive.step.outcome == Outcome::kFinished) {
    last_good_keepalive_->Set(static_cast<double>(keepalive.step.at.epoch_seconds));
  }
  SetAlert(change);
  Sample();
}

void MetricsEndpoint::Restored(const cycle::JournalHistory& history) {
  if (!history.cycles.empty()) {
    for (std::size_t i = 0; i < kVerdicts.size(); ++i) {
      last_verdict_[i]->Set(kVerdicts[i] == *history.cycles.back().verdict ? 1 : 0);
    }
  }
  if (history.last_end) last_end_->Set(static_cast<double>(history.last_end->epoch_seconds));
  if (history.last_good_keepalive) {
    last_good_keepalive_->Set(static_cast<double>(history.last_good_keepalive->epoch_seconds));
  }
  if (history.last_good_end) {
    last_good_->Set(static_cast<double>(history.last_good_end->epoch_seconds));
  }
  alert_active_->Set(history.alert_active() ? 1 : 0);
  Sample();
}

void MetricsEndpoint::CycleEnded(const cycle::CycleRecord& /*cycle*/, const cycle::CycleEnd& end) {
  const Verdict verdict = end.verdict;
  for (std::size_t i = 0; i < kVerdicts.size(); ++i) {
    const bool this_one = kVerdicts[i] == verdict;
    if (this_one) cycles_[i]->Increment();
    last_verdict_[i]->Set(this_one ? 1 : 0);
  }
  const auto at = static_cast<double>(end.at.epoch_seconds);
  last_end_->Set(at);
  if (verdict == Verdict::kOk) last_good_->Set(at);
  SetAlert(end);
  Sample();
}

void MetricsEndpoint::SetAlert(const cycle::CycleEnd& change) {
  if (change.alert == cycle::Alert::kRaise) alert_active_->Set(1);
  if (change.alert == cycle::Alert::kCleared) alert_active_->Set(0);
}

void MetricsEndpoint::ScheduleChanged(bool running) {
  schedule_running_->Set(running ? 1 : 0);
  Sample();
}

void MetricsEndpoint::Sample() {
  if (sources_.interval_seconds) interval_->Set(static_cast<double>(sources_.interval_seconds()));
  if (sources_.journal_write_failures) {
    const uint64_t failures = sources_.journal_write_failures();
    if (failures > journal_failures_seen_) {
      journal_failures_->Increment(static_cast<double>(failures - journal_failures_seen_));
      journal_failures_seen_ = failures;
    }
  }
}

}  // namespace service
