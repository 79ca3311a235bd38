// What the program's windows share: their placement and their font.
#pragma once

#include <QWidget>

namespace velmora {

// Moves the window so that its frame sits in the centre of its screen's available area.
void CenterOnScreen(QWidget* window);

// The font of the program's windows: Tahoma height -11 (8 points at 96 dots per inch),
// falling back to a Japanese Gothic face for the Japanese captions.
QFont FormFont();

}  // namespace velmora
