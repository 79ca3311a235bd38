/*
 * Measures how wide a control must be to show its caption, and shrinks the font or resizes the
 * control until the two agree. FitCaption calls CaptionWidth again after each change of font, so
 * the loop and the final resize use the same measure. The control needs its font, style and height
 * set beforehand, as the result is worked out from them.
 */
#include "ui/CaptionFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace velmora {

namespace {

QString Caption(const QWidget* control) {
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  return QString();
}

}  // namespace

int CaptionWidth(const QWidget* control) {
  const int text = control->fontMetrics().horizontalAdvance(Caption(control));
  if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
    // The text starts where the style puts the contents, right of the indicator.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return contents.x() + text;
  }
  if (qobject_cast<const QPushButton*>(control)) {
    // The bevel and the margin on both sides of the text.
    const QStyle* style = control->style();
    return text + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
  }
  return text;
}

void FitCaption(QWidget* control, int room) {
  const bool grows = !qobject_cast<const QPushButton*>(control);
  const int height = control->height();
  while (CaptionWidth(control) > room) {
    QFont font = control->font();
    // A font set in points reports a pixel size of -1 and leaves here unshrunk; one of 12 pixels
    // is reduced at most four times.
    if (font.pixelSize() <= kSmallestCaptionPixels) break;
    font.setPixelSize(font.pixelSize() - 1);
    control->setFont(font);
  }
  if (qobject_cast<const QLabel*>(control)) {
    control->resize(CaptionWidth(control), height);
  } else if (grows) {
    // A box 60 wide that needs 75 with room for 90 becomes 75; one still needing 100 at the
    // smallest font becomes 90.
    control->resize(std::max(control->width(), std::min(room, CaptionWidth(control))), height);
  }
}

}  // namespace velmora
