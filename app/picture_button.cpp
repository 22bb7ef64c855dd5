#include "app/picture_button.h"

#include <QPainter>

namespace app {

PictureButton::PictureButton(ButtonFaces faces, QWidget* parent)
    : QAbstractButton(parent), faces_(std::move(faces)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // Repainted as the mouse comes and goes, for the highlighted face.
  setAttribute(Qt::WA_Hover);
}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Faded while it cannot be pressed (a test send under way, say): the faces
  // alone would not tell.
  if (!isEnabled()) painter.setOpacity(0.45);
  const bool highlighted = isEnabled() && (isDown() || underMouse());
  painter.drawPixmap(rect(), highlighted ? faces_.highlighted : faces_.normal);
}

}  // namespace app
