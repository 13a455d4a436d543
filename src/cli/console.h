#pragma once
// Everything kestrano-cli says goes to stderr through here, so that stdout carries data alone. On a
// terminal a live area at the bottom (collection or transfer progress) is redrawn in place, at most ten
// times a second, never taller than the screen and never wrapping; a message is printed above it. Not
// on a terminal, or with `--progress lines`, there is no live area: only whole lines.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace kestrano {

enum class ProgressMode { automatic, lines };

class Console {
 public:
  Console(bool quiet, ProgressMode mode);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // True when progress is drawn live (stderr is a terminal, not quiet, not `--progress lines`).
  bool live() const { return live_; }
  bool quiet() const { return quiet_; }

  // A line for the user; not shown with --quiet.
  void note(const std::string& line);
  // A failure or the summary: shown even with --quiet.
  void failure(const std::string& line);

  // Replaces the live area's lines; drawn now when `now` or when the last drawing is 100 ms old.
  void show(std::vector<std::string> lines, bool now = false);
  // Removes the live area from the screen.
  void clear_live();

 private:
  void print_locked(const std::string& line);
  void erase_locked();
  void draw_locked();

  const bool quiet_;
  const bool live_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  int drawn_ = 0;  // lines of the live area now on the screen
  std::chrono::steady_clock::time_point last_draw_{};
};

// Columns and rows of the terminal on stderr; 80 x 24 when it does not say.
struct TerminalSize {
  int columns = 80;
  int rows = 24;
};
TerminalSize terminal_size();
// Columns of the terminal stdout is, 0 when stdout is not a terminal (a pipe or a file takes whole lines).
int stdout_columns();

}  // namespace kestrano
