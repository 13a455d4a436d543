#pragma once
// Qt's accessibility bridge connects to the session bus when the first control of the window sets its
// text, and the form waits for it there. Without a session bus (a bare X server, say) libdbus first
// tries to launch one, a fork and an exec. Asking for the connection on another core while
// QApplication starts takes that wait off the form; the connection is Qt's own, kept for the process.

#include <thread>

namespace kestrano {

class BusWarmup {
 public:
  // Starts the thread. Build it before QApplication.
  BusWarmup();
  ~BusWarmup();
  BusWarmup(const BusWarmup&) = delete;
  BusWarmup& operator=(const BusWarmup&) = delete;

  // Returns once the connection has been made or has failed.
  void wait();

 private:
  std::thread thread_;
};

}  // namespace kestrano
