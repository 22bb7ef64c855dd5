// Watches the cycle's steps: what each load came to, what each press chose,
// what the page's dialogs said, and the cycle as a whole once it has ended.
// Only observes: nothing here changes what the cycle does or when.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cycle/cycle_record.h"
#include "pageauto/page_automation.h"
#include "platform/browser_box.h"
#include "platform/event_loop.h"

namespace cycle {

class CycleRecorder {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // `cycle` as it stands with `step` added.
    virtual void StepMet(const CycleRecord& cycle, const StepRecord& step,
                         const ClockReading& at) = 0;
    // `cycle` with its verdict; not told for a stop that came between cycles.
    virtual void CycleEnded(const CycleRecord& cycle, const ClockReading& at) = 0;
  };
  using Clock = std::function<ClockReading()>;
  using ToUtf8 = std::function<std::string(const platform::Text&)>;

  // How long the cycle's last load is waited for before the cycle ends
  // without it: the cycle itself does not wait for it at all.
  static constexpr int32_t kLastLoadBoundMs = 30000;

  // Everything is borrowed. Listens to the browser box's loads while alive.
  CycleRecorder(platform::EventLoop& loop, platform::BrowserBox& browser, Clock clock,
                ToUtf8 to_utf8, Listener& listener);
  ~CycleRecorder();
  CycleRecorder(const CycleRecorder&) = delete;
  CycleRecorder& operator=(const CycleRecorder&) = delete;

  // A cycle begins; one still open ends first.
  void CycleStarted();
  // Steps are named in the code page, as the captions pressed are.
  // A load was asked for; how it came out is read at the next step.
  void LoadAsked(const platform::Text& step, const platform::Text& address);
  // A press found the page to be the login page and was not made.
  void PressSkipped(const platform::Text& step);
  // A press was made (`chosen`) or found nothing (none).
  void Pressed(const platform::Text& step, const std::optional<pageauto::PressChoice>& chosen);
  // The cycle's last load has been asked for: the cycle ends when it ends.
  void CycleDone();
  // The schedule was stopped and `login_address` asked for; the cycle open,
  // if any, ends with that load, as stopped.
  void Stopped(const platform::Text& login_address);

  int64_t CyclesStarted() const { return last_number_; }

 private:
  StepRecord NewStep(const platform::Text& step);
  void ResolvePendingLoad();
  void Record(StepRecord step);
  void BeginEnding(bool stopped);
  void FinishEnding();

  platform::EventLoop& loop_;
  platform::BrowserBox& browser_;
  Clock clock_;
  ToUtf8 to_utf8_;
  Listener& listener_;
  std::unique_ptr<platform::Timer> last_load_bound_;

  std::optional<CycleRecord> open_;
  std::optional<StepRecord> pending_load_;
  bool ending_ = false;
  bool lone_stop_ = false;  // a stop between cycles: journalled, no cycle of its own
  int64_t last_number_ = 0;
};

}  // namespace cycle
