#include "ui/FileDialog.h"

#include <QFileDialog>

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
  if (!dialog.fileName.isEmpty()) box.selectFile(dialog.fileName);
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
  dialog.fileName = box.selectedFiles().front();
  return true;
}

}  // namespace velmora
