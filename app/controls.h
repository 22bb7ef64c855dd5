// Placing the window's controls: each gets its name from the form and its
// place in its parent, and the look of its kind.
#pragma once

#include <QRect>
#include <QString>

#include "app/skin.h"

class QFrame;
class QLabel;
class QLineEdit;
class QWidget;

namespace app {

class PictureButton;

template <typename Widget>
Widget* Place(Widget* widget, const QString& name, QRect geometry) {
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  return widget;
}

QLabel* AddLabel(QWidget* parent, const QString& name, QRect geometry, const QString& text,
                 int pixel_size = 12);

// Frames are styled by role: "edit", "edit-wrong", "form" or "panel".
void SetFrameStyle(QFrame* frame, const QString& role);
QFrame* AddFrame(QWidget* parent, const QString& name, QRect geometry);

// An edit box inside the frame that holds it, the frame drawn as its border.
QLineEdit* AddEditBox(QWidget* parent, const QString& frame_name, QRect frame_geometry,
                      const QString& name, QRect geometry, const QString& initial_text);

PictureButton* AddPictureButton(QWidget* parent, const QString& name, QRect geometry,
                                ButtonFaces faces);
// Captioned with its name, or apart from it where another page has that caption.
PictureButton* AddCaptionButton(QWidget* parent, const QString& name, QRect geometry,
                                const QString& caption = {});

}  // namespace app
