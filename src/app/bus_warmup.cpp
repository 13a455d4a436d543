#include "app/bus_warmup.h"

#include <QDBusConnection>
#include <QThread>

#include <functional>

namespace kestrano {

namespace {

// Qt takes the first thread that asks for its per-thread data as the application's main thread, so
// the calling thread asks before the warm-up thread can.
std::thread after_main_thread_known(std::function<void()> work) {
  (void)QThread::currentThread();
  return std::thread(std::move(work));
}

}  // namespace

// A failed connection is kept as well, so the bridge does not try again.
BusWarmup::BusWarmup()
    : thread_(after_main_thread_known([] { (void)QDBusConnection::sessionBus().isConnected(); })) {}

BusWarmup::~BusWarmup() { wait(); }

void BusWarmup::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace kestrano
