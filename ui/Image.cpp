#include "ui/Image.h"

#include <QPainter>
#include <utility>

namespace velmora {

namespace {

// A Qt image over the bitmap's own rows (3 bytes per pixel, blue, green, red, no padding).
QImage ViewOf(const Bitmap& bitmap) {
  if (bitmap.Empty()) return QImage();
  return QImage(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(Bitmap picture) {
  view_ = QImage();
  picture_ = std::move(picture);
  view_ = ViewOf(picture_);
  update();
  emit OnChange();
}

void TImage::SetStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (view_.isNull()) return;
  QPainter painter(this);
  if (stretch_) {
    painter.drawImage(rect(), view_);
  } else {
    painter.drawImage(0, 0, view_);
  }
}

}  // namespace velmora
