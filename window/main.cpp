#include "window/boxes.h"
#include "window/tdesktop.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The title the boxes carry. No display name: Qt would append it to the window's own title.
  QApplication::setApplicationName(QString::fromLatin1(velmora::kAppTitle));
  velmora::Tdesktop window;
  window.show();
  return QApplication::exec();
}
