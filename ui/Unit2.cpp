#include "ui/Unit2.h"

#include <QVBoxLayout>

#include "ui/Forms.h"

namespace velmora {

TPreviewForm* PreviewForm = nullptr;

TPreviewForm::TPreviewForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(tr("Preview Form"));
  setFont(FormFont());
  resize(326, 312);

  ScrollBoxEx1 = new TScrollBoxEx(this);
  ScrollBoxEx1->setObjectName(QStringLiteral("ScrollBoxEx1"));
  Image1 = new TImage;
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setEnabled(false);  // presses over the picture reach the box
  Image1->resize(0, 0);
  ScrollBoxEx1->setWidget(Image1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ScrollBoxEx1);
}

// Centred on the first showing; later showings keep the place the user left it at.
void TPreviewForm::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    CenterOnScreen(this);
  }
  QWidget::showEvent(event);
}

}  // namespace velmora
