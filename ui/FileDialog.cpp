#include "ui/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace velmora {

bool ExecuteFileDialog(QWidget* parent, TFileDialog& dialog) {
  QFileDialog box(parent, dialog.title);
  const bool save = dialog.kind == TFileDialog::Kind::Save;
  box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  box.setFileMode(QFileDialog::AnyFile);
  if (save) box.setOption(QFileDialog::DontConfirmOverwrite);
  box.setNameFilters(dialog.filters);
  if (!dialog.filters.isEmpty()) box.selectNameFilter(dialog.filters.front());
  box.setDefaultSuffix(dialog.defaultSuffix);
  if (!dialog.initialDir.isEmpty()) box.setDirectory(dialog.initialDir);
  // Only the name of the file chosen last: its folder would take the dialog away from the
  // start folder.
  if (!dialog.fileName.isEmpty()) {
    box.selectFile(dialog.initialDir.isEmpty() ? dialog.fileName
                                               : QFileInfo(dialog.fileName).fileName());
  }
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
  dialog.fileName = box.selectedFiles().front();
  return true;
}

}  // namespace velmora
