// Captions that are read in full: a label, check box or button keeps the place it is given,
// and when its text would be cut off or run into the next control, it grows to the right
// as far as it may, then its font shrinks a pixel at a time.
#pragma once

class QWidget;

namespace velmora {

// The smallest font size, in pixels, a caption is shrunk to.
inline constexpr int kSmallestCaptionPixels = 8;

// The width the control needs to show its whole caption at its current font.
int CaptionWidth(const QWidget* control);

// Fits the control's caption into room pixels from its left edge. A label takes the width
// of its text; a check box grows (never shrinks) up to room; a button keeps its size, room
// being its width.
void FitCaption(QWidget* control, int room);

}  // namespace velmora
