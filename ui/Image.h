// TImage: a control that shows a working bitmap, either at its own size from the top-left
// corner or stretched to the control's size.
#pragma once

#include <QImage>
#include <QWidget>

#include "kernel/Bitmap.h"

namespace velmora {

class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  // The picture at its full resolution.
  const Bitmap& Picture() const { return picture_; }
  // Replaces the picture (the control keeps its size) and fires OnChange.
  void SetPicture(Bitmap picture);

  bool Stretch() const { return stretch_; }
  void SetStretch(bool stretch);

 signals:
  // The picture was replaced.
  void OnChange();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bitmap picture_;
  QImage view_;  // picture_'s pixels as Qt paints them; shares picture_'s buffer
  bool stretch_ = false;
};

}  // namespace velmora
