// What the alert command's and the webhook's tests share: the Qt loop their
// processes, threads and queued reports need, a report that keeps what it is
// told, and the cycles that raise and clear an alert.
#pragma once

#include <string>
#include <vector>

#include <QCoreApplication>

#include "alerts/alert_event.h"
#include "cycle/cycle_record.h"
#include "cycle/cycle_sink.h"
#include "tests/support/qt_support.h"
#include "tests/support/row_names.h"

namespace alert_support {

using test_support::RowName;

// Once per test program; never destroyed, as QCoreApplication wants.
inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "app_unit_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

struct Deliveries final : cycle::DeliveryReport {
  void Report(const cycle::Delivery& delivery) override { got.push_back(delivery); }
  // Keeps the loop running until `count` have come (bounded).
  bool AwaitCount(std::size_t count, int bound_ms = 10000) {
    return test_support::WaitFor([&] { return got.size() >= count; }, bound_ms);
  }
  std::vector<cycle::Delivery> got;
};

// The value of `key` in the delivery's details, or "(none)".
inline std::string Detail(const cycle::Delivery& delivery, const std::string& key) {
  for (const auto& [name, value] : delivery.details) {
    if (name == key) return value;
  }
  return "(none)";
}

// Cycle `number`, started at `started`, ended with `verdict`, and the alert
// its end brings.
struct EndedCycle {
  cycle::CycleRecord record;
  cycle::CycleEnd end;
};
inline EndedCycle Ended(int64_t number, cycle::Verdict verdict, cycle::Alert alert,
                        cycle::LocalTime started = {2026, 5, 1, 4, 5, 6, 480}) {
  EndedCycle ended;
  ended.record.number = number;
  ended.record.started.local = started;
  ended.record.verdict = verdict;
  ended.record.met = verdict;
  ended.end.verdict = verdict;
  ended.end.alert = alert;
  return ended;
}

}  // namespace alert_support
