#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>

class QString;
class QWidget;

namespace velmora {

// What the reader tells an X11 window manager and hears back from it. On any
// other platform (the tests' offscreen one) every call does nothing.

// The X server's own pixels per inch, 0 when not on X11.
int XServerPixelsPerInch();

// A title bar with no buttons and no window menu: Motif decorations as well as
// the functions Qt asks for (move and resize only). The window stays of the
// normal type: as a dialog, openbox would take it for a transient of its own
// group and stack it over its boxes, and still draw every button.
// Creates the native window if it does not exist yet.
void AskForBareTitleBar(QWidget& window);

// The name task bars and docks show for the window (its icon name).
void SetTaskBarName(QWidget& window, const QString& name);

// The manager's news about one top-level window: the size of the frame it
// draws around it, and the window's destruction by someone else.
class ManagerNews : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit ManagerNews(QWidget& window);
  ~ManagerNews() override;
  ManagerNews(const ManagerNews&) = delete;
  ManagerNews& operator=(const ManagerNews&) = delete;

  // Asks the manager for the frame it will draw, before the window is mapped.
  void RequestFrame();

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 signals:
  // The frame's extents in the window's own pixels, which are fractions of
  // the server's where the platform scales.
  void frameChanged(QMarginsF extents);
  void destroyedOutside();

 private:
  QWidget& window_;
  unsigned frame_extents_ = 0;  // the property's atom, once looked up
};

}  // namespace velmora
