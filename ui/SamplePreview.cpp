// The sample preview: the sample shown at a zoom factor in the sample view, and the part
// of it in view cleaned into the preview window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScrollBar>
#include <QToolButton>

#include "formats/ImageCodecs.h"
#include "jobs/CleanBitmap.h"
#include "ui/DialogFolders.h"
#include "ui/PreviewGeometry.h"
#include "ui/TextBridge.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace velmora {

namespace {

// The sample is always read as a JPEG file, whatever its name says.
Bitmap DecodeSample(const std::string& path) {
  QFile file(FromNative(path));
  if (!file.open(QIODevice::ReadOnly)) {
    throw ImageError("cannot read " + path + ": " + file.errorString().toStdString());
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw ImageError("cannot read " + path + ": " + file.errorString().toStdString());
  }
  return DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.constData()),
                    static_cast<size_t>(bytes.size()), path);
}

// The busy flag and the wait cursor of one preview update, put back however it ends.
class PreviewBusyScope {
 public:
  explicit PreviewBusyScope(bool& busy) : busy_(busy) {
    busy_ = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~PreviewBusyScope() {
    QGuiApplication::restoreOverrideCursor();
    busy_ = false;
  }
  PreviewBusyScope(const PreviewBusyScope&) = delete;
  PreviewBusyScope& operator=(const PreviewBusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

void TMainForm::ApplyZoomChoice() {
  const int index = ComboBox1->currentIndex();
  if (index >= 0 && index < static_cast<int>(kZoomFactors.size())) FZoom = kZoomFactors[index];
}

void TMainForm::OpenSample() {
  FSampleLoaded = false;
  ToolButton7->setEnabled(false);
  HidePreview();
  OpenIn(OpenDialog1, DialogFolder::Sample);
  if (!RunFileDialog(OpenDialog1)) return;
  RememberFolder(DialogFolder::Sample, OpenDialog1.fileName);
  const QFileInfo chosen(OpenDialog1.fileName);
  if (!chosen.isFile()) return;  // no message
  FSampleFile = Native(chosen.absoluteFilePath());
  ShowSample();
}

// Decoding comes first, so a file that fails leaves the view and the flags as they were.
void TMainForm::ShowSample() {
  Bitmap sample = DecodeSample(FSampleFile);
  Image1->resize(ZoomedSide(sample.Width(), FZoom), ZoomedSide(sample.Height(), FZoom));
  Image1->SetPicture(std::move(sample));
  correctedValid_ = false;
  FSampleLoaded = true;
  ToolButton7->setEnabled(true);
  PreviewForm->show();
  UpdatePreview();
}

void TMainForm::UpdatePreview() {
  if (FPreviewBusy) return;  // dropped, not queued
  PreviewBusyScope busy(FPreviewBusy);
  // The box's outer size, frame and scroll bars included.
  const SampleRegion region = RegionInView(ScrollBoxEx1->width(), ScrollBoxEx1->height(),
                                           ScrollBoxEx1->horizontalScrollBar()->value(),
                                           ScrollBoxEx1->verticalScrollBar()->value(), FZoom);
  const Bitmap& sample = PageGeometry().AnyOn() ? CorrectedSample() : Image1->Picture();
  const Bitmap copy = CopyRegion(sample, region);
  Bitmap result;  // the pipeline gives it the region's cleaned size
  CleanBitmap(*this, copy, result);
  PreviewForm->Image1->resize(result.Width(), result.Height());
  PreviewForm->Image1->SetPicture(std::move(result));
  if (!PreviewForm->isVisible()) PreviewForm->show();
}

void TMainForm::PreviewAfterSliderChange(Slider slider) {
  if (!FSampleLoaded || !CheckBox4->isChecked()) return;
  switch (slider) {
    case Slider::Noise2:
      if (!CheckBox3->isChecked()) return;
      break;
    case Slider::Black:
      if (!CheckBox1->isChecked()) return;
      break;
    case Slider::BleachRG:
    case Slider::BleachB:
      if (!CheckBox2->isChecked()) return;
      break;
    case Slider::Quality:
      return;  // the quality is read by the writer only
    case Slider::Scale:
    case Slider::Base:
    case Slider::Noise:
      break;
  }
  UpdatePreview();
}

void TMainForm::N5Click() { OpenSample(); }

void TMainForm::ToolButton3Click() {
  ApplyZoomChoice();
  OpenSample();
}

void TMainForm::ComboBox1Change() {
  ApplyZoomChoice();
  if (FSampleLoaded) ShowSample();
}

void TMainForm::Button5Click() {
  if (FSampleLoaded) UpdatePreview();
}

void TMainForm::CheckBox1Click() {
  if (FSampleLoaded) UpdatePreview();
}

void TMainForm::CheckBox3Click() {
  if (FSampleLoaded) UpdatePreview();
}

void TMainForm::ScrollBoxEx1MouseUp() {
  if (FSampleLoaded) UpdatePreview();
}

void TMainForm::ScrollBoxEx1Resize() {}

}  // namespace velmora
