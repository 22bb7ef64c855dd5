#include "app/controls.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "app/picture_button.h"
#include "app/settings_boxes.h"

using namespace Qt::Literals::StringLiterals;

namespace app {

QLabel* AddLabel(QWidget* parent, const QString& name, QRect geometry, const QString& text,
                 int pixel_size) {
  auto* label = Place(new QLabel(text, parent), name, geometry);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setFont(UiFont(pixel_size));
  return label;
}

// A plain QFrame selector would also reach the labels inside, which are
// frames too; hence the role.
void SetFrameStyle(QFrame* frame, const QString& role) {
  frame->setProperty("skin", role);
  frame->setStyleSheet(
      u"QFrame[skin=\"edit\"] { background: white; border: 1px solid #7fb2e5; border-radius: 3px; }"
      u"QFrame[skin=\"edit-wrong\"] { background: #fff4f4; border: 1px solid #d0021b; border-radius: 3px; }"
      u"QFrame[skin=\"form\"] { background: rgba(255,255,255,150); border: 1px solid #9cc6ee; border-radius: 6px; }"
      u"QFrame[skin=\"panel\"] { background: #fffbe6; border: 1px solid #f5c26b; border-radius: 4px; }"_s);
}

QFrame* AddFrame(QWidget* parent, const QString& name, QRect geometry) {
  auto* frame = Place(new QFrame(parent), name, geometry);
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

QLineEdit* AddEditBox(QWidget* parent, const QString& frame_name, QRect frame_geometry,
                      const QString& name, QRect geometry, const QString& initial_text) {
  QFrame* frame = AddFrame(parent, frame_name, frame_geometry);
  SetFrameStyle(frame, u"edit"_s);
  auto* edit = Place(new QLineEdit(initial_text, frame), name, geometry);
  edit->setFrame(false);
  edit->setFont(UiFont(12));
  KeepToOneLine(edit);
  return edit;
}

PictureButton* AddPictureButton(QWidget* parent, const QString& name, QRect geometry,
                                ButtonFaces faces) {
  return Place(new PictureButton(std::move(faces), parent), name, geometry);
}

PictureButton* AddCaptionButton(QWidget* parent, const QString& name, QRect geometry,
                                const QString& caption) {
  return AddPictureButton(parent, name, geometry,
                          CaptionButtonFaces(caption.isEmpty() ? name : caption, geometry.size()));
}

}  // namespace app
