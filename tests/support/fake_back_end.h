// A back end in memory for the collection cycle: a browser box whose pages are
// fake documents, a window that records what it shows, and timers that record
// their periods, all on one timeline in virtual time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cycle/cycle_view.h"
#include "platform/browser_box.h"
#include "platform/event_loop.h"
#include "tests/support/fake_dom.h"
#include "tests/support/fake_window_tree.h"
#include "tests/support/simulated_event_loop.h"

namespace test_support {

// "<seconds> <what>" lines, in the order things happened.
class Timeline {
 public:
  // Times are counted from the loop's time when the timeline starts.
  explicit Timeline(const SimulatedEventLoop& loop) : loop_(loop), origin_ms_(loop.Now()) {}
  void Record(const std::string& what);
  // The lines whose event starts with one of `prefixes`.
  std::vector<std::string> Only(const std::vector<std::string>& prefixes) const;
  const std::vector<std::string>& All() const { return lines_; }

 private:
  const SimulatedEventLoop& loop_;
  int64_t origin_ms_;
  std::vector<std::string> lines_;
};

// Pages by address, each document's URL its address; an address without a
// page shows a document that answers nothing. Loads are recorded as "load
// <address asked for>", presses as "press <id>".
class FakeBrowserBox : public platform::BrowserBox {
 public:
  FakeBrowserBox(FakeWindowTree& windows, Timeline& timeline);

  FakeDom& AddPage(const Text& address);
  // From now on a load of `from` is sent on to `to`, as a back end's redirect.
  void Redirect(const Text& from, const Text& to) { redirects_by_address_[from] = to; }
  // From now on a load of `from` is answered where it was asked.
  void EndRedirect(const Text& from) { redirects_by_address_.erase(from); }
  // From now on a load of `address` (where it ends, after redirects) comes to
  // `phase`; kLoading never ends. Loads otherwise finish at once.
  void SetLoadPhase(const Text& address, platform::LoadReport::Phase phase, int http_status = 0) {
    phases_[address] = {phase, http_status};
  }
  // As if the page had opened a dialog with `text`.
  void OpenDialog(const Text& text) { dialog_texts_.push_back(text); }
  // From now on the box sees the page's requests, none until one is made.
  void SeeRequests() { requests_.emplace(); }
  // As if the page had made `request`, seen by a box that sees requests.
  void MakeRequest(const platform::PageRequest& request) {
    if (requests_) requests_->push_back(request);
  }
  // As if the renderer had ended: told as a load's end.
  void EndRenderer();
  // As if the box had ended a silent renderer, for `why`.
  void NoteRendererEnding(const std::string& why) { renderer_endings_.push_back(why); }

  void SetUrl(const Text& url) override;
  WindowHandle Handle() const override { return box_; }
  std::vector<Text> Redirects() const override { return redirects_; }
  platform::LoadReport LastLoad() const override;
  std::vector<Text> TakeDialogTexts() override;
  std::vector<std::string> TakeRendererEndings() override {
    return std::exchange(renderer_endings_, {});
  }
  std::optional<std::vector<platform::PageRequest>> TakeRequests() override {
    if (!requests_) return std::nullopt;
    return std::exchange(*requests_, {});
  }
  void SetLoadEndedListener(std::function<void()> listener) override {
    load_ended_ = std::move(listener);
  }
  void SleepWhenQuiet(int32_t quiet_ms, const Text& wake_address) override {
    timeline_.Record("sleep when quiet " + std::to_string(quiet_ms) + ", woken by hand to " +
                     wake_address);
  }
  void WakeAhead() override { timeline_.Record("wake ahead"); }
  // Recorded as "aside <address>"; follows the redirects and load phases set,
  // as SetUrl does, and answers at once unless the phase is kLoading (never).
  // The page shown is left as it is.
  void LoadAside(const Text& address,
                 std::function<void(const platform::AsideReport&)> done) override;
  const Text& Shown() const { return shown_; }
  // Each picture asked for is kept by its path, "<path> of <address shown>",
  // and told written (or not, after WritePicturesFailing) at once; no file is
  // made.
  bool SavePicture(const std::string& path, std::function<void(bool written)> written) override {
    pictures_asked.push_back(path + " of " + shown_);
    written(!pictures_failing_);
    return true;
  }
  void WritePicturesFailing(bool failing) { pictures_failing_ = failing; }
  std::vector<std::string> pictures_asked;

 private:
  // Where a load of `address` ends, and the redirects on the way.
  std::pair<Text, std::vector<Text>> Followed(const Text& address) const;
  std::pair<platform::LoadReport::Phase, int> PhaseAt(const Text& address) const;

  FakeWindowTree& windows_;
  Timeline& timeline_;
  WindowHandle box_;
  WindowHandle document_window_;
  std::map<Text, std::shared_ptr<FakeDom>> pages_;  // shared: a page hands out references to itself
  std::map<Text, Text> redirects_by_address_;
  std::vector<Text> redirects_;
  Text shown_;
  std::map<Text, std::pair<platform::LoadReport::Phase, int>> phases_;
  platform::LoadReport::Phase phase_ = platform::LoadReport::Phase::kNone;
  int http_status_ = 0;
  std::vector<Text> dialog_texts_;
  std::vector<std::string> renderer_endings_;
  std::optional<std::vector<platform::PageRequest>> requests_;
  std::function<void()> load_ended_;
  bool pictures_failing_ = false;
};

// Records "panel shown|hidden", "label <text>" and "page <n>".
class FakeCycleView : public cycle::CycleView {
 public:
  explicit FakeCycleView(Timeline& timeline) : timeline_(timeline) {}
  void ShowCountdownPanel(bool visible) override;
  void SetCountdownText(const Text& text) override;
  void SelectPage(Page page) override;
  const Text& Label() const { return label_; }
  bool PanelShown() const { return panel_shown_; }

 private:
  Timeline& timeline_;
  Text label_;
  bool panel_shown_ = false;
};

// A timer that records "<name> <period>" on every write that changes its period.
class RecordingTimer : public platform::Timer {
 public:
  RecordingTimer(std::unique_ptr<platform::Timer> timer, std::string name, Timeline& timeline)
      : timer_(std::move(timer)), name_(std::move(name)), timeline_(timeline) {}
  void SetPeriod(int32_t period_ms) override;
  int32_t Period() const override { return timer_->Period(); }

 private:
  std::unique_ptr<platform::Timer> timer_;
  std::string name_;
  Timeline& timeline_;
};

}  // namespace test_support
