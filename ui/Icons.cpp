/*
 * Paints the tool bar pictures and the program's icon with QPainter when they are asked for, so no
 * image file is read. Draw16 supplies a transparent 16 x 16 canvas and runs one paint function on
 * it; ToolBarPictures puts the results in index order. Shapes that take a rectangle are reused at
 * several sizes, and ProgramIcon borrows the page shape on a 32-unit grid of its own. The painter
 * keeps its last pen and brush, so each shape sets its own before drawing, and later shapes cover
 * earlier ones.
 */
#include "ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace velmora {

namespace {

const QColor kOutline(64, 64, 64);
const QColor kFloppyBlue(40, 70, 150);
const QColor kSky(120, 180, 240);
const QColor kGrass(60, 160, 60);
const QColor kSun(250, 210, 40);

QIcon Draw16(const std::function<void(QPainter&)>& paint) {
  QPixmap pixmap(16, 16);
  // A new pixmap's pixels are undefined until filled; transparency lets the tool bar show through
  // around the shape.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  paint(p);
  // Painting ends before the pixmap is handed to the icon, so that no painter is still active on
  // it.
  p.end();
  return QIcon(pixmap);
}

void WindowWithQuestion(QPainter& p) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(Qt::white);
  // Half coordinates keep lines sharp under antialiasing: a pen 1 wide centred on x = 1.5 covers
  // exactly the pixel from 1 to 2.
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  p.fillRect(QRectF(2, 3, 12, 3), QColor(50, 90, 190));
  QPainterPath mark;
  mark.moveTo(6.0, 8.5);
  mark.cubicTo(6.0, 6.3, 10.5, 6.3, 10.5, 8.3);
  mark.cubicTo(10.5, 9.6, 8.2, 9.6, 8.2, 11.0);
  p.setPen(QPen(Qt::red, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::red);
  p.drawEllipse(QPointF(8.2, 12.6), 0.9, 0.9);
}

// Cuts the top right corner by a fixed 3 units and draws the fold's two edges, so r must be larger
// than that both ways.
void PageOutline(QPainter& p, const QRectF& r) {
  const qreal fold = 3;
  QPainterPath page;
  page.moveTo(r.left(), r.top());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.right(), r.bottom());
  page.lineTo(r.left(), r.bottom());
  page.closeSubpath();
  p.setPen(QPen(kOutline, 1));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void DocumentWithArrow(QPainter& p) {
  PageOutline(p, QRectF(5.5, 1.5, 9, 13));
  QPainterPath arrow;
  arrow.moveTo(0.5, 6.5);
  arrow.lineTo(5.5, 6.5);
  arrow.lineTo(5.5, 4.0);
  arrow.lineTo(10.0, 8.0);
  arrow.lineTo(5.5, 12.0);
  arrow.lineTo(5.5, 9.5);
  arrow.lineTo(0.5, 9.5);
  arrow.closeSubpath();
  // The arrow comes after the page because its head, from x = 5.5 to 10, lies over the page's left
  // part.
  p.setPen(QPen(QColor(20, 110, 20), 1));
  p.setBrush(QColor(70, 190, 70));
  p.drawPath(arrow);
}

// Measures are mostly fractions of r, so the same disk serves at 13 and at 11 units; the notch is
// then about 2.2 or 1.8 wide.
void Floppy(QPainter& p, const QRectF& r) {
  const qreal notch = r.width() / 6;
  QPainterPath body;
  body.moveTo(r.left(), r.top());
  body.lineTo(r.right() - notch, r.top());
  body.lineTo(r.right(), r.top() + notch);
  body.lineTo(r.right(), r.bottom());
  body.lineTo(r.left(), r.bottom());
  body.closeSubpath();
  p.setPen(QPen(kOutline, 1));
  p.setBrush(kFloppyBlue);
  p.drawPath(body);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 200, 210));
  p.drawRect(
      QRectF(r.left() + r.width() * 0.25, r.top() + 0.5, r.width() * 0.45, r.height() * 0.32));
  // The body's blue again, so the small bar looks like a hole in the grey shutter.
  p.setBrush(kFloppyBlue);
  p.drawRect(QRectF(r.left() + r.width() * 0.52, r.top() + 1.5, r.width() * 0.1, r.height() * 0.2));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(r.left() + r.width() * 0.18, r.top() + r.height() * 0.52, r.width() * 0.64,
                    r.height() * 0.44));
}

void Landscape(QPainter& p, const QRectF& r) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(kSky);
  p.drawRect(r);
  p.setPen(Qt::NoPen);
  p.setBrush(kSun);
  // Both radii come from the width, which keeps the sun round when r is not square.
  p.drawEllipse(QPointF(r.right() - r.width() * 0.28, r.top() + r.height() * 0.3), r.width() * 0.12,
                r.width() * 0.12);
  QPainterPath hills;
  // The hills stay half a unit inside r, clear of the inner half of the outline.
  hills.moveTo(r.left() + 0.5, r.bottom() - 0.5);
  hills.lineTo(r.left() + 0.5, r.top() + r.height() * 0.7);
  hills.quadTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.35, r.left() + r.width() * 0.55,
               r.top() + r.height() * 0.7);
  hills.quadTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.55, r.right() - 0.5,
               r.top() + r.height() * 0.72);
  hills.lineTo(r.right() - 0.5, r.bottom() - 0.5);
  hills.closeSubpath();
  p.setBrush(kGrass);
  p.drawPath(hills);
}

void OpenFolder(QPainter& p) {
  QPainterPath back;
  back.moveTo(1.5, 13.5);
  back.lineTo(1.5, 3.5);
  back.lineTo(5.5, 3.5);
  back.lineTo(6.5, 4.5);
  back.lineTo(12.5, 4.5);
  back.lineTo(12.5, 13.5);
  back.closeSubpath();
  p.setPen(QPen(QColor(140, 100, 10), 1));
  p.setBrush(QColor(220, 170, 40));
  p.drawPath(back);
  QPainterPath front;
  front.moveTo(1.5, 13.5);
  front.lineTo(4.0, 7.5);
  front.lineTo(15.0, 7.5);
  front.lineTo(12.5, 13.5);
  front.closeSubpath();
  // The front flap keeps the brown pen set for the back.
  p.setBrush(QColor(250, 215, 80));
  p.drawPath(front);
}

void FloppyWithPicture(QPainter& p) {
  Floppy(p, QRectF(0.5, 0.5, 11, 11));
  // Drawn last to cover the disk's lower right corner; its outline ends at 15.5 + 0.5 = 16, the
  // canvas edge.
  Landscape(p, QRectF(7.5, 8.5, 8, 7));
}

}  // namespace

// The order is the index the header promises. An entry left out would still compile and leave a
// null icon at the end.
std::array<QIcon, kToolBarPictureCount> ToolBarPictures() {
  return {Draw16(WindowWithQuestion),
          Draw16(DocumentWithArrow),
          Draw16([](QPainter& p) { Floppy(p, QRectF(1.5, 1.5, 13, 13)); }),
          Draw16([](QPainter& p) { Landscape(p, QRectF(1.5, 2.5, 13, 11)); }),
          Draw16(OpenFolder),
          Draw16(FloppyWithPicture)};
}

QPixmap ProgramIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Drawing below is in 32 units whatever the size: 48 pixels scale by 1.5. The divisor is
  // floating point, as integer division would give 0 below 32.
  p.scale(size / 32.0, size / 32.0);
  // A page with lines of text and a sweep of blue across its corner.
  PageOutline(p, QRectF(6.5, 2.5, 19, 27));
  p.setPen(QPen(QColor(90, 90, 90), 1.5));
  for (int i = 0; i < 6; ++i) {
    const qreal y = 9.5 + i * 3;
    // Lines run from y = 9.5 to 24.5 in steps of 3; the sixth stops at x = 17 like the end of a
    // paragraph.
    p.drawLine(QPointF(10, y), QPointF(i == 5 ? 17 : 22, y));
  }
  QPainterPath sweep;
  sweep.moveTo(2, 26);
  sweep.quadTo(14, 24, 30, 8);
  sweep.quadTo(20, 26, 4, 30);
  sweep.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 110, 220));
  p.drawPath(sweep);
  p.end();
  return pixmap;
}

}  // namespace velmora
