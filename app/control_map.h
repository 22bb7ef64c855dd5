// For scripts that drive the tool: where each named control sits, so that they
// click what the tool itself reports instead of copies of its layout.
#pragma once

#include <cstdio>

class QWidget;

namespace app {

// One line per named widget of `window`: "control <name> <x> <y> <width>
// <height>", in the window's own coordinates (what xdotool's --window takes).
void PrintControls(const QWidget& window, std::FILE* out);

}  // namespace app
