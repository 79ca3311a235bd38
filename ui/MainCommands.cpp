// The main window's commands: start and end, folders, output format, program folder,
// version window, value labels, file jobs, drops and the settings file.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <system_error>

#include "jobs/FileJob.h"
#include "settings/SettingsFile.h"
#include "ui/About.h"
#include "ui/CoreTexts.h"
#include "ui/DialogFolders.h"
#include "ui/TextBridge.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "util/AppInfo.h"
#include "util/DString.h"

namespace velmora {

namespace {

// A dropped path is taken with a buffer of 1024 characters, the last one its end mark.
constexpr size_t kDroppedPathLimit = 1023;

// The local files of a drag, in the order the drag lists them.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    std::string path = Native(url.toLocalFile());
    if (path.size() > kDroppedPathLimit) path.resize(kDroppedPathLimit);
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace

void TMainForm::FormCreate() {
  FZoom = 1.0L;
  startFolder_ = StartOutputFolder();
  outputWriter_.SetPendingFolder(startFolder_);
  Edit2->setText(FromNative(startFolder_));
  setAcceptDrops(true);
  FSampleLoaded = false;
  ToolButton7->setEnabled(false);
  FPreviewBusy = false;
}

void TMainForm::FormDestroy() { setAcceptDrops(false); }

// Folders.

void TMainForm::OpenIn(TFileDialog& dialog, DialogFolder folder) {
  const QString remembered = RememberedFolder(folder);
  if (!remembered.isEmpty()) dialog.initialDir = remembered;
}

bool TMainForm::RunFileDialog(TFileDialog& dialog) { return ExecuteFileDialog(this, dialog); }

QUrl TMainForm::RunFolderDialog(const QString& title) {
  return QFileDialog::getExistingDirectoryUrl(this, title, QUrl::fromLocalFile(QDir::homePath()),
                                              QFileDialog::ShowDirsOnly, {QStringLiteral("file")});
}

void TMainForm::SelectFolder(QString& Folder) {
  Folder.clear();
  const QUrl chosen = RunFolderDialog(tr("フォルダの選択"));
  if (chosen.isEmpty()) return;  // cancelled: no message
  const QString path = chosen.isLocalFile() ? chosen.toLocalFile() : QString();
  if (path.isEmpty()) {
    ShowErrorBox(tr("フォルダ選択中にエラーが発生しました。"));
    return;
  }
  Folder = path;
}

// With no folder chosen the edit keeps its folder rather than becoming a bare delimiter.
void TMainForm::Button3Click() {
  HidePreview();
  QString folder;
  SelectFolder(folder);
  if (!folder.isEmpty()) Edit1->setText(FromNative(AddBackslash(Native(folder))));
}

void TMainForm::Button4Click() {
  HidePreview();
  QString folder;
  SelectFolder(folder);
  if (!folder.isEmpty()) Edit2->setText(FromNative(AddBackslash(Native(folder))));
}

// Output format.

void TMainForm::SelectFormat(OutputFormat format) {
  for (const FormatSpec& spec : kFormats) FormatItem(spec.id)->setChecked(spec.id == format);
  UpdateFormatCaption();
}

void TMainForm::UpdateFormatCaption() {
  for (const FormatSpec& spec : kFormats) {
    if (FormatItem(spec.id)->isChecked()) Fomat1->setTitle(FormatMenuCaption(spec.id));
  }
}

void TMainForm::SelectPack(PackKind pack) {
  for (const PackSpec& spec : kPacks) PackItem(spec.id)->setChecked(spec.id == pack);
}

void TMainForm::Bitmap1Click() { SelectFormat(OutputFormat::Bitmap); }
void TMainForm::Jpeg1Click() { SelectFormat(OutputFormat::Jpeg); }
void TMainForm::PNG1Click() { SelectFormat(OutputFormat::Png); }
void TMainForm::GIF1Click() { SelectFormat(OutputFormat::Gif); }
void TMainForm::TIFF1Click() { SelectFormat(OutputFormat::Tiff); }

// Program folder, version window, exit.

// The output folder the window started with (the program's own folder for a portable
// copy), whatever the output folder holds now. It is created if no job has written there
// yet, so that the file manager has something to show.
void TMainForm::OpenProgramFolder() {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(startFolder_), ec);
  OpenWithShell(QUrl::fromLocalFile(FromNative(startFolder_)));
}

void TMainForm::N7Click() { OpenProgramFolder(); }
void TMainForm::ToolButton4Click() { OpenProgramFolder(); }

void TMainForm::ShowVersion() {
  HidePreview();
  AboutBox->Version->setText(QString::fromUtf8(kVersionText));
  AboutBox->Version->adjustSize();
  AboutBox->exec();
}

void TMainForm::About1Click() { ShowVersion(); }
void TMainForm::ToolButton5Click() { ShowVersion(); }

void TMainForm::X1Click() { QCoreApplication::exit(0); }

// Value labels.

void TMainForm::ShowSliderValue(Slider slider) {
  ValueLabel(slider)->setText(
      QString::fromUtf8(NumToStr(TrackBar(slider)->value()) + SpecOf(slider).valueSuffix));
}

void TMainForm::TrackBar1Change() { ShowSliderValue(Slider::Quality); }

void TMainForm::TrackBar2Change() {
  ShowSliderValue(Slider::Scale);
  PreviewAfterSliderChange(Slider::Scale);
}

void TMainForm::TrackBar3Change() {
  ShowSliderValue(Slider::Base);
  PreviewAfterSliderChange(Slider::Base);
}

void TMainForm::TrackBar4Change() {
  ShowSliderValue(Slider::Noise);
  PreviewAfterSliderChange(Slider::Noise);
}

void TMainForm::TrackBar5Change() {
  ShowSliderValue(Slider::Noise2);
  PreviewAfterSliderChange(Slider::Noise2);
}

void TMainForm::TrackBar6Change() {
  ShowSliderValue(Slider::Black);
  PreviewAfterSliderChange(Slider::Black);
}

void TMainForm::TrackBar7Change() {
  ShowSliderValue(Slider::BleachRG);
  PreviewAfterSliderChange(Slider::BleachRG);
}

void TMainForm::TrackBar8Change() {
  ShowSliderValue(Slider::BleachB);
  PreviewAfterSliderChange(Slider::BleachB);
}

// File jobs.

// The folder job hides the preview window itself.
void TMainForm::Button1Click() { ProcessFolder(*this, outputWriter_); }

void TMainForm::Button2Click() {
  HidePreview();
  OpenDialog1.initialDir = Edit1->text();
  // Archives of pages can be chosen too, through one more filter after the image ones.
  const QStringList imageFilters = OpenDialog1.filters;
  OpenDialog1.filters.append(tr("Comic Archives") +
                             QStringLiteral(" (*.cbz *.zip *.cbr *.rar *.cb7 *.7z)"));
  const bool chosen = RunFileDialog(OpenDialog1);
  OpenDialog1.filters = imageFilters;
  if (!chosen) return;
  RememberFolder(DialogFolder::Sample, OpenDialog1.fileName);
  ProcessChosenFile(*this, Native(OpenDialog1.fileName), outputWriter_);
}

void TMainForm::ToolButton7Click() {
  ProcessFile(*this, FSampleFile, OutputFolder(), outputWriter_);
}

void TMainForm::WMDropFiles(const std::vector<std::string>& paths) {
  ProcessDroppedFiles(*this, paths, outputWriter_);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

// The drop is taken at once and its jobs run right after, so that the program the files
// came from is not held up while they are cleaned. Until they have run no other drop is
// taken: it would otherwise start its jobs inside the first drop's.
void TMainForm::dropEvent(QDropEvent* event) {
  if (!acceptDrops()) return;
  std::vector<std::string> paths = DroppedFiles(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  setAcceptDrops(false);
  QTimer::singleShot(0, this, [this, paths = std::move(paths)] {
    Dispatch([this, &paths] { WMDropFiles(paths); });
    setAcceptDrops(true);
  });
}

// Settings file.

void TMainForm::N1Click() { OpenSettings(); }
void TMainForm::ToolButton1Click() { OpenSettings(); }
void TMainForm::N2Click() { SaveSettingsAs(); }
void TMainForm::ToolButton2Click() { SaveSettingsAs(); }

void TMainForm::OpenSettings() {
  HidePreview();
  OpenIn(OpenDialog2, DialogFolder::Settings);
  if (!RunFileDialog(OpenDialog2)) return;
  RememberFolder(DialogFolder::Settings, OpenDialog2.fileName);
  LoadSettings(OpenDialog2.fileName);
  SaveDialog1.fileName = OpenDialog2.fileName;
}

void TMainForm::SaveSettingsAs() {
  HidePreview();
  OpenIn(SaveDialog1, DialogFolder::Settings);
  if (!RunFileDialog(SaveDialog1)) return;
  RememberFolder(DialogFolder::Settings, SaveDialog1.fileName);
  SaveDialog1.fileName = FromNative(SettingsFileName(Native(SaveDialog1.fileName)));
  SaveSettings(SaveDialog1.fileName);
}

void TMainForm::SaveSettings(const QString& fileName) {
  velmora::SaveSettings(CurrentParameters(), Native(fileName));
}

// Each control is set on its own, in the loader's order, so that its change handler runs
// exactly when its value changes, before the next control is set.
void TMainForm::LoadSettings(const QString& fileName) {
  const std::optional<Parameters> loaded =
      velmora::LoadSettings(Native(fileName), CurrentParameters(), AppFolder());
  if (!loaded) {
    ShowErrorBox(SettingsNotFoundMessage());
    return;
  }
  const Parameters& p = *loaded;
  ChangeByCode([&] { Edit1->setText(FromNative(p.inputFolder)); });
  ChangeByCode([&] { Edit2->setText(FromNative(p.outputFolder)); });
  for (Slider slider : kSliderLoadOrder) {
    ChangeByCode([&] { TrackBar(slider)->setValue(p[slider]); });
  }
  for (Switch sw : kSwitchLoadOrder) {
    ChangeByCode([&] { CheckBox(sw)->setChecked(p[sw]); });
  }
  for (const FormatSpec& spec : kFormats) FormatItem(spec.id)->setChecked(false);
  for (const FormatSpec& spec : kFormats) {
    if (p[spec.id]) FormatItem(spec.id)->setChecked(true);
  }
  UpdateFormatCaption();
  SetPageGeometry(p.geometry);
  SelectPack(p.pack);
}

}  // namespace velmora
