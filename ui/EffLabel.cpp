/*
 * Lets a label act as a link: it changes colour and style under the pointer and reports left
 * clicks. The enter and leave handlers share FSavedColor, and the press and release handlers share
 * pressed_, so each pair has to be changed together.
 */
#include "ui/EffLabel.h"

#include <QMouseEvent>

namespace velmora {

TEffLabel::TEffLabel(QWidget* parent) : QLabel(parent) { changeColor_ = QColor(Qt::blue); }

QColor TEffLabel::FontColor() const { return palette().color(foregroundRole()); }

void TEffLabel::SetFontColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(foregroundRole(), color);
  setPalette(p);
}

void TEffLabel::ApplyStyles(bool on) {
  QFont f = font();
  if (changeBold_) f.setBold(on);
  if (changeItalic_) f.setItalic(on);
  if (changeUnderLine_) f.setUnderline(on);
  setFont(f);
}

void TEffLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  ApplyStyles(true);
  // Taken before the colour changes, or leaving would bring back the hover colour.
  FSavedColor = FontColor();
  SetFontColor(changeColor_);
  repaint();
}

void TEffLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  // A style the label had before the hover is removed too, as the switch says.
  ApplyStyles(false);
  SetFontColor(FSavedColor);
  repaint();
}

void TEffLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  pressed_ = event->button() == Qt::LeftButton;
  if (pressed_) event->accept();
}

void TEffLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A press that is dragged off the label before the release is not a click.
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) emit OnClick();
}

}  // namespace velmora
