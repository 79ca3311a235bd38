// The pictures of the program: the six 16 x 16 tool bar pictures and the program's icon,
// drawn in code.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <array>

namespace velmora {

// Index: subject. 0: a window with a red question mark; 1: a document with an arrow into
// it; 2: a floppy disk; 3: a landscape picture; 4: an open yellow folder; 5: a floppy
// disk with a picture.
inline constexpr int kToolBarPictureCount = 6;
std::array<QIcon, kToolBarPictureCount> ToolBarPictures();

// The program's icon (a cleaned page) at size x size pixels.
QPixmap ProgramIcon(int size);

}  // namespace velmora
