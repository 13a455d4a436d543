#pragma once
// The window manager's (or the session's) close request reaches the main window also while a modal
// box is open. Qt drops a close request of the window system to a window that a modal window blocks,
// so without this the program could not be closed until the box was dismissed. On X11 the filter sees
// WM_DELETE_WINDOW for the window before Qt does and turns it into the window's own close, which then
// closes the box. Elsewhere, and while no box is open, it lets everything through.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace kestrano {

class CloseRequestFilter final : public QAbstractNativeEventFilter {
 public:
  // Installs itself on the application; `window` is the top-level window whose requests it routes.
  explicit CloseRequestFilter(QWidget& window);
  ~CloseRequestFilter() override;
  CloseRequestFilter(const CloseRequestFilter&) = delete;
  CloseRequestFilter& operator=(const CloseRequestFilter&) = delete;

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 private:
  QPointer<QWidget> window_;
  std::uint32_t wm_protocols_ = 0;      // the X11 atoms; 0 when the program does not run on X11
  std::uint32_t wm_delete_window_ = 0;
};

}  // namespace kestrano
