// The one place where code-page texts and file paths meet Qt's UTF-16
// strings.
#pragma once

#include <string>

#include <QString>

#include "platform/text.h"

namespace platform::qt {

QString ToQString(const Text& text);
Text FromQString(const QString& text);

// File paths are bytes in the file system's encoding, not the code page.
QString PathToQString(const std::string& path);
std::string PathFromQString(const QString& path);

}  // namespace platform::qt
