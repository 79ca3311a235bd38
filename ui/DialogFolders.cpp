#include "ui/DialogFolders.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSettings>

#include "ui/TextBridge.h"

namespace velmora {

namespace {

QString Key(DialogFolder dialog) {
  return dialog == DialogFolder::Sample ? QStringLiteral("dialogs/sampleFolder")
                                        : QStringLiteral("dialogs/settingsFolder");
}

// ~/.config/Velmora/velmora.conf on Linux.
QSettings Store() { return QSettings(QStringLiteral("Velmora"), QStringLiteral("velmora")); }

}  // namespace

// Folders are kept as the bytes the file system uses, so that a name that is not UTF-8
// comes back unchanged.
QString RememberedFolder(DialogFolder dialog) {
  const QByteArray bytes = Store().value(Key(dialog)).toByteArray();
  if (bytes.isEmpty()) return QString();
  const QString folder = FromNative(bytes.toStdString());
  return QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolder(DialogFolder dialog, const QString& chosenFile) {
  const QString folder = QFileInfo(chosenFile).absolutePath();
  const std::string bytes = Native(folder);
  Store().setValue(Key(dialog), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void ForgetDialogFolders() { Store().clear(); }

QStringList StoredKeys() { return Store().allKeys(); }

}  // namespace velmora
