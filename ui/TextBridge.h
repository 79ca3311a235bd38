// Texts between the window and the core. The core keeps paths and log lines as the byte
// strings the file system uses; the window shows them as Qt strings.
#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace velmora {

inline std::string Native(const QString& text) { return QFile::encodeName(text).toStdString(); }

inline QString FromNative(const std::string& text) {
  return QFile::decodeName(QByteArray::fromStdString(text));
}

}  // namespace velmora
