#include "collect/works_list.h"
#include "web/http_request.h"

namespace kestrano {
namespace {

// Every page of one collection goes through one request holder, so the connection stays open. The
// options are made once: only the body changes from one page to the next.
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
    HttpResult result = http_request(url_, options_);
    return {std::move(result.body), result.status};
  }

 private:
  RequestObject connection_;
  Text url_;
  HttpOptions options_;
};

}  // namespace

std::unique_ptr<PageFetcher> make_service_fetcher(std::function<bool()> should_abort) {
  return std::make_unique<ServiceFetcher>(std::move(should_abort));
}

}  // namespace kestrano
