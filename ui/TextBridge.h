// Texts between the window and the core. The core keeps paths and log lines as the byte
// strings the file system uses; the window shows them as Qt strings. UTF-8 is shown as
// text; a byte that is not part of valid UTF-8 (a folder name from an old archive, say)
// travels through the window as the code unit U+DC00 + byte and comes back as that same
// byte, so no text is changed on its way through an edit box.
#pragma once

#include <QString>
#include <string>

namespace velmora {

std::string Native(const QString& text);

QString FromNative(const std::string& text);

}  // namespace velmora
