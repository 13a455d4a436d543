/*
 * Writes every message and the live progress area to stderr. Each public method takes the one
 * mutex, and the `*_locked` helpers then erase the area, print, and redraw it, so a message always
 * lands above the area. `drawn_` holds how many rows are on screen, so erasing moves the cursor
 * back up exactly that far. `show` draws at most once per 100 ms unless asked to draw now, and the
 * destructor takes the area off the screen.
 */
#include "cli/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "cli/display_width.h"

namespace kestrano {

// Asks the terminal on stderr, since the live area is drawn there; a failed ioctl (stderr
// redirected) or a zero field keeps the 80 x 24 defaults.
TerminalSize terminal_size() {
  TerminalSize size;
  winsize ws{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_col > 0) size.columns = ws.ws_col;
    if (ws.ws_row > 0) size.rows = ws.ws_row;
  }
  return size;
}

int stdout_columns() {
  winsize ws{};
  // A failed ioctl also gives 0, so callers treat it like a pipe: no narrowing.
  if (::isatty(STDOUT_FILENO) != 1 || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

Console::Console(bool quiet, ProgressMode mode)
    : quiet_(quiet), live_(!quiet && mode == ProgressMode::automatic && ::isatty(STDERR_FILENO) == 1) {}

Console::~Console() { clear_live(); }

void Console::note(const std::string& line) {
  if (quiet_) return;
  std::lock_guard lock(mutex_);
  print_locked(line);
}

void Console::failure(const std::string& line) {
  std::lock_guard lock(mutex_);
  print_locked(line);
}

void Console::show(std::vector<std::string> lines, bool now) {
  if (!live_) return;
  std::lock_guard lock(mutex_);
  // The lines are stored even when the drawing below is skipped, so the next print or show draws
  // the newest state.
  lines_ = std::move(lines);
  const auto clock = std::chrono::steady_clock::now();
  if (!now && clock - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = clock;
  erase_locked();
  draw_locked();
}

void Console::clear_live() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  erase_locked();
}

void Console::print_locked(const std::string& line) {
  erase_locked();
  std::fprintf(stderr, "%s\n", line.c_str());
  draw_locked();
}

void Console::erase_locked() {
  if (drawn_ == 0) return;
  // Back to the first line of the area, then clear to the end of the screen.
  std::string text = "\r";
  // With drawn_ 3, the cursor sits at the end of the third line and goes up 2 rows to reach the
  // first; a one-line area needs only the carriage return.
  if (drawn_ > 1) text += "\033[" + std::to_string(drawn_ - 1) + "A";
  text += "\033[J";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = 0;
}

void Console::draw_locked() {
  if (!live_ || lines_.empty()) return;
  const TerminalSize size = terminal_size();
  // One row is kept free, so the area never pushes the screen up; no line wraps.
  const std::size_t fit = static_cast<std::size_t>(std::max(1, size.rows - 1));
  // Example: 30 lines on 24 rows gives fit 23 and first 7, so the last 23 lines are shown.
  std::size_t first = lines_.size() > fit ? lines_.size() - fit : 0;
  std::string text;
  for (std::size_t i = first; i < lines_.size(); ++i) {
    if (i > first) text += "\n";
    text += cut_to_width(lines_[i], size.columns - 1);
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  // Counts only the rows actually written, which erase_locked relies on.
  drawn_ = static_cast<int>(lines_.size() - first);
}

}  // namespace kestrano
