#pragma once
// An author's works list, page after page, into the videos it lists: the request, the answer, the end
// rules, the duration filter and the failure cases. It knows no window: the window's collector and the
// command line each hand it a fetcher and take the videos page by page.

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "collect/service_origin.h"
#include "text/text.h"

namespace kestrano {

// A duration as the service gives it, read as a decimal number: leading blanks skipped, 0 when it does
// not begin with a number.
double parse_leading_number(const Text& text);

// The body of the works-list request for one page.
Text works_request_body(const Text& author_ext, const Text& page_token);
// The four header lines of the works-list request, CR LF between them.
Text works_request_headers(const ServiceOrigin& origin);

// What one works-list request gave.
struct PageAnswer {
  Bytes body;
  int status = 0;  // 0 when no answer arrived
};

// Sends one works-list request; `body` is the form text. Every call of one collection goes to the same
// fetcher, so it can keep its connection open. `while_waiting` is the caller's work for the time the
// service takes to answer: a fetcher calls it at most once, after the request has gone out; the caller
// does whatever it did not get to once fetch returns.
class PageFetcher {
 public:
  virtual ~PageFetcher() = default;
  virtual PageAnswer fetch(const Text& body, const std::function<void()>& while_waiting) = 0;
};

// The fetcher that talks to the service (or its loopback stand-in) with `http_request`; `should_abort`
// ends a request in flight at once.
std::unique_ptr<PageFetcher> make_service_fetcher(std::function<bool()> should_abort);

// One listed video, its fields as the window's row reads them (code page 936, get_text's forms).
struct ListedVideo {
  Text title;
  Text publish_time;
  Text duration;
  Text play_address;
  Text video_id;
  // The id as the answer wrote it, digit for digit also when it is a long number. False when it is a
  // number that is not whole digits within 64 bits (a fraction, a sign, beyond 64 bits): the text is
  // then rounded and names no video exactly, so the folder's library neither looks it up nor records it.
  bool id_exact = true;
};

enum class ListEnd {
  complete,  // a video id came back: the list was read to its end
  stopped,   // `should_stop` said so
  failed,    // no answer, an error status, not JSON, a works list that is not an array, or a page
             // without videos whose token leads nowhere new: the list is incomplete
};

struct WorksListRequest {
  Text author_ext;      // the author object of the share link
  int max_seconds = 0;  // longer videos are skipped; 0: none is
};

// Pages through the list until it ends. Every video counts for the end test, also one the filter skips
// (a filter that skips everything must not page for ever); a video without play address, duration or
// publish time is not listed. `on_page` gets each page's listed videos in order (possibly none), on the
// calling thread. `should_stop` is asked before every video and after every page, and ends a request in
// flight through the fetcher the caller made with it. `seen_ids` is emptied first and holds the ids met.
ListEnd collect_works_list(PageFetcher& fetcher, const WorksListRequest& request,
                           const std::function<bool()>& should_stop, std::set<Text>& seen_ids,
                           const std::function<void(std::vector<ListedVideo>)>& on_page);

}  // namespace kestrano
