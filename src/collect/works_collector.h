#pragma once
// The window's collection: from the share link in the window to one results row per video of the
// author, on a thread of its own. The paging itself is collect_works_list's; this is the window's side
// of it (the button, the boxes, the rows, the messages).

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "collect/works_list.h"
#include "platform/window_port.h"

namespace kestrano {

// The caption of 按钮_提取视频 while no collection runs, and while one does.
Text caption_start();  // "提取视频"
Text caption_stop();   // "停止提取"

// The duration box read as an integer: leading blanks skipped, an optional sign, the digits that follow
// (full-width digits, signs and blanks count as ASCII), 0 when there are none; clamped to 32 bits.
int parse_duration_limit(const Text& text);

class WorksCollector {
 public:
  // `make_fetcher` makes the fetcher of one collection; `should_abort` tells it when to give up a
  // request at once.
  using FetcherFactory = std::function<std::unique_ptr<PageFetcher>(std::function<bool()> should_abort)>;

  explicit WorksCollector(WindowPort& window, FetcherFactory make_fetcher = {});
  ~WorksCollector();
  WorksCollector(const WorksCollector&) = delete;
  WorksCollector& operator=(const WorksCollector&) = delete;

  // The click on 按钮_提取视频 (UI thread): starts a collection, or stops the running one.
  void on_extract_button_click();

  // For the window's close: stops the collection, aborts its request and waits up to `limit` for the
  // collector thread. True when it has ended.
  bool shutdown(std::chrono::milliseconds limit);

  // True while a collector thread is alive (also while it winds down after a stop).
  bool running() const;

 private:
  void collector_thread(std::unique_ptr<PageFetcher> fetcher);
  void collect_works(PageFetcher& fetcher, const Text& author_ext, int max_seconds);
  // Waits for an ending collector, handling window messages, and joins it.
  void join_previous();
  bool should_abort() const;

  WindowPort& window_;
  FetcherFactory make_fetcher_;
  std::thread thread_;
  std::atomic<bool> alive_{false};
  std::atomic<bool> shutting_down_{false};
  bool waiting_for_previous_ = false;  // UI thread only
};

}  // namespace kestrano
