/*
 * Shows download progress: transfer threads call begin, progress, end or stopped, which update the
 * running map and the finished counters under one mutex. A drawing thread started by the
 * constructor rebuilds the live lines from that state every 100 ms and sends them to the console.
 * Messages are sent outside the lock. The destructor joins that thread before clearing the live
 * lines, so no redraw can follow the clearing.
 */
#include "cli/transfer_board.h"

#include <cmath>
#include <cstdio>

#include "cli/display_width.h"
#include "cli/interrupt.h"

namespace kestrano {
namespace {

// Rounds to whole seconds, negatives to zero, and never wraps minutes into hours: 125.4 gives
// "2:05", 3700 gives "61:40".
std::string time_text(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

// Padding counts display width rather than bytes, so wide characters keep the columns aligned.
std::string padded(const std::string& text, int width) {
  const std::string cut = cut_to_width(text, width);
  return cut + std::string(static_cast<std::size_t>(std::max(0, width - display_width(cut))), ' ');
}

}  // namespace

std::string byte_text(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Stops at TiB; 1536 gives "1.5 KiB" and 512 gives "512 B".
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

TransferBoard::TransferBoard(Console& console, int files)
    : console_(console), files_(files), drawer_([this] { draw_loop(); }) {}

TransferBoard::~TransferBoard() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  drawer_.join();
  console_.clear_live();
}

// Ids count up from 0 and are never reused, so a late call with an ended id finds nothing.
int TransferBoard::begin(const std::string& name) {
  std::lock_guard lock(mutex_);
  running_[next_id_] = {name, {}};
  return next_id_++;
}

void TransferBoard::progress(int id, const TransferProgress& progress) {
  std::lock_guard lock(mutex_);
  auto it = running_.find(id);
  if (it != running_.end()) it->second.progress = progress;
}

void TransferBoard::end(int id, std::int64_t bytes, const std::string& reason) {
  std::string name;
  int finished = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = running_.find(id);
    if (it != running_.end()) {
      name = it->second.name;
      running_.erase(it);
    }
    finished = ++finished_;
    // A failed transfer counts among the finished files but adds no bytes; a negative count adds
    // zero.
    if (reason.empty()) finished_bytes_ += std::max<std::int64_t>(bytes, 0);
  }
  const std::string count = "[" + std::to_string(finished) + "/" + std::to_string(files_) + "] ";
  if (!reason.empty()) {
    console_.failure(count + "failed: " + name + ": " + reason);
  } else if (!console_.live()) {
    console_.note(count + "done: " + name + " (" + byte_text(static_cast<double>(bytes)) + ")");
  }
}

void TransferBoard::stopped(int id) {
  std::string name;
  {
    std::lock_guard lock(mutex_);
    auto it = running_.find(id);
    // A stopped transfer is not counted as finished, and an id already ended gives no note.
    if (it == running_.end()) return;
    name = it->second.name;
    running_.erase(it);
  }
  console_.note("stopped: " + name + " (its temporary file is removed)");
}

void TransferBoard::draw_loop() {
  std::unique_lock lock(mutex_);
  bool said_stopping = false;
  while (!quit_) {
    std::vector<std::string> lines = lines_locked();
    // The console is drawn without the lock, so transfer threads never wait for a redraw.
    lock.unlock();
    if (interrupt_requested() && !said_stopping) {
      said_stopping = true;
      console_.failure("kestrano-cli: stopping; press Ctrl+C again to quit at once");
    }
    if (console_.live()) console_.show(std::move(lines), true);
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return quit_; });
  }
}

// Must be called with mutex_ held.
std::vector<std::string> TransferBoard::lines_locked() const {
  std::vector<std::string> lines;
  // With 80 columns the names get 32; below 60 columns they keep 12, above 108 they stop at 60.
  const int name_width = std::clamp(terminal_size().columns - 48, 12, 60);
  double bytes = static_cast<double>(finished_bytes_);
  double speed = 0;
  // Finished files count whole and each running file by its share done. With 4 files, 30 s elapsed
  // and a fraction of 1, the estimate is 30 × 3 / 1 = 90 s, "1:30 left". A transfer of unknown
  // size adds nothing.
  double fraction = finished_;
  for (const auto& [id, running] : running_) {
    const TransferProgress& p = running.progress;
    bytes += static_cast<double>(p.done);
    speed += p.bytes_per_second;
    std::string bar = "[";
    std::string percent = "   ?%";
    if (p.total > 0) {
      const double f = std::clamp(static_cast<double>(p.done) / static_cast<double>(p.total), 0.0, 1.0);
      fraction += f;
      // Truncated: 57% fills 11 of the 20 places.
      const int filled = static_cast<int>(f * 20);
      bar += std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(20 - filled), '-');
      char text[16];
      std::snprintf(text, sizeof text, "%4.0f%%", f * 100);
      percent = text;
    } else {
      bar += std::string(20, '-');
    }
    bar += "]";
    lines.push_back(padded(running.name, name_width) + " " + bar + " " + percent + " " +
                    byte_text(p.bytes_per_second) + "/s");
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string total = "files " + std::to_string(finished_) + "/" + std::to_string(files_) + ", " + byte_text(bytes) +
                      ", " + byte_text(speed) + "/s";
  // Below a hundredth of a file the estimate would divide by almost nothing, so none is shown.
  if (fraction > 0.01 && files_ > 0) {
    total += ", " + time_text(elapsed * (files_ - fraction) / fraction) + " left";
  }
  lines.push_back(total);
  return lines;
}

}  // namespace kestrano
