/*
 * Pages through an author's works list: collect_works_list takes one page at a time from a
 * PageReader and hands on_page the videos that pass the duration filter and have a play address,
 * duration and publish time. A page with a repeat position ends the list as complete. A stop, an
 * unreadable page or a page leading nowhere ends it otherwise. parse_leading_number reads
 * durations, and the two request helpers build the form body and header lines.
 */
#include "collect/works_list.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "collect/page_reader.h"

namespace kestrano {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool too_long(const Text& duration, int max_seconds) {
  // The small tolerance keeps a duration equal to the limit, such as "60.0000000" with a limit of
  // 60, from counting as too long.
  return max_seconds != 0 && parse_leading_number(duration) - max_seconds > 0.0000001;
}

}  // namespace

double parse_leading_number(const Text& text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  // Only a plain decimal number counts ("12", "-3.5", "1e3"); strtod's hexadecimal and "inf" forms
  // are not numbers here.
  std::size_t j = i;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
  const std::size_t digits_start = j;
  while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
  if (j < text.size() && text[j] == '.') {
    ++j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
  }
  // A sign or a lone "." without digits is no number, so "-" and "." both give 0.
  if (j == digits_start || (j == digits_start + 1 && text[digits_start] == '.')) return 0;
  if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    // An exponent marker with no digits after it is left out of the number, so "12e" reads as 12.
    if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
      while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
      j = k;
    }
  }
  const double value = std::strtod(text.substr(i, j - i).c_str(), nullptr);
  // An overflowing value such as "1e999" comes back from strtod as infinity and is read as 0.
  return std::isfinite(value) ? value : 0;
}

Text works_request_body(const Text& author_ext, const Text& page_token) {
  return "workspage=ext=" + author_ext + "&refresh_state=2&pgext=" + page_token;
}

Text works_request_headers(const ServiceOrigin& origin) {
  return "User-Agent: Mozilla/5.0 (Linux; Android 5.1.1; mi pad Build/LMY48Z) AppleWebKit/537.36 (KHTML, "
         "like Gecko) Version/4.0 Chrome/39.0.0.0 Mobile Safari/537.36 bdminivideo/1.14.5.10 arsdk/240 "
         "(Baidu; P1 5.1.1)\r\n"
         "Referer: " + origin.origin + "/\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Host: " + origin.host;
}

ListEnd collect_works_list(PageFetcher& fetcher, const WorksListRequest& request,
                           const std::function<bool()>& should_stop, std::set<Text>& seen_ids,
                           const std::function<void(std::vector<ListedVideo>)>& on_page) {
  PageReader pages(fetcher, request.author_ext, should_stop, seen_ids);
  for (;;) {
    ReadPage page = pages.take();
    if (should_stop()) return ListEnd::stopped;  // a stop aborted the request: that is not a failure
    if (page.outcome != ReadPage::Outcome::page || !page.works) return ListEnd::failed;
    std::vector<WorkFields>& works = *page.works;
    std::vector<ListedVideo> listed;
    bool stopped = false;
    // Only entries before the repeated id are listed: with repeat_at 2, works 0 and 1 are kept and
    // the rest of the page is dropped.
    const int end = page.repeat_at >= 0 ? page.repeat_at : page.count;
    for (int k = 0; k < end; ++k) {
      WorkFields& work = works[static_cast<std::size_t>(k)];
      if (too_long(work.duration, request.max_seconds)) continue;
      if (should_stop()) {
        stopped = true;
        break;
      }
      if (work.play_address.empty() || work.duration.empty() || work.publish_time.empty()) continue;
      const bool rounded = std::find(page.rounded_ids.begin(), page.rounded_ids.end(), k) != page.rounded_ids.end();
      listed.push_back({std::move(work.title), std::move(work.publish_time), std::move(work.duration),
                        std::move(work.play_address), std::move(page.ids[static_cast<std::size_t>(k)]), !rounded});
    }
    on_page(std::move(listed));
    if (page.repeat_at >= 0) return ListEnd::complete;
    if (stopped || should_stop()) return ListEnd::stopped;
    // This is checked only after on_page, so a page that leads nowhere still delivers its videos
    // before the list fails.
    if (page.leads_nowhere) return ListEnd::failed;
  }
}

}  // namespace kestrano
