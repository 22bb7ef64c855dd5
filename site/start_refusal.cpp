/*
 * Prints a refused start's reason and folder on stderr, then shows them in an OK box. A
 * single-shot timer asks the event loop to quit after kRefusalShownMs, so the box also ends when
 * nobody answers it.
 */
#include "site/start_refusal.h"

#include <cstdio>
#include <optional>

#include <QTimer>

#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_text.h"

namespace site {

void TellRefusal(platform::qt::QtEventLoop& loop, const std::string& reason,
                 const std::string& folder) {
  std::fprintf(stderr, "%s%s\n", reason.c_str(), folder.c_str());
  // Quitting closes every open box with its neutral answer.
  QTimer closing;
  closing.setSingleShot(true);
  // The lambda holds the loop by reference. The timer lives on this frame and is destroyed on
  // return, so it cannot fire after the box is gone.
  QObject::connect(&closing, &QTimer::timeout, [&loop] { loop.RequestQuit(); });
  closing.start(kRefusalShownMs);
  loop.ShowMessageBox(platform::qt::FromQString(QString::fromUtf8(reason.data(), reason.size()) +
                                                platform::qt::PathToQString(folder)),
                      std::nullopt, platform::MessageBoxButtons::kOk);
}

}  // namespace site
