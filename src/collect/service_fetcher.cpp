#include <chrono>

#include "collect/works_collector.h"
#include "web/http_request.h"

namespace kestrano {
namespace {

// Every page of one collection goes through one request holder, so the connection stays open. The
// options are made once: only the body changes from one page to the next.
//
// A page's round trip to a nearby service takes a few hundred microseconds, and a sleeping thread
// took tens of microseconds more to be woken for the answer, on every page. So while the pages come
// fast, the thread looks for the next answer without sleeping for up to kSpinWait (the page's rows
// are read in that time too); after a slow page it sleeps at once, so a distant service costs no
// processor time.
class ServiceFetcher : public PageFetcher {
 public:
  explicit ServiceFetcher(std::function<bool()> should_abort) {
    const ServiceOrigin origin = current_service_origin();
    url_ = origin.origin + "/mvideo/api?log=vhk";
    options_.method = 1;
    options_.headers = works_request_headers(origin);
    options_.no_redirect = true;
    options_.request_object = &connection_;
    options_.should_abort = std::move(should_abort);
    options_.read_response_headers = false;  // a page is read from its status and body alone
  }

  PageAnswer fetch(const Text& body, const std::function<void()>& while_waiting) override {
    options_.body_text = body;
    options_.while_waiting = while_waiting;
    const auto start = std::chrono::steady_clock::now();
    HttpResult result = http_request(url_, options_);
    const bool fast = std::chrono::steady_clock::now() - start <= kFastPage;
    options_.spin_wait = fast ? kSpinWait : std::chrono::microseconds{0};
    return {std::move(result.body), result.status};
  }

 private:
  static constexpr std::chrono::microseconds kSpinWait{1000};
  // A page that came within this makes the next wait spin: the first (which also connects) and one
  // after a slow page do not.
  static constexpr std::chrono::microseconds kFastPage{2000};

  RequestObject connection_;
  Text url_;
  HttpOptions options_;
};

}  // namespace

std::unique_ptr<PageFetcher> make_service_fetcher(std::function<bool()> should_abort) {
  return std::make_unique<ServiceFetcher>(std::move(should_abort));
}

}  // namespace kestrano
