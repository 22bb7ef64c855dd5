// What the collection cycle tells of its steps as it takes them. It only
// listens: nothing an observer does changes what the cycle does or when. The
// base does nothing, and is what a cycle hears by default.
#pragma once

#include <optional>

#include "pageauto/page_automation.h"
#include "platform/text.h"

namespace cycle {

class CycleObserver {
 public:
  virtual ~CycleObserver() = default;

  // A cycle begins (开始挂机 or the interval).
  virtual void CycleStarted() {}
  // A load was asked for. Steps and addresses are in the code page, as the
  // captions pressed are.
  virtual void LoadAsked(const platform::Text& /*step*/, const platform::Text& /*address*/) {}
  // A press found the page to be the login page and was not made.
  virtual void PressSkipped(const platform::Text& /*step*/) {}
  // A press was made (`chosen`) or found nothing (none).
  virtual void Pressed(const platform::Text& /*step*/,
                       const std::optional<pageauto::PressChoice>& /*chosen*/) {}
  // The cycle's last load has been asked for: the cycle ends when it ends.
  virtual void CycleDone() {}
  // The schedule is stopping; the login page's load follows.
  virtual void Stopping() {}
};

// The observer that does nothing, for a cycle nobody watches.
CycleObserver& NoCycleObserver();

}  // namespace cycle
