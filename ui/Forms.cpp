#include "ui/Forms.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

namespace velmora {

void CenterOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Before the first showing the frame is not known yet; the client size is close enough.
  const QSize size = window->isVisible() ? window->frameGeometry().size() : window->size();
  window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

QFont FormFont() {
  QFont font;
  font.setFamilies(
      {QStringLiteral("Tahoma"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
  font.setPixelSize(11);
  return font;
}

}  // namespace velmora
