#include "collect/page_reader.h"

#include "download/thread_launch.h"
#include "text/codepage.h"
#include "web/encoding.h"

namespace kestrano {

PageReader::PageReader(PageFetcher& fetcher, Text author_ext, std::function<bool()> should_abort,
                       std::set<Text>& ids)
    : fetcher_(fetcher), author_ext_(std::move(author_ext)), should_abort_(std::move(should_abort)),
      seen_ids_(ids), thread_([this] { run(); }) {}

PageReader::~PageReader() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

ReadPage PageReader::take() {
  std::unique_lock lock(mutex_);
  while (!changed_.wait_for(lock, kLookInterval, [this] { return !pages_.empty() || finished_; })) {
  }
  if (pages_.empty()) return {};  // the reading ended on an earlier page
  ReadPage page = std::move(pages_.front());
  pages_.pop_front();
  changed_.notify_all();
  return page;
}

void PageReader::run() {
  name_this_thread("kestrano-pages");
  seen_ids_.clear();
  Text page_token;
  std::optional<HeldPage> held;
  const std::function<void()> while_waiting = [this, &held] { finish(held); };
  for (;;) {
    PageAnswer answer = fetcher_.fetch(works_request_body(author_ext_, page_token), while_waiting);
    finish(held);  // when the fetch ended before it waited
    held.emplace();
    bool go_on = false;
    if (should_abort_()) {
      held->page.outcome = ReadPage::Outcome::aborted;
    } else {
      go_on = read(answer, page_token, *held);
    }
    if (!go_on) break;
    std::unique_lock lock(mutex_);
    // Running ahead of a busy list is fine; running away from it is not. The held page counts.
    changed_.wait(lock, [this] { return quit_ || pages_.size() + 1 < kMaxPagesAhead; });
    if (quit_) break;
    page_token = held->page.next_token;
  }
  finish(held);
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

bool PageReader::read(PageAnswer& answer, const Text& page_token, HeldPage& held) {
  ReadPage& page = held.page;
  // An incomplete list must never look complete: no answer, an error status and an answer that is
  // not JSON end the collection as a failure.
  if (answer.status < 200 || answer.status > 299) return false;
  if (!held.document.parse(to_text(convert_charset(answer.body)))) return false;
  // A works list that is not an array cannot be read; taken as empty it would end the collection as
  // if the author had been read to the end.
  std::optional<WorksPageFacts> facts = facts_from_document(held.document);
  if (!facts) return false;

  page.outcome = ReadPage::Outcome::page;
  page.count = facts->count;
  page.ids = std::move(facts->ids);
  page.rounded_ids = std::move(facts->rounded_ids);
  page.next_token = std::move(facts->next_token);
  page.leads_nowhere = page.count < 1 && (page.next_token.empty() || page.next_token == page_token);
  if (page.leads_nowhere) return false;
  // A page that repeats an id ends the reading, so what it left in the set is never looked at again.
  for (std::size_t k = 0; k < page.ids.size(); ++k) {
    if (!seen_ids_.insert(page.ids[k]).second) {
      page.repeat_at = static_cast<int>(k);
      return false;
    }
  }
  return true;
}

void PageReader::finish(std::optional<HeldPage>& held) {
  if (!held) return;
  ReadPage& page = held->page;
  if (page.outcome == ReadPage::Outcome::page) page.works = work_fields_from_document(held->document, page.count);
  deliver(std::move(page));
  held.reset();
}

void PageReader::deliver(ReadPage page) {
  bool run_ahead = false;
  {
    std::lock_guard lock(mutex_);
    pages_.push_back(std::move(page));
    run_ahead = pages_.size() >= kWakeAhead;
  }
  if (run_ahead) changed_.notify_all();  // the end of the reading wakes the collector too, in run()
}

}  // namespace kestrano
