// A start that cannot go on says why on the terminal and in a message box, then
// ends. Nobody may be there to click (a service's private display), so the box
// closes by itself.
#pragma once

#include <string>

namespace platform::qt {
class QtEventLoop;
}

namespace site {

// Real time, whatever the schedule's time scale: the box waits for a person.
constexpr int kRefusalShownMs = 10000;

// Prints `reason` (UTF-8) and `folder` on stderr, then shows them in a box
// until it is answered or kRefusalShownMs have passed.
void TellRefusal(platform::qt::QtEventLoop& loop, const std::string& reason,
                 const std::string& folder);

}  // namespace site
