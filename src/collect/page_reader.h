#pragma once
// The works-list pages of one collection, fetched and read on a thread of their own. The next page
// depends on a token inside the current answer, so the time from one answer to the next request is
// the part of a collection nothing can overlap: that thread reads from the answer only what the next
// request needs and sends it itself, with no hand-over to another thread in between. The page's rows
// it reads while the service prepares the next answer, and the collector lists the rows of the pages
// handed to it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <set>

#include "collect/works_list.h"
#include "collect/works_page_facts.h"
#include "parsing/json_document.h"

namespace kestrano {

// One page as the collector takes it.
struct ReadPage {
  enum class Outcome {
    page,     // read: the fields below hold it
    failed,   // no answer, an error status, not JSON, or a works list that is not an array
    aborted,  // the abort check ended the request
  };
  Outcome outcome = Outcome::failed;
  int count = 0;                 // entries of workspage.data.worksList
  std::vector<Text> ids;         // their video ids, in order
  std::vector<int> rounded_ids;  // positions of ids that are rounded numbers (WorksPageFacts)
  Text next_token;               // workspage.data.ext
  bool leads_nowhere = false;    // no videos and a token that leads nowhere new: the list cannot go on
  int repeat_at = -1;            // the first video whose id was met before (on this page or earlier)
  // Every video's fields, for the rows; nullopt when the answer cannot be read after all.
  std::optional<std::vector<WorkFields>> works;
};

class PageReader {
 public:
  // Starts at the first page of the author. The next page is asked for as soon as a page has been
  // read, unless it ends the collection: it failed, leads nowhere, or holds a video id seen before
  // (on an earlier page or earlier on itself). A collection that reads to its end therefore sends
  // exactly the requests it would send one page at a time.
  // `ids` is the set the reading keeps its ids in (emptied first, used by the reading thread only until
  // the reader ends). It must outlive the reader.
  PageReader(PageFetcher& fetcher, Text author_ext, std::function<bool()> should_abort, std::set<Text>& ids);
  // Ends the thread: a request in flight is ended by the abort check (a stop or a close).
  ~PageReader();
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

  // The next page in order, once it has been read. After the page that ended the reading, `failed`.
  ReadPage take();

  // How far the reading may run ahead of the collector: bounds the memory of a slow list. Well above
  // kWakeAhead, so that on a fast connection the reading never waits for the collector to wake.
  static constexpr std::size_t kMaxPagesAhead = 32;

 private:
  // The reading wakes the collector only when this many pages wait or the reading has ended;
  // otherwise the collector looks for pages every kLookInterval. A wake-up per page costs both
  // threads more than the page's rows take, on a fast connection, while on a slow one the rows show
  // at most kLookInterval later.
  static constexpr std::size_t kWakeAhead = 4;
  static constexpr std::chrono::milliseconds kLookInterval{10};

  // A page whose facts are known and whose rows are still to be read from its document.
  struct HeldPage {
    ReadPage page;
    JsonDocument document;
  };

  void run();
  // Reads the facts of one answer; true when the page after it should be asked for.
  bool read(PageAnswer& answer, const Text& page_token, HeldPage& held);
  // Reads the held page's rows and hands it to the collector; nothing when no page is held.
  void finish(std::optional<HeldPage>& held);
  void deliver(ReadPage page);

  PageFetcher& fetcher_;
  const Text author_ext_;
  const std::function<bool()> should_abort_;
  std::set<Text>& seen_ids_;  // every id read so far, reading thread only

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ReadPage> pages_;
  bool finished_ = false;  // the thread reads no more pages
  bool quit_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace kestrano
