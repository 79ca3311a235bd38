/*
 * Builds the version window, a dialog of fixed size with a framed panel for the program's icon,
 * name, version, notice and web address, and an OK button under it. The constructor makes the
 * controls once, and Qt's parent ownership deletes them with the dialog, so it can be hidden and
 * shown again. A click on the address arrives as a signal from TEffLabel and opens the page
 * through the shell, while OK closes the dialog through accept.
 */
#include "ui/About.h"

#include <QUrl>

#include "ui/CoreTexts.h"
#include "ui/Forms.h"
#include "ui/Icons.h"
#include "ui/ShellServices.h"
#include "util/AppInfo.h"

namespace velmora {

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(tr("バージョン情報"));
  QFont font;
  font.setFamilies({QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
  font.setPixelSize(12);
  setFont(font);
  setFixedSize(256, 130);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);  // lowered outside, raised inside
  Panel1->setGeometry(7, 7, 242, 90);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(7, 7, 32, 32);
  ProgramIcon->setScaledContents(true);
  // The namespace is needed: inside the class the plain name means the label member, not the
  // function that gives the picture.
  ProgramIcon->setPixmap(velmora::ProgramIcon(32));

  ProductName = new QLabel(AppTitle(), Panel1);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  ProductName->move(49, 15);

  Version = new QLabel(QString::fromUtf8(kVersionText), Panel1);
  Version->setObjectName(QStringLiteral("Version"));
  Version->move(49, 37);

  Copyright = new QLabel(QString::fromUtf8(kCopyrightNotice), Panel1);
  Copyright->setObjectName(QStringLiteral("Copyright"));
  Copyright->move(15, 57);

  EffLabel1 = new TEffLabel(Panel1);
  EffLabel1->setObjectName(QStringLiteral("EffLabel1"));
  EffLabel1->setText(QString::fromUtf8(kWebAddress));
  EffLabel1->move(40, 72);
  EffLabel1->setCursor(Qt::PointingHandCursor);
  connect(EffLabel1, &TEffLabel::OnClick, this, &TAboutBox::EffLabel1Click);

  OKButton = new QPushButton(tr("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(102, 101, 69, 23);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  // The labels size themselves to their text, as the address and notice are ours.
  for (QLabel* label : {ProductName, Version, Copyright, static_cast<QLabel*>(EffLabel1)}) {
    label->adjustSize();
  }
}

void TAboutBox::EffLabel1Click() { OpenWithShell(QUrl(QString::fromUtf8(kWebAddress))); }

void TAboutBox::showEvent(QShowEvent* event) {
  // Only the first showing is centred, so a later one does not undo a move the user made in
  // between.
  if (!placed_) {
    placed_ = true;
    CenterOnScreen(this);
  }
  QDialog::showEvent(event);
}

}  // namespace velmora
