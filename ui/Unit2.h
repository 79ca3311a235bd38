// TPreviewForm: the small always-on-top window that shows the cleaned part of the sample.
#pragma once

#include <QWidget>

#include "ui/Image.h"
#include "ui/SBoxEx.h"

namespace velmora {

class TPreviewForm : public QWidget {
  Q_OBJECT

 public:
  // A tool window over parent (the main window), hidden until shown.
  explicit TPreviewForm(QWidget* parent = nullptr);

  TScrollBoxEx* ScrollBoxEx1;
  TImage* Image1;  // the last preview at its own size, not stretched

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool placed_ = false;
};

// The preview window, created at start-up after the main window.
extern TPreviewForm* PreviewForm;

}  // namespace velmora
