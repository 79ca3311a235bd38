/*
 * Hands error texts and URLs to a replacement handler if one is set, otherwise to Qt; both
 * handlers are shared by the whole process and start empty.
 */
#include "ui/ShellServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <utility>

#include "ui/CoreTexts.h"
#include "ui/ErrorTexts.h"

namespace velmora {

namespace {

// A local static is built on first use, so it is ready however early a caller comes.
ErrorBoxHandler& ErrorBox() {
  static ErrorBoxHandler handler;
  return handler;
}

ShellOpenHandler& ShellOpen() {
  static ShellOpenHandler handler;
  return handler;
}

}  // namespace

void ShowErrorBox(const QString& text) {
  if (ErrorBox()) {
    ErrorBox()(text);
    return;
  }
  QMessageBox::critical(QApplication::activeWindow(), AppTitle(), text);
}

void ReportCurrentException() {
  try {
    // Rethrows the current exception to sort it by type; with none being handled, this ends the
    // program.
    throw;
  } catch (const std::exception& error) {
    ShowErrorBox(WindowErrorText(error));
  } catch (...) {
    ShowErrorBox(UnknownErrorText());
  }
}

void OpenWithShell(const QUrl& url) {
  if (ShellOpen()) {
    ShellOpen()(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

ErrorBoxHandler SetErrorBoxHandler(ErrorBoxHandler handler) {
  return std::exchange(ErrorBox(), std::move(handler));
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
  return std::exchange(ShellOpen(), std::move(handler));
}

}  // namespace velmora
