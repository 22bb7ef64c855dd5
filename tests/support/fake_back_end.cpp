/*
 * Implements the recording fakes: loads, aside loads, presses, panel and label changes, page
 * selections and period changes each become a line on a Timeline, stamped with virtual seconds
 * since the timeline began. FakeBrowserBox resolves a requested address through its redirect table
 * and then its phase table, gives the document window the matching fake document, and calls the
 * load-ended listener unless the phase is kLoading.
 */
#include "tests/support/fake_back_end.h"

#include <tuple>

namespace test_support {

void Timeline::Record(const std::string& what) {
  const int64_t ms = loop_.Now() - origin_ms_;
  // Whole seconds, with the millisecond remainder appended only when nonzero: 1500 ms gives
  // "1.500", 2000 ms gives "2".
  std::string stamp = std::to_string(ms / 1000);
  if (ms % 1000 != 0) stamp += "." + std::to_string(ms % 1000);
  lines_.push_back(stamp + " " + what);
}

std::vector<std::string> Timeline::Only(const std::vector<std::string>& prefixes) const {
  std::vector<std::string> kept;
  for (const std::string& line : lines_) {
    // Everything after the first space, so the stamp is never matched against a prefix.
    const std::string event = line.substr(line.find(' ') + 1);
    for (const std::string& prefix : prefixes) {
      // rfind at position 0 tests only for a leading match; the break keeps a line from being kept
      // twice when several prefixes match.
      if (event.rfind(prefix, 0) == 0) {
        kept.push_back(line);
        break;
      }
    }
  }
  return kept;
}

FakeBrowserBox::FakeBrowserBox(FakeWindowTree& windows, Timeline& timeline)
    : windows_(windows),
      timeline_(timeline),
      box_(windows.Add("QtBrowserBox")),
      document_window_(windows.Add(platform::kBrowserServerClassName, box_)) {}

FakeDom& FakeBrowserBox::AddPage(const Text& address) {
  auto& page = pages_[address];
  // Adding a page for an address that has one replaces it with a fresh document.
  page = std::make_shared<FakeDom>();
  page->SetDocumentProperty("URL", address);
  page->OnClick([this](const FakeElement& element) { timeline_.Record("press " + element.Id()); });
  return *page;
}

void FakeBrowserBox::SetUrl(const Text& url) {
  // An empty address leaves the page as it is.
  if (url.empty()) return;
  timeline_.Record("load " + url);
  std::tie(shown_, redirects_) = Followed(url);
  const auto page = pages_.find(shown_);
  // An address without a page gets an empty object.
  windows_.GiveDocument(document_window_,
                        page == pages_.end() ? ComObject() : page->second->Document());
  std::tie(phase_, http_status_) = PhaseAt(shown_);
  // A kLoading phase never reports an end, which is how a hanging load is simulated.
  if (phase_ != platform::LoadReport::Phase::kLoading && load_ended_) load_ended_();
}

std::pair<Text, std::vector<Text>> FakeBrowserBox::Followed(const Text& address) const {
  // At most 20 redirects are followed; a loop between A and B, asked for A, stops after 20 with A
  // shown.
  Text shown = address;
  std::vector<Text> redirects;
  // Bounded, as a browser gives up on a redirect loop.
  for (auto next = redirects_by_address_.find(shown);
       next != redirects_by_address_.end() && redirects.size() < 20;
       next = redirects_by_address_.find(shown)) {
    shown = next->second;
    redirects.push_back(shown);
  }
  return {shown, redirects};
}

std::pair<platform::LoadReport::Phase, int> FakeBrowserBox::PhaseAt(const Text& address) const {
  const auto phase = phases_.find(address);
  // An address with no phase set finishes at once with status 0.
  if (phase == phases_.end()) return {platform::LoadReport::Phase::kFinished, 0};
  return phase->second;
}

void FakeBrowserBox::LoadAside(const Text& address,
                               std::function<void(const platform::AsideReport&)> done) {
  timeline_.Record("aside " + address);
  platform::AsideReport report;
  std::tie(report.load.address_shown, report.redirects) = Followed(address);
  std::tie(report.load.phase, report.load.http_status) = PhaseAt(report.load.address_shown);
  // A still-loading aside load never calls done, as SetUrl never ends such a load.
  if (report.load.phase == platform::LoadReport::Phase::kLoading) return;
  done(report);
}

void FakeBrowserBox::EndRenderer() {
  phase_ = platform::LoadReport::Phase::kRendererGone;
  windows_.GiveDocument(document_window_, ComObject());
  if (load_ended_) load_ended_();
}

platform::LoadReport FakeBrowserBox::LastLoad() const {
  platform::LoadReport report;
  report.phase = phase_;
  report.http_status = http_status_;
  report.address_shown = shown_;
  return report;
}

std::vector<Text> FakeBrowserBox::TakeDialogTexts() {
  std::vector<Text> taken;
  // Swapping empties the stored texts, so each dialog text is handed out once.
  taken.swap(dialog_texts_);
  return taken;
}

void FakeCycleView::ShowCountdownPanel(bool visible) {
  panel_shown_ = visible;
  timeline_.Record(visible ? "panel shown" : "panel hidden");
}

void FakeCycleView::SetCountdownText(const Text& text) {
  label_ = text;
  timeline_.Record("label " + text);
}

void FakeCycleView::SelectPage(Page page) { timeline_.Record("page " + std::to_string(page)); }

void RecordingTimer::SetPeriod(int32_t period_ms) {
  const int32_t before = timer_->Period();
  timer_->SetPeriod(period_ms);
  // Comparing before and after records only real changes, and records the period the inner timer
  // reports rather than the one asked for.
  if (timer_->Period() != before) timeline_.Record(name_ + " " + std::to_string(timer_->Period()));
}

}  // namespace test_support
