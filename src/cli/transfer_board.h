#pragma once
// The progress of one author's downloads. On a live console: a line per running transfer (name, bar,
// percent, speed) and a total line (files done of all, bytes, speed, time left), redrawn by a thread of
// its own ten times a second. Otherwise one line per finished video. Failures are always said.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "cli/console.h"
#include "download/file_transfer.h"

namespace kestrano {

class TransferBoard {
 public:
  TransferBoard(Console& console, int files);
  ~TransferBoard();  // stops the drawing and clears the live lines
  TransferBoard(const TransferBoard&) = delete;
  TransferBoard& operator=(const TransferBoard&) = delete;

  // A transfer starts; the number identifies it in the calls below.
  int begin(const std::string& name);
  void progress(int id, const TransferProgress& progress);
  // It ended: `reason` empty when it succeeded. A transfer Ctrl+C stopped is neither.
  void end(int id, std::int64_t bytes, const std::string& reason);
  void stopped(int id);

 private:
  struct Running {
    std::string name;
    TransferProgress progress;
  };
  void draw_loop();
  std::vector<std::string> lines_locked() const;

  Console& console_;
  const int files_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<int, Running> running_;
  int next_id_ = 0;
  int finished_ = 0;
  std::int64_t finished_bytes_ = 0;
  bool quit_ = false;
  std::thread drawer_;  // last: starts once the members above exist
};

// "16.0 MiB", "512 B", ...
std::string byte_text(double bytes);

}  // namespace kestrano
