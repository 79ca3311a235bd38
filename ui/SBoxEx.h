// TScrollBoxEx: a scroll box whose content the user drags with the left mouse button,
// like a sheet pulled by hand.
#pragma once

#include <QPoint>
#include <QScrollArea>
#include <cstdint>

namespace velmora {

class TScrollBoxEx : public QScrollArea {
  Q_OBJECT

 public:
  explicit TScrollBoxEx(QWidget* parent = nullptr);

  // The left button is held down over the box.
  bool Dragging() const { return FDragging; }

 signals:
  // The content was dragged; fires on every move during a drag, also when neither
  // position changed.
  void OnChange();
  // A scroll bar is used; hPos and vPos are the positions before the step.
  void OnHScroll(int hPos, int vPos);
  void OnVScroll(int hPos, int vPos);
  // A mouse button was released over the box (any button), in viewport coordinates.
  void OnMouseUp(Qt::MouseButton button, QPoint pos);
  void OnResize();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int32_t FDragX = 0;
  int32_t FDragY = 0;
  int32_t FStartHorz = 0;
  int32_t FStartVert = 0;
  bool FDragging = false;
};

}  // namespace velmora
