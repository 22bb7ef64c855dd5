#include "cycle/cycle_recorder.h"

#include <utility>

namespace cycle {
namespace {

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

}  // namespace

CycleRecorder::CycleRecorder(platform::EventLoop& loop, platform::BrowserBox& browser, Clock clock,
                             ToUtf8 to_utf8, std::vector<CycleSink*> sinks)
    : loop_(loop),
      browser_(browser),
      clock_(std::move(clock)),
      to_utf8_(std::move(to_utf8)),
      sinks_(std::move(sinks)),
      troubled_(sinks_.size(), false) {
  last_load_bound_ = loop_.CreateTimer([this] {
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

void CycleRecorder::CycleStarted() {
  if (ending_) FinishEnding();
  // A cycle started inside another's wait ends the one it interrupts.
  if (open_) {
    ResolvePendingLoad();
    BeginEnding(false);
    FinishEnding();
  }
  CycleRecord cycle;
  cycle.number = ++last_number_;
  cycle.started = clock_();
  open_ = std::move(cycle);
}

StepRecord CycleRecorder::NewStep(const platform::Text& step) {
  StepRecord record;
  record.step = to_utf8_(step);
  record.at = clock_();  // a load's is when it was asked for
  return record;
}

void CycleRecorder::LoadAsked(const platform::Text& step, const platform::Text& address) {
  if (!open_) return;
  ResolvePendingLoad();
  StepRecord load = NewStep(step);
  load.address_asked = to_utf8_(address);
  pending_load_ = std::move(load);
  if (stopping_) {
    stopping_ = false;
    BeginEnding(true);
  }
}

void CycleRecorder::ResolvePendingLoad() {
  if (!pending_load_) return;
  StepRecord load = std::move(*pending_load_);
  pending_load_.reset();
  const platform::LoadReport report = browser_.LastLoad();
  load.outcome = LoadOutcome(report.phase);
  if (load.outcome == Outcome::kHttpError) load.http_status = report.http_status;
  load.load_ms = report.load_ms;
  load.address_shown = report.address_shown;
  load.title = report.title;
  Record(std::move(load));
}

void CycleRecorder::PressSkipped(const platform::Text& step) {
  if (!open_) return;
  ResolvePendingLoad();
  StepRecord press = NewStep(step);
  press.outcome = Outcome::kLoggedOut;
  press.address_shown = browser_.LastLoad().address_shown;
  Record(std::move(press));
}

void CycleRecorder::Pressed(const platform::Text& step,
                            const std::optional<pageauto::PressChoice>& chosen) {
  if (!open_) return;
  ResolvePendingLoad();
  StepRecord press = NewStep(step);
  const platform::LoadReport report = browser_.LastLoad();
  press.address_shown = report.address_shown;
  if (chosen) {
    press.outcome = Outcome::kPressed;
    press.element = ChosenElement{
        to_utf8_(chosen->tag), to_utf8_(chosen->type),
        to_utf8_(chosen->caption.empty() ? chosen->address : chosen->caption), chosen->position};
  } else {
    // A page whose renderer is gone has no elements: that, not the page, is the news.
    press.outcome = report.phase == platform::LoadReport::Phase::kRendererGone
                        ? Outcome::kRendererGone
                        : Outcome::kNoMatch;
  }
  Record(std::move(press));
}

void CycleRecorder::Record(StepRecord step) {
  step.dialog_texts = browser_.TakeDialogTexts();
  open_->steps.push_back(std::move(step));
  const CycleRecord& cycle = *open_;
  Tell([&](CycleSink& sink) { sink.StepMet(cycle, cycle.steps.back()); });
}

void CycleRecorder::CycleDone() {
  if (!open_) return;
  BeginEnding(false);
}

void CycleRecorder::Stopping() {
  if (ending_) FinishEnding();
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

void CycleRecorder::BeginEnding(bool stopped) {
  open_->stopped = stopped;
  ending_ = true;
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
  ResolvePendingLoad();
  CycleRecord cycle = std::move(*open_);
  open_.reset();
  const bool lone = lone_stop_;
  lone_stop_ = false;
  cycle.verdict = VerdictOf(cycle.steps);
  if (lone) return;
  CycleEnd end;
  end.at = clock_();
  // A cycle stopped by the operator says nothing of the back end.
  if (!cycle.stopped) {
    const AlertDecision decision = NextAlert(alert_, *cycle.verdict, cycle.started.epoch_seconds);
    alert_ = decision.next;
    end.alert = decision.alert;
    end.failed_for_s = decision.failed_for;
  }
  Tell([&](CycleSink& sink) { sink.CycleEnded(cycle, end); });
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
