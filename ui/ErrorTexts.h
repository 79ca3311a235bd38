// The core's error and log messages in the window's language. The core words them in
// English ("cannot read /a/b.png: truncated"); here they are matched against a table of
// the core's message forms and put together again from their translated forms, keeping
// the file names and numbers they carry. A part that the table does not know (a codec
// library's own wording, say) is kept as the core wrote it.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace velmora {

// The message in the window's language; a message the table does not know comes back
// unchanged (as text: bytes that are not UTF-8 travel as in FromNative).
QString WindowMessage(const std::string& message);

// The text the error box shows for an exception.
QString WindowErrorText(const std::exception& error);

// The text the error box shows for an exception of no known kind.
QString UnknownErrorText();

}  // namespace velmora
