#include "app/bus_warmup.h"

#include <QDBusConnection>
#include <QThread>

namespace kestrano {

BusWarmup::BusWarmup() {
  // Qt takes the first thread that asks for its per-thread data as the application's main thread, so
  // this thread asks before the warm-up thread can.
  (void)QThread::currentThread();
  // A failed connection is kept as well, so the bridge does not try again.
  thread_ = std::thread([] { (void)QDBusConnection::sessionBus().isConnected(); });
}

BusWarmup::~BusWarmup() { wait(); }

void BusWarmup::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace kestrano
