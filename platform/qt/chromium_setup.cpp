#include "platform/qt/chromium_setup.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtGlobal>

namespace platform::qt {
namespace {

QtMessageHandler next_handler = nullptr;

// What Qt says at every start once it is told not to load OpenGL: expected,
// and no fault of the operator's.
bool SaysOpenGLIsMissing(const QString& message) {
  return message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL")) ||
         message.startsWith(QLatin1String("No suitable graphics backend found"));
}

void LeaveOutOpenGLWarnings(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
  if (type == QtWarningMsg && SaysOpenGLIsMissing(message)) return;
  next_handler(type, context, message);
}

}  // namespace

void PrepareChromium() {
  // Qt WebEngine prints its whole start-up configuration on every start, which
  // an operator takes for an error. QT_LOGGING_RULES overrides this rule, so
  // "qt.webenginecontext.info=true" there brings the dump back.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // Background fetches of Chromium's own would only fail and retry on a closed
  // network. The back end must run at full speed whether or not its page is
  // shown, so no throttling of background or occluded pages either.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-background-timer-throttling")) {
    flags +=
        " --disable-background-networking --disable-component-update"
        " --disable-background-timer-throttling --disable-renderer-backgrounding"
        " --disable-backgrounding-occluded-windows"
        " --disable-features=IntensiveWakeUpThrottling";
  }
  // Chromium keeps a second zygote ready for processes that run unsandboxed;
  // here the GPU and network services run inside the browser process and no
  // such process starts, so it held some 10 MB of every site for nothing.
  // Should one start, it is launched directly. Renderers keep their sandbox.
  if (!flags.contains("--no-unsandboxed-zygote")) flags += " --no-unsandboxed-zygote";
  // The back end's pages are plain and mostly still, and the machines this runs
  // on unattended seldom have a GPU: there OpenGL is a software rasteriser that
  // costs several times what Chromium's own software compositing and a raster
  // scene graph cost for the same page (measured while collecting: 3.5 % of a
  // core against 1.5 %). QT_QUICK_BACKEND set beforehand wins.
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  if (qgetenv("QT_QUICK_BACKEND") == "software") {
    if (!flags.contains("--disable-gpu")) flags += " --disable-gpu";
    // Then nothing draws with OpenGL, yet the X platform would still load it
    // for the shared context: the software rasteriser and its compiler, some
    // 35 MB of each site's memory and a slower start.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
      qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  // The context Qt WebEngine shares when OpenGL draws; without OpenGL there is
  // none to make.
  if (qgetenv("QT_XCB_GL_INTEGRATION") != "none") {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  } else if (next_handler == nullptr) {
    next_handler = qInstallMessageHandler(LeaveOutOpenGLWarnings);
  }
}

}  // namespace platform::qt
