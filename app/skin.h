// The tool's look, drawn in code: background, window outline and button faces.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QString>

namespace app {

inline constexpr int kWindowWidth = 750;
inline constexpr int kWindowHeight = 560;

// Two colours: white is cut away, black is the window.
QImage WindowMaskImage();

// The region of every mask pixel that is not pure white.
QRegion RegionFromMask(const QImage& mask);

// The tool's typeface at a size in pixels, for the skin and the controls alike.
QFont UiFont(int pixel_size, bool bold = false);

QPixmap BackgroundPixmap();

struct ButtonFaces {
  QPixmap normal;
  QPixmap highlighted;
};

ButtonFaces CaptionButtonFaces(const QString& caption, QSize size);
ButtonFaces MinimiseButtonFaces(QSize size);
ButtonFaces CloseButtonFaces(QSize size);
// A bell: the page of where alerts go.
ButtonFaces AlertSettingsButtonFaces(QSize size);
// A clock face: the cycles as they went.
ButtonFaces HistoryButtonFaces(QSize size);

// How a cycle or a step went, as a coloured dot beside it.
enum class Mark { kGood, kAttention, kFailure, kPending };
QColor MarkColour(Mark mark);
QPixmap MarkPixmap(Mark mark, int size);

}  // namespace app
