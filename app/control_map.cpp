#include "app/control_map.h"

#include <QWidget>

namespace app {

void PrintControls(const QWidget& window, std::FILE* out) {
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (widget->objectName().isEmpty()) continue;
    const QPoint at = widget->mapTo(&window, QPoint(0, 0));
    std::fprintf(out, "control %s %d %d %d %d\n", widget->objectName().toUtf8().constData(), at.x(),
                 at.y(), widget->width(), widget->height());
  }
  std::fflush(out);
}

}  // namespace app
