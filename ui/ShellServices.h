// The program's two ways out to the desktop: the error message box and the "open" verb.
// Each goes through one replaceable function, so that tests can record what would have
// been shown or opened instead of blocking on a box or starting a browser.
#pragma once

#include <QString>
#include <QUrl>
#include <exception>
#include <functional>

namespace velmora {

// Shows text in a message box with the title "ヴェルモラ", the error icon and one OK
// button, owned by the active window; returns when the user closes it.
void ShowErrorBox(const QString& text);

// Shows the message of the exception being handled in the error box. Call it only
// inside a catch block.
void ReportCurrentException();

// Opens a folder in the file manager or an address in the browser; the outcome is not
// examined.
void OpenWithShell(const QUrl& url);

using ErrorBoxHandler = std::function<void(const QString& text)>;
using ShellOpenHandler = std::function<void(const QUrl& url)>;

// Replace the message box or the "open" verb; an empty handler restores the real one.
// Each returns the handler that was in place.
ErrorBoxHandler SetErrorBoxHandler(ErrorBoxHandler handler);
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

}  // namespace velmora
