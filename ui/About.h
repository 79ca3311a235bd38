// TAboutBox: the modal version window.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/EffLabel.h"

namespace velmora {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;  // set by the callers before each showing
  QLabel* Copyright;
  TEffLabel* EffLabel1;  // the maker's web address, a link
  QPushButton* OKButton;

  // Opens the maker's web page; the window stays open.
  void EffLabel1Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool placed_ = false;
};

// The version window, created at start-up after the preview window.
extern TAboutBox* AboutBox;

}  // namespace velmora
