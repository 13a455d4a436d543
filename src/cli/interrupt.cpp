#include "cli/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace kestrano {
namespace {

std::atomic<int> signals_received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is touched from a signal handler");

// Says nothing itself: the console's live lines would be torn. The run says it is stopping.
// The second signal ends the process by that signal itself, with its default action: the caller
// (a shell, a script's loop) sees it was interrupted, status 130 for Ctrl+C, and nothing of this
// process runs any more, not even exit handlers that could wait on the threads still transferring.
void on_signal(int signal) {
  if (signals_received.fetch_add(1) == 0) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

}  // namespace

void install_interrupt_handlers() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool interrupt_requested() { return signals_received.load() > 0; }

}  // namespace kestrano
