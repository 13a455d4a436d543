/*
 * Turns the X11 window manager's delete request for one top-level window into that window's own
 * close while a modal widget is active. The constructor interns the two atoms over Qt's xcb
 * connection and installs the filter only when both come back nonzero; the destructor removes it
 * under the same test. The filter takes only client messages of format 32 whose type and first
 * word are those atoms and whose target is the window's native id.
 */
#include "app/close_request_filter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#ifdef KESTRANO_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace kestrano {
namespace {

#ifdef KESTRANO_HAVE_XCB
// only_if_exists is 0, so the server creates the atom when it is absent; a failed reply yields 0,
// which keeps the filter uninstalled.
std::uint32_t intern_atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                       &std::free);
  return reply ? reply->atom : 0;
}
#endif

}  // namespace

CloseRequestFilter::CloseRequestFilter(QWidget& window) : window_(&window) {
#ifdef KESTRANO_HAVE_XCB
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
    if (xcb_connection_t* connection = x11->connection()) {
      wm_protocols_ = intern_atom(connection, "WM_PROTOCOLS");
      wm_delete_window_ = intern_atom(connection, "WM_DELETE_WINDOW");
    }
  }
#endif
  if (wm_protocols_ != 0 && wm_delete_window_ != 0) qApp->installNativeEventFilter(this);
}

CloseRequestFilter::~CloseRequestFilter() {
  if (wm_protocols_ != 0 && wm_delete_window_ != 0) qApp->removeNativeEventFilter(this);
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) {
#ifdef KESTRANO_HAVE_XCB
  if (event_type != "xcb_generic_event_t" || !window_ || !QApplication::activeModalWidget()) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The high bit of response_type marks an event sent by another client, as the window manager
  // sends this one, so it is masked off.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
  if (client->format != 32 || client->type != wm_protocols_ || client->data.data32[0] != wm_delete_window_) return false;
  // The id is compared only once the native window exists, since winId() on an uncreated widget
  // would create one.
  if (!window_->testAttribute(Qt::WA_WState_Created) || client->window != static_cast<xcb_window_t>(window_->winId())) {
    return false;
  }
  // Not from inside the platform's event handling: the close runs the window's close handler.
  QMetaObject::invokeMethod(
      window_, [window = window_] { if (window) window->close(); }, Qt::QueuedConnection);
  // Consuming the event keeps Qt from handling the request for the blocked window.
  return true;
#else
  (void)event_type;
  (void)message;
  return false;
#endif
}

}  // namespace kestrano
