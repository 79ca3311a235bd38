/*
 * Catches at the one point through which Qt delivers events; a delivery that threw is reported as
 * not handled.
 */
#include "ui/VelmoraApplication.h"

#include "ui/ShellServices.h"

namespace velmora {

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportCurrentException();
  }
  return false;
}

}  // namespace velmora
