#include "cycle/cycle_recorder.h"

#include <utility>

namespace cycle {

Outcome LoadOutcome(platform::LoadReport::Phase phase) {
  using Phase = platform::LoadReport::Phase;
  switch (phase) {
    case Phase::kFinished: return Outcome::kFinished;
    case Phase::kHttpError: return Outcome::kHttpError;
    case Phase::kNetworkError: return Outcome::kNetworkError;
    case Phase::kRendererGone: return Outcome::kRendererGone;
    case Phase::kNone:
    case Phase::kLoading: break;
  }
  return Outcome::kStillLoading;
}

CycleRecorder::CycleRecorder(platform::EventLoop& loop, platform::BrowserBox& browser, Clock clock,
                             ToUtf8 to_utf8, std::vector<CycleSink*> sinks,
                             std::vector<RoundPartner*> partners, PictureTaker* pictures)
    : browser_(browser),
      clock_(std::move(clock)),
      to_utf8_(std::move(to_utf8)),
      sinks_(std::move(sinks)),
      partners_(std::move(partners)),
      pictures_(pictures),
      troubled_(sinks_.size(), false) {
  last_load_bound_ = loop.CreateTimer([this] {
    platform::SetTimerPeriod(*last_load_bound_, 0);
    if (ending_) FinishEnding();
  });
  browser_.SetLoadEndedListener([this] {
    if (ending_ && browser_.LastLoad().phase != platform::LoadReport::Phase::kLoading) {
      FinishEnding();
    }
  });
}

CycleRecorder::~CycleRecorder() { browser_.SetLoadEndedListener({}); }

void CycleRecorder::CycleStarted(int64_t cycle) {
  // A cycle waiting only for its last load is over: that load is its last step.
  if (ending_) FinishEnding();
  if (open_) {
    ending_early_ = Verdict::kCutShort;
    FinishEnding();
  }
  TellSchedule(true);
  for (RoundPartner* partner : partners_) partner->RoundStarted();
  CycleRecord record;
  record.number = cycle;
  record.started = clock_();
  last_number_ = cycle;
  open_ = std::move(record);
}

StepRecord CycleRecorder::NewStep(StepKind kind, const platform::Text& pressed) {
  StepRecord record;
  record.kind = kind;
  if (IsPress(kind)) record.pressed = to_utf8_(pressed);
  record.at = clock_();  // a load's is when it was asked for
  return record;
}

void CycleRecorder::LoadAsked(int64_t cycle, StepKind kind, const platform::Text& address) {
  ResolvePending();
  StepRecord load = NewStep(kind);
  load.address_asked = to_utf8_(address);
  pending_load_ = std::move(load);
  pending_cycle_ = cycle;
  if (stopping_ && open_) {
    // The stop's load is the last step of whatever it stopped.
    stopping_ = false;
    pending_cycle_ = open_->number;
    if (!lone_stop_) ending_early_ = Verdict::kStopped;
  }
}

void CycleRecorder::ResolvePendingLoad() {
  if (!pending_load_) return;
  StepRecord load = *std::exchange(pending_load_, std::nullopt);
  const platform::LoadReport report = browser_.LastLoad();
  load.outcome = LoadOutcome(report.phase);
  if (load.outcome == Outcome::kHttpError) load.http_status = report.http_status;
  load.load_ms = report.load_ms;
  load.address_shown = report.address_shown;
  load.title = report.title;
  Record(pending_cycle_, std::move(load));
  for (auto& [cycle, note] : std::exchange(notes_after_load_, {})) Record(cycle, std::move(note));
}

void CycleRecorder::ResolvePendingPress() {
  if (!pending_press_) return;
  StepRecord press = *std::exchange(pending_press_, std::nullopt);
  // Taken once, now: a failure the box sees later than its request's
  // taking is not told.
  press.set_off = browser_.TakeRequests();
  Record(pending_press_cycle_, std::move(press), /*texts_taken=*/true);
  for (auto& [cycle, note] : std::exchange(notes_after_load_, {})) Record(cycle, std::move(note));
}

void CycleRecorder::ResolvePending() {
  ResolvePendingPress();
  ResolvePendingLoad();
}

void CycleRecorder::PressSkipped(int64_t cycle, StepKind kind, const platform::Text& pressed) {
  ResolvePending();
  StepRecord press = NewStep(kind, pressed);
  press.outcome = Outcome::kLoggedOut;
  press.address_shown = browser_.LastLoad().address_shown;
  Record(cycle, std::move(press));
}

void CycleRecorder::PressAbout(int64_t /*cycle*/) {
  // A press before is over: the next press is its next step. A load waiting
  // is read after the press as ever, so its dialogs stay its own.
  ResolvePendingPress();
  browser_.TakeRequests();
}

void CycleRecorder::Pressed(int64_t cycle, StepKind kind, const platform::Text& pressed,
                            const std::optional<pageauto::PressChoice>& chosen) {
  ResolvePending();
  StepRecord press = NewStep(kind, pressed);
  const platform::LoadReport report = browser_.LastLoad();
  press.address_shown = report.address_shown;
  if (!chosen) {
    // A page whose renderer is gone has no elements: that, not the page, is the news.
    press.outcome = report.phase == platform::LoadReport::Phase::kRendererGone
                        ? Outcome::kRendererGone
                        : Outcome::kNoMatch;
    Record(cycle, std::move(press));
    return;
  }
  press.outcome = Outcome::kPressed;
  press.element = ChosenElement{
      to_utf8_(chosen->tag), to_utf8_(chosen->type),
      to_utf8_(chosen->caption.empty() ? chosen->address : chosen->caption), chosen->position};
  // The page's dialogs so far are the press's, as with any step; the
  // requests it sets off are waited for until the next step.
  press.dialog_texts = browser_.TakeDialogTexts();
  press.renderers_ended = browser_.TakeRendererEndings();
  pending_press_ = std::move(press);
  pending_press_cycle_ = cycle;
}

void CycleRecorder::IntervalHeld(int64_t cycle) { NoteInterval(cycle, Outcome::kHeld); }

void CycleRecorder::IntervalDropped(int64_t cycle) { NoteInterval(cycle, Outcome::kDropped); }

void CycleRecorder::NoteInterval(int64_t cycle, Outcome outcome) {
  StepRecord note = NewStep(StepKind::kInterval);
  note.outcome = outcome;
  // A firing inside a load's wait says nothing of that load, which is read
  // later; nor inside a press's of what it set off.
  if (pending_load_ || pending_press_) {
    notes_after_load_.emplace_back(cycle, std::move(note));
    return;
  }
  Record(cycle, std::move(note));
}

void CycleRecorder::Record(int64_t cycle, StepRecord step, bool texts_taken) {
  if (!texts_taken) {
    step.dialog_texts = browser_.TakeDialogTexts();
    step.renderers_ended = browser_.TakeRendererEndings();
  }
  CycleRecord older;  // a cycle ended before the latest that ended: its number alone
  older.number = cycle;
  CycleRecord* owner = &older;
  if (open_ && open_->number == cycle) {
    owner = &*open_;
  } else if (ended_ && ended_->number == cycle) {
    owner = &*ended_;
  }
  // Taken now, while the box still shows what the step met: the next step's
  // load is asked only after this one is recorded. A stop between cycles
  // belongs to no cycle of its own.
  const bool lone_stop = lone_stop_ && open_ && owner == &*open_;
  if (pictures_ != nullptr && !lone_stop && FirstGoneWrong(owner->steps, step)) {
    step.shot = pictures_->TakePicture(cycle, step);
  }
  owner->steps.push_back(std::move(step));
  const CycleRecord& record = *owner;
  Tell([&](CycleSink& sink) { sink.StepMet(record, record.steps.back()); });
}

void CycleRecorder::CycleDone(int64_t cycle) {
  // A cycle cut short that got to its end anyway has ended already.
  if (!open_ || open_->number != cycle) return;
  BeginEnding();
}

void CycleRecorder::Stopping() {
  if (ending_) FinishEnding();
  // Told at every stop, also one while nothing ran: an operator's stop is
  // what keeps a schedule off across restarts.
  TellSchedule(false);
  if (!open_) {
    // Journalled under the number of the cycle it followed.
    CycleRecord lone;
    lone.number = last_number_;
    lone.started = clock_();
    open_ = std::move(lone);
    lone_stop_ = true;
  }
  stopping_ = true;
}

void CycleRecorder::ProgramEnding() {
  stopping_ = false;
  if (!open_) return;
  if (!lone_stop_) ending_early_ = Verdict::kStopped;
  FinishEnding();
}

void CycleRecorder::Restore(const JournalHistory& history) {
  alert_ = history.alert;
  raised_by_ = history.raised_by;
  Tell([&](CycleSink& sink) { sink.Restored(history); });
  for (RoundPartner* partner : partners_) partner->Restored(history);
}

void CycleRecorder::ScheduleResumed(const ClockReading& first_cycle) {
  const ClockReading at = clock_();
  TellSchedule(true);
  Tell([&](CycleSink& sink) { sink.ScheduleResumed(at, first_cycle); });
}

void CycleRecorder::Report(const Delivery& delivery) {
  Tell([&](CycleSink& sink) { sink.DeliveryMet(delivery); });
}

void CycleRecorder::BeginEnding() {
  ending_ = true;
  // Read after the browser was told: a load asked is loading from then on.
  if (!pending_load_ || browser_.LastLoad().phase != platform::LoadReport::Phase::kLoading) {
    FinishEnding();
    return;
  }
  platform::SetTimerPeriod(*last_load_bound_, kLastLoadBoundMs);
}

void CycleRecorder::FinishEnding() {
  platform::SetTimerPeriod(*last_load_bound_, 0);
  ending_ = false;
  if (!open_) return;
  ResolvePending();
  CycleRecord cycle = *std::exchange(open_, std::nullopt);
  const std::optional<Verdict> early = std::exchange(ending_early_, std::nullopt);
  if (std::exchange(lone_stop_, false)) return;
  cycle.met = VerdictOf(cycle.steps);
  cycle.verdict = early.value_or(cycle.met);
  CycleEnd end;
  end.verdict = *cycle.verdict;
  end.at = clock_();
  if (!EndedEarly(end.verdict)) {
    const AlertDecision decision = NextAlert(alert_, end.verdict, cycle.started.epoch_seconds);
    alert_ = decision.next;
    if (decision.alert == Alert::kRaise) raised_by_ = end.verdict;
    end.alert = decision.alert;
    end.failed_for_s = decision.failed_for;
  }
  ended_ = cycle;
  Tell([&](CycleSink& sink) { sink.CycleEnded(cycle, end); });
  for (RoundPartner* partner : partners_) partner->RoundEnded(cycle, end);
}

void CycleRecorder::KeepAliveMet(const StepRecord& step) {
  KeepAliveRecord keepalive;
  keepalive.cycle = last_number_;
  keepalive.step = step;
  CycleEnd change;
  change.at = clock_();
  const AlertDecision decision =
      KeepAliveAlert(alert_, raised_by_, step.outcome, step.at.epoch_seconds);
  alert_ = decision.next;
  change.alert = decision.alert;
  change.failed_for_s = decision.failed_for;
  change.verdict = decision.alert == Alert::kRaise ? Verdict::kLoggedOut : Verdict::kOk;
  if (decision.alert == Alert::kRaise) raised_by_ = Verdict::kLoggedOut;
  Tell([&](CycleSink& sink) { sink.KeepAliveMet(keepalive, change); });
  for (RoundPartner* partner : partners_) partner->KeepAliveMet(keepalive, change);
}

void CycleRecorder::TellSchedule(bool running) {
  if (running && schedule_running_) return;
  schedule_running_ = running;
  Tell([running](CycleSink& sink) { sink.ScheduleChanged(running); });
  for (RoundPartner* partner : partners_) partner->ScheduleChanged(running);
}

void CycleRecorder::Tell(const std::function<void(CycleSink&)>& what) {
  for (CycleSink* sink : sinks_) what(*sink);
  for (std::size_t i = 0; i < sinks_.size(); ++i) {
    const std::string trouble = sinks_[i]->Trouble();
    const bool troubled = !trouble.empty();
    if (troubled == troubled_[i]) continue;
    troubled_[i] = troubled;
    for (CycleSink* other : sinks_) {
      if (other != sinks_[i]) other->SinkTrouble(*sinks_[i], trouble);
    }
  }
}

}  // namespace cycle
