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

// `text` with each byte that is no UTF-8 replaced by U+FFFD: for what shows a
// name of any bytes (a folder's) where only UTF-8 may stand (JSON, a metric's
// label).
std::string ValidUtf8(const std::string& text);

}  // namespace platform::qt
