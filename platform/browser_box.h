// The embedded browser box as the rest of the program sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/page_request.h"
#include "platform/text.h"
#include "platform/window_tree.h"

namespace platform {

// How the latest load of the main frame stands, as far as the box knows now.
struct LoadReport {
  enum class Phase {
    kNone,          // nothing loaded yet
    kLoading,       // started, not yet ended
    kFinished,      // the page loaded
    kHttpError,     // the server answered with an error status
    kNetworkError,  // no answer, or the engine showed its own error page
    kRendererGone,  // the page's renderer process ended
  };
  Phase phase = Phase::kNone;
  int http_status = 0;  // with kHttpError
  // From the ask to the end; while loading, so far. 0 before any load.
  int64_t load_ms = 0;
  // UTF-8, as the page has them: reported, never compared with the code page.
  std::string address_shown;
  std::string title;
};

// What a load aside (BrowserBox::LoadAside) came to: `load` never loading but
// for a load still not ended when its bound passed.
struct AsideReport {
  LoadReport load;
  std::vector<Text> redirects;  // where the back end sent it, in order
  bool visible_password_input = false;
};

class BrowserBox {
 public:
  virtual ~BrowserBox() = default;
  // Starts loading and returns at once. An empty address leaves the page as it is.
  virtual void SetUrl(const Text& url) = 0;
  virtual WindowHandle Handle() const = 0;
  // The addresses the back end redirected the page's latest navigation to, in
  // order, whoever started it; empty when it was answered where it was asked.
  virtual std::vector<Text> Redirects() const = 0;
  virtual LoadReport LastLoad() const = 0;
  // The messages of the page's own dialogs answered since the last call,
  // oldest first, in UTF-8; the box forgets them.
  virtual std::vector<std::string> TakeDialogTexts() = 0;
  // Why the box ended a renderer of the page since the last call (one text
  // each, UTF-8, oldest first); the box forgets them.
  virtual std::vector<std::string> TakeRendererEndings() = 0;
  // The requests the page made since the last call, oldest first, each with
  // the failure seen for it so far; the box forgets them. None from a box
  // that cannot see the page's requests.
  virtual std::optional<std::vector<PageRequest>> TakeRequests() { return std::nullopt; }
  // Told, from the event loop, whenever a load of the main frame ends however
  // it ends; an empty function stops telling.
  virtual void SetLoadEndedListener(std::function<void()> listener) = 0;
  // Frees the page's renderer once nothing has been asked of the box and no
  // load has started for `quiet_ms` (real time), showing a word that the page
  // sleeps; the next SetUrl wakes it. The operator wakes it at once with a
  // click on the word or a key in its window: the page then loads
  // `wake_address`, never again the one it slept on. A box that cannot sleep
  // stays as it is.
  virtual void SleepWhenQuiet(int32_t /*quiet_ms*/, const Text& /*wake_address*/) {}
  // Starts a sleeping page's renderer again ahead of the next SetUrl, which
  // then loads at once instead of waiting for it; the word that the page
  // sleeps stays until then. A box awake stays as it is.
  virtual void WakeAhead() {}
  // Loads `address` in a page of its own, with the page's cookies but never
  // shown and running none of the back end's scripts, and tells `done` from
  // the event loop once it has ended or kAsideBoundMs (real time) has passed;
  // the page shown, asleep or awake, is left as it is. Told never when the box
  // goes first.
  static constexpr int32_t kAsideBoundMs = 30000;
  virtual void LoadAside(const Text& address, std::function<void(const AsideReport&)> done) = 0;
  // Takes a picture of the box as it stands now and writes it as a PNG file
  // at `path` (its folder made if missing) away from the event loop, which
  // it never holds up for the writing. `written` is told once, on the thread
  // that wrote, whether the file was written: it must touch nothing of the
  // event loop's. False, and `written` never told, when the box takes no
  // picture (it cannot, or cannot now).
  virtual bool SavePicture(const std::string& /*path*/,
                           std::function<void(bool written)> /*written*/) {
    return false;
  }
};

}  // namespace platform
