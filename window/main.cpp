#include "window/boxes.h"
#include "window/design.h"
#include "window/reader_icon.h"
#include "window/tdesktop.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The title the boxes and the task bar carry. No display name: Qt would
  // append it to the window's own title.
  QApplication::setApplicationName(QString::fromLatin1(velmora::kAppTitle));
  QApplication::setDesktopFileName(QStringLiteral("velmora"));
  // The boxes carry the window's icon too.
  QApplication::setWindowIcon(velmora::ReaderIcon());
  const int pixels_per_inch = velmora::DesktopPixelsPerInch();
  // The boxes and the menu grow with the screen as the window's text does.
  QApplication::setFont(velmora::Grown(velmora::DesignScale(pixels_per_inch), QApplication::font()));
  velmora::Tdesktop window({}, pixels_per_inch);
  window.show();
  return QApplication::exec();
}
