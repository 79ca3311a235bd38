#include "ui/SBoxEx.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace velmora {

TScrollBoxEx::TScrollBoxEx(QWidget* parent) : QScrollArea(parent) {
  // actionTriggered comes before the bar takes its new value, so value() still holds the
  // position before the step. Positions set from code trigger no action.
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) {
    emit OnHScroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) {
    emit OnVScroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  });
}

// Presses over a disabled child (the picture) reach the box too, in viewport coordinates.
void TScrollBoxEx::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setCursor(Qt::PointingHandCursor);
    FDragging = true;
    const QPoint pos = event->position().toPoint();
    FDragX = pos.x();
    FDragY = pos.y();
    FStartHorz = horizontalScrollBar()->value();
    FStartVert = verticalScrollBar()->value();
  }
  QScrollArea::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) event->accept();
}

void TScrollBoxEx::mouseMoveEvent(QMouseEvent* event) {
  if (FDragging) {
    const QPoint pos = event->position().toPoint();
    // The bars limit each value to their range.
    horizontalScrollBar()->setValue(FDragX - pos.x() + FStartHorz);
    verticalScrollBar()->setValue(FDragY - pos.y() + FStartVert);
    emit OnChange();
  }
  QScrollArea::mouseMoveEvent(event);
}

void TScrollBoxEx::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    unsetCursor();
    FDragging = false;
  }
  QScrollArea::mouseReleaseEvent(event);
  emit OnMouseUp(event->button(), event->position().toPoint());
}

void TScrollBoxEx::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  emit OnResize();
}

}  // namespace velmora
