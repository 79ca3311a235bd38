// The settings of an open or save file dialog, kept between showings like a dialog
// component of a form, and the dialog that uses them.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace velmora {

struct TFileDialog {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  QString title;          // empty: the platform's title
  QStringList filters;    // "Name (*.ext)" entries; the first one is selected on opening
  QString defaultSuffix;  // added to a name typed without extension; no dot
  QString initialDir;     // folder shown on opening; empty: the dialog's own choice
  QString fileName;       // proposed on opening; the chosen file after Execute
};

// Shows the dialog modally. On OK stores the chosen file's full path in
// dialog.fileName and returns true; returns false when the user cancels. The chosen
// file need not exist, and a save does not ask before replacing a file.
bool ExecuteFileDialog(QWidget* parent, TFileDialog& dialog);

}  // namespace velmora
