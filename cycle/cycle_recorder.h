// The one observer of the cycle: makes a record of each step as met (what a
// load came to, what a press chose, what the page's dialogs said), ends each
// cycle with its verdict and the alert's next state, and hands every record to
// the sinks. Whether a sink is in trouble is decided here, once for all sinks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cycle/cycle_observer.h"
#include "cycle/cycle_record.h"
#include "cycle/cycle_sink.h"
#include "cycle/verdict.h"
#include "platform/browser_box.h"
#include "platform/event_loop.h"

namespace cycle {

// A load's phase as its step's outcome: one not ended (or never started)
// when it was read is still loading.
Outcome LoadOutcome(platform::LoadReport::Phase phase);

// Where the recorder asks for a picture of the page at a cycle's first step
// that went wrong (journal/step_pictures.h), before any sink hears of it.
class PictureTaker {
 public:
  virtual ~PictureTaker() = default;
  // The picture's name for the step's `shot`; empty when none is taken.
  virtual std::string TakePicture(int64_t cycle, const StepRecord& step) = 0;
};

class CycleRecorder final : public CycleObserver, public DeliveryReport {
 public:
  using Clock = std::function<ClockReading()>;
  // For the texts of the code page: steps, addresses asked, pressed elements.
  using ToUtf8 = std::function<std::string(const platform::Text&)>;

  // How long the cycle's last load is waited for before the cycle ends
  // without it: the cycle itself does not wait for it at all.
  static constexpr int32_t kLastLoadBoundMs = 30000;

  // Everything is borrowed. Listens to the browser box's loads while alive.
  // Without `pictures`, no step has a picture.
  CycleRecorder(platform::EventLoop& loop, platform::BrowserBox& browser, Clock clock,
                ToUtf8 to_utf8, std::vector<CycleSink*> sinks,
                std::vector<RoundPartner*> partners = {}, PictureTaker* pictures = nullptr);
  ~CycleRecorder() override;
  CycleRecorder(const CycleRecorder&) = delete;
  CycleRecorder& operator=(const CycleRecorder&) = delete;

  // A cycle still open ends first: cut short, unless it was only waiting for
  // its last load.
  void CycleStarted(int64_t cycle) override;
  // How the load came out is read at the next step.
  void LoadAsked(int64_t cycle, StepKind kind, const platform::Text& address) override;
  void PressSkipped(int64_t cycle, StepKind kind, const platform::Text& pressed) override;
  // What the page asked for before is forgotten.
  void PressAbout(int64_t cycle) override;
  // A press made is told at the next step, with the requests the page made
  // until then.
  void Pressed(int64_t cycle, StepKind kind, const platform::Text& pressed,
               const std::optional<pageauto::PressChoice>& chosen) override;
  void IntervalHeld(int64_t cycle) override;
  void IntervalDropped(int64_t cycle) override;
  void CycleDone(int64_t cycle) override;
  // The cycle open, if any, takes the login page's load as its last step and
  // ends as stopped; a stop between cycles is journalled under the number of
  // the cycle before.
  void Stopping() override;
  // The cycle open ends at once, as stopped, with its steps as they stand.
  void ProgramEnding() override;

  // The schedule that ran when the tool last ended is taken up again, its
  // first cycle due at `first_cycle`: on from now, as after 开始挂机.
  void ScheduleResumed(const ClockReading& first_cycle);

  // A keep-alive between rounds as judged: told under the number of the round
  // before, with what it does to the alert (KeepAliveAlert), to every sink and
  // partner.
  void KeepAliveMet(const StepRecord& step);

  // Tells every sink, whenever it comes.
  void Report(const Delivery& delivery) override;

  // Takes up the alert where the journal left it, so a failure that goes on
  // past a restart is no new alert and the first ok clears it, and tells the
  // sinks. Before the first cycle.
  void Restore(const JournalHistory& history);

 private:
  StepRecord NewStep(StepKind kind, const platform::Text& pressed = {});
  void ResolvePendingLoad();
  void ResolvePendingPress();
  // Both, before a step of another kind.
  void ResolvePending();
  // `step` as met by cycle `cycle`: the open one's, or a leftover of one that
  // has ended, told under that one's number. The page's dialogs and renderer
  // endings since the step before go with it, unless `texts_taken`.
  void Record(int64_t cycle, StepRecord step, bool texts_taken = false);
  void NoteInterval(int64_t cycle, Outcome outcome);
  // Ends the open cycle when its last load ends (or its bound passes).
  void BeginEnding();
  void FinishEnding();
  // Tells every sink, then whichever sink's trouble began or ended to the rest.
  void Tell(const std::function<void(CycleSink&)>& what);
  // The schedule went on (told only when it was off) or off: the sinks, then the partner.
  void TellSchedule(bool running);

  platform::BrowserBox& browser_;
  Clock clock_;
  ToUtf8 to_utf8_;
  std::vector<CycleSink*> sinks_;
  std::vector<RoundPartner*> partners_;
  PictureTaker* pictures_;
  std::vector<bool> troubled_;  // by sink, as last told
  std::unique_ptr<platform::Timer> last_load_bound_;

  std::optional<CycleRecord> open_;
  std::optional<Verdict> ending_early_;  // how the open cycle ends, if early
  // The latest cycle that ended while its handler may still take steps.
  std::optional<CycleRecord> ended_;
  std::optional<StepRecord> pending_load_;
  int64_t pending_cycle_ = 0;                // the cycle that asked for the pending load
  std::optional<StepRecord> pending_press_;  // made, waiting for what it sets off
  int64_t pending_press_cycle_ = 0;
  // The interval's firings met while a load or press was pending: told after it, so
  // that the journal keeps the order in which things happened.
  std::vector<std::pair<int64_t, StepRecord>> notes_after_load_;
  bool ending_ = false;
  bool stopping_ = false;   // the next load is the stop's
  bool lone_stop_ = false;  // a stop between cycles: journalled, no cycle of its own
  int64_t last_number_ = 0;
  bool schedule_running_ = false;
  AlertState alert_;
  Verdict raised_by_ = Verdict::kOk;  // while the alert is on: the verdict that raised it
};

}  // namespace cycle
