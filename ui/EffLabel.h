// TEffLabel: a text label that changes its font while the mouse pointer rests on it, used
// as a link.
#pragma once

#include <QColor>
#include <QLabel>

namespace velmora {

class TEffLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TEffLabel(QWidget* parent = nullptr);

  // Styles added while the pointer rests on the label, and removed when it leaves.
  bool ChangeItalic() const { return changeItalic_; }
  void SetChangeItalic(bool on) { changeItalic_ = on; }
  bool ChangeBold() const { return changeBold_; }
  void SetChangeBold(bool on) { changeBold_ = on; }
  bool ChangeUnderLine() const { return changeUnderLine_; }
  void SetChangeUnderLine(bool on) { changeUnderLine_ = on; }
  // Text colour while the pointer rests on the label; blue unless set.
  QColor ChangeColor() const { return changeColor_; }
  void SetChangeColor(const QColor& color) { changeColor_ = color; }

  // The text colour now.
  QColor FontColor() const;

 signals:
  // A left click on the label.
  void OnClick();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetFontColor(const QColor& color);
  // Adds (on) or removes the styles that are switched on.
  void ApplyStyles(bool on);

  bool changeItalic_ = false;
  bool changeBold_ = false;
  QColor changeColor_;
  bool changeUnderLine_ = false;
  QColor FSavedColor;
  bool pressed_ = false;
};

}  // namespace velmora
