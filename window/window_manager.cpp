/*
 * Talks to the X server directly through Qt's own xcb connection, and does without it when there
 * is none. The free functions read the screen's density and write properties on a window.
 * ManagerNews sends a request for the frame's extents and returns at once; the answer comes later
 * as a property change, which its native event filter reads back and emits as a signal. Signals
 * must therefore be connected before the event loop delivers that change.
 */
#include "window/window_manager.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace velmora {
namespace {

// Null without an application or on a platform other than X11; callers test for it before making a
// request.
xcb_connection_t* Connection() {
  const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_screen_t* FirstScreen(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

// Waits for the server's reply, so each call costs a round trip. The 0 lets the server create a
// name it does not know yet, and a failed request gives XCB_ATOM_NONE. The reply is allocated with
// malloc, hence std::free.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The count is in items of the given format, not in bytes: 5 for five 32-bit words, the byte
// length for 8-bit text. An earlier value is replaced.
void SetProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format,
                 std::uint32_t count, const void* data) {
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, static_cast<std::uint8_t>(format),
                      count, data);
}

// The Motif window manager hints' words and bits.
enum : std::uint32_t {
  kMotifFunctions = 1U << 0,
  kMotifDecorations = 1U << 1,
  kMotifFunctionResize = 1U << 1,
  kMotifFunctionMove = 1U << 2,
  kMotifDecorBorder = 1U << 1,
  kMotifDecorResizeHandle = 1U << 2,
  kMotifDecorTitle = 1U << 3,
};

}  // namespace

int XServerPixelsPerInch() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return 0;
  const xcb_screen_t* screen = FirstScreen(connection);
  // A screen without a physical size would make the divisions below meaningless, so it counts as
  // having no figure.
  if (screen == nullptr || screen->width_in_millimeters == 0 || screen->height_in_millimeters == 0) return 0;
  // Pixels over inches, at 25.4 millimetres each: 1920 pixels across 508 millimetres give 96.
  const double across = screen->width_in_pixels * 25.4 / screen->width_in_millimeters;
  const double down = screen->height_in_pixels * 25.4 / screen->height_in_millimeters;
  // The server keeps whole millimetres, so -dpi 192 reads back as 193 across and 191 down.
  return static_cast<int>(std::lround((across + down) / 2));
}

void AskForBareTitleBar(QWidget& window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  // The first word says which of the next two are to be heeded: the functions, then the
  // decorations. The property's type is the same atom as its name.
  const std::uint32_t motif[5] = {kMotifFunctions | kMotifDecorations, kMotifFunctionResize | kMotifFunctionMove,
                                  kMotifDecorBorder | kMotifDecorResizeHandle | kMotifDecorTitle, 0, 0};
  const xcb_atom_t motif_hints = Atom(connection, "_MOTIF_WM_HINTS");
  SetProperty(connection, id, motif_hints, motif_hints, 32, 5, motif);
  xcb_flush(connection);
}

void SetTaskBarName(QWidget& window, const QString& name) {
  window.setWindowIconText(name);
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  // Qt sets only the newer UTF-8 name; older task bars read the Latin-1 one.
  const QByteArray latin1 = name.toLatin1();
  SetProperty(connection, static_cast<xcb_window_t>(window.winId()), XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, 8,
              static_cast<std::uint32_t>(latin1.size()), latin1.constData());
  xcb_flush(connection);
}

ManagerNews::ManagerNews(QWidget& window) : QObject(&window), window_(window) {
  // Without an X connection the filter is not installed and neither signal is emitted.
  if (Connection() != nullptr) qGuiApp->installNativeEventFilter(this);
}

ManagerNews::~ManagerNews() {
  // The application may already be gone when the window is destroyed.
  if (qGuiApp != nullptr) qGuiApp->removeNativeEventFilter(this);
}

void ManagerNews::RequestFrame() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = static_cast<xcb_window_t>(window_.winId());
  request.type = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_window_t root = FirstScreen(connection)->root;
  // Sent to the root window with the substructure masks, which is how a client message reaches the
  // window manager; the window it concerns is named inside the message.
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(connection);
}

bool ManagerNews::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
  if (type != "xcb_generic_event_t") return false;
  // internalWinId, not winId: a window without its native one yet is no news.
  const auto id = static_cast<xcb_window_t>(window_.internalWinId());
  if (id == 0) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only marks an event sent by another client, so it is masked off before comparing.
  switch (event->response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
      const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
      xcb_connection_t* connection = Connection();
      if (change->window != id || connection == nullptr) break;
      // Looked up at the first property change of this window and kept, which spares later changes
      // the round trip. A failed lookup leaves it at none and is tried again next time.
      if (frame_extents_ == XCB_ATOM_NONE) frame_extents_ = Atom(connection, "_NET_FRAME_EXTENTS");
      if (change->atom != frame_extents_) break;
      // The event names only the property, so its value is fetched here, up to four 32-bit items.
      const xcb_get_property_cookie_t cookie =
          xcb_get_property(connection, 0, id, frame_extents_, XCB_ATOM_CARDINAL, 0, 4);
      const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
          xcb_get_property_reply(connection, cookie, nullptr), &std::free);
      // Four 32-bit values make 16 bytes. A property that was deleted or has another shape is
      // passed over, and the last extents told stay in force.
      if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) break;
      // Left, right, top, bottom, in the server's pixels; the window counts in Qt's.
      const auto* side = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
      const qreal ratio = window_.devicePixelRatioF();
      // QMarginsF takes left, top, right, bottom, hence the order 0, 2, 1, 3. At a ratio of 2,
      // sides of 4, 4, 48, 4 become 2, 24, 2, 2.
      emit frameChanged(QMarginsF(side[0] / ratio, side[2] / ratio, side[1] / ratio, side[3] / ratio));
      break;
    }
    case XCB_DESTROY_NOTIFY:
      if (static_cast<const xcb_destroy_notify_event_t*>(message)->window == id) emit destroyedOutside();
      break;
    default:
      break;
  }
  // The events are only watched: false lets Qt handle them as well.
  return false;
}

}  // namespace velmora
