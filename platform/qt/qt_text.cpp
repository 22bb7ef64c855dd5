#include "platform/qt/qt_text.h"

#include <algorithm>

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform::qt {

constexpr const char* kCodePage = "GB18030";

// Opening a converter costs far more than converting a short text, and walks
// convert thousands, so each thread keeps one of each. The code page keeps no
// state between texts.
QString ToQString(const Text& text) {
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  }
  thread_local QStringDecoder decoder(kCodePage);
  decoder.resetState();
  return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

Text FromQString(const QString& text) {
  if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
    return text.toLatin1().toStdString();
  }
  thread_local QStringEncoder encoder(kCodePage);
  encoder.resetState();
  return QByteArray(encoder.encode(text)).toStdString();
}

QString PathToQString(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string ValidUtf8(const std::string& text) {
  return QString::fromStdString(text).toStdString();
}

}  // namespace platform::qt
