#pragma once
// Ctrl+C and SIGTERM. The first asks the run to end cleanly: running transfers abort, their temporary
// files go, finished ones stay recorded, and the summary is printed. A second one ends the process at
// once, killed by that signal (130 to a shell for Ctrl+C); a file under a final name is still whole
// then, since files only ever reach their final names whole (by rename).
//
// A signal handler can only reach process-wide state: the one flag here is that.

namespace kestrano {

void install_interrupt_handlers();

// True once SIGINT or SIGTERM has arrived.
bool interrupt_requested();

}  // namespace kestrano
