// The application object. An exception that an event handler lets through ends up here:
// its message is shown in the error box and the program goes on with the next event.
#pragma once

#include <QApplication>

namespace velmora {

class VelmoraApplication : public QApplication {
 public:
  VelmoraApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace velmora
