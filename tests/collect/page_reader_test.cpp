// The page reader's own guarantees: it runs ahead of a slow list by a bounded number of pages, stops
// asking at the page that ends the list, and never leaves the collector waiting for a page that will
// not come.
#include "collect/page_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <chrono>
#include <thread>

#include "text/codepage.h"

using namespace kestrano;

namespace {

// Page "pK" holds one video "vK", titled "tK", and leads to "p(K+1)"; from `repeat_from` on a page holds
// "v0" again. Like a real connection it gives the caller the wait for the answer, unless it answers at
// once.
class EndlessService : public PageFetcher {
 public:
  explicit EndlessService(int repeat_from = -1, bool answer_at_once = false)
      : repeat_from_(repeat_from), answer_at_once_(answer_at_once) {}
  std::atomic<int> fetched{0};
  std::atomic<int> hang_from{0};  // requests from this one on (counted from 1) wait for the abort
  std::atomic<bool> abort{false};

  PageAnswer fetch(const Text& body, const std::function<void()>& while_waiting) override {
    const int n = ++fetched;
    if (!answer_at_once_) while_waiting();
    while (hang_from > 0 && n >= hang_from && !abort) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (abort) return {};
    const Text token = body.substr(body.find("&pgext=") + 7);
    const int k = token.empty() ? 0 : std::stoi(token.substr(1));
    const std::string id = (repeat_from_ >= 0 && k >= repeat_from_) ? "v0" : "v" + std::to_string(k);
    const std::string json = R"({"workspage":{"data":{"worksList":[{"title":"t)" + std::to_string(k) +
                             R"(","videoInfo":{"vid":")" + id + R"("}}],"ext":"p)" + std::to_string(k + 1) +
                             R"("}}})";
    return {to_bytes(json), 200};
  }

 private:
  int repeat_from_;
  bool answer_at_once_;
};

std::vector<Text> titles(const ReadPage& page) {
  std::vector<Text> out;
  if (page.works) {
    for (const WorkFields& work : *page.works) out.push_back(work.title);
  }
  return out;
}

bool eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

TEST(PageReader, RunsAheadOfASlowListByABoundedNumberOfPages) {
  constexpr int ahead = static_cast<int>(PageReader::kMaxPagesAhead);
  EndlessService service;
  std::set<Text> ids;
  PageReader reader(service, "a", [&] { return service.abort.load(); }, ids);
  ASSERT_TRUE(eventually([&] { return service.fetched == ahead; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it must stay there
  EXPECT_EQ(service.fetched, ahead);

  for (int k = 0; k < 3; ++k) {
    const ReadPage page = reader.take();
    ASSERT_EQ(page.outcome, ReadPage::Outcome::page);
    ASSERT_EQ(page.ids, std::vector<Text>{"v" + std::to_string(k)});
    EXPECT_EQ(page.next_token, "p" + std::to_string(k + 1));
  }
  EXPECT_TRUE(eventually([&] { return service.fetched == ahead + 3; }));
  service.abort = true;
}

TEST(PageReader, StopsAskingAtThePageThatRepeatsAVideo) {
  for (const bool answer_at_once : {false, true}) {
    SCOPED_TRACE(answer_at_once ? "answered at once" : "answered after a wait");
    EndlessService service(/*repeat_from=*/2, answer_at_once);
    std::set<Text> ids;
    PageReader reader(service, "a", [&] { return service.abort.load(); }, ids);
    for (int k = 0; k < 2; ++k) {
      const ReadPage page = reader.take();
      EXPECT_EQ(page.ids, std::vector<Text>{"v" + std::to_string(k)});
      EXPECT_EQ(titles(page), std::vector<Text>{"t" + std::to_string(k)});
    }
    const ReadPage last = reader.take();
    EXPECT_EQ(last.outcome, ReadPage::Outcome::page);
    EXPECT_EQ(last.ids, std::vector<Text>{"v0"});
    EXPECT_EQ(titles(last), std::vector<Text>{"t2"});
    // Nothing more comes, and a further take does not wait for it.
    EXPECT_EQ(reader.take().outcome, ReadPage::Outcome::failed);
    EXPECT_EQ(service.fetched, 3);
  }
}

// The reading sends the next request before it reads a page's rows; the page reaches the list while
// that request waits, however long the service takes.
TEST(PageReader, APageReachesTheListWhileTheNextRequestWaits) {
  EndlessService service;
  service.hang_from = 2;
  std::set<Text> ids;
  PageReader reader(service, "a", [&] { return service.abort.load(); }, ids);
  std::atomic<bool> taken{false};
  std::thread list([&] {
    const ReadPage first = reader.take();
    EXPECT_EQ(titles(first), std::vector<Text>{"t0"});
    taken = true;
  });
  const bool in_time = eventually([&] { return taken.load(); });
  service.abort = true;  // frees a reading that holds the page back, so a failure ends the test
  list.join();
  EXPECT_TRUE(in_time);
}

TEST(PageReader, AnAbortedRequestEndsTheReading) {
  EndlessService service;
  service.hang_from = 1;
  std::set<Text> ids;
  auto reader = std::make_unique<PageReader>(service, "a", [&] { return service.abort.load(); }, ids);
  ASSERT_TRUE(eventually([&] { return service.fetched == 1; }));
  service.abort = true;
  EXPECT_EQ(reader->take().outcome, ReadPage::Outcome::aborted);
  reader.reset();  // joins: the request in flight has ended
  EXPECT_EQ(service.fetched, 1);
}
