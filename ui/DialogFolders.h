// The folders the sample and settings file dialogs open in, remembered across runs
// (QSettings). Nothing else of the window is remembered.
#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

enum class DialogFolder {
  Sample,    // the image dialog: sample and single file
  Settings,  // loading and saving settings files
};

// The folder of the file last chosen in that dialog, or empty when none was chosen yet or
// the folder is gone.
QString RememberedFolder(DialogFolder dialog);

// Remembers the folder of a file chosen in that dialog.
void RememberFolder(DialogFolder dialog, const QString& chosenFile);

// Forgets every remembered folder.
void ForgetDialogFolders();

// Every key the program keeps in its settings store.
QStringList StoredKeys();

}  // namespace velmora
