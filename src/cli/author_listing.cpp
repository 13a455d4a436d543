/*
 * Turns a typed share link into an AuthorListing. The link is converted to GBK and parsed for the
 * author object, then collect_works_list pages through the author's works, appending each page's
 * videos in order while a console line counts pages and videos. At the end the collection's result
 * is mapped onto the listing's outcome.
 */
#include "cli/author_listing.h"

#include <set>

#include "cli/interrupt.h"
#include "collect/share_link.h"
#include "text/codepage.h"

namespace kestrano {

AuthorListing list_author(const std::string& link, int max_seconds, Console& console, const std::string& label) {
  AuthorListing listing;
  // A link that does not parse ends here as refused, before any fetcher is made.
  const std::optional<Text> author_ext = parse_share_link(gbk_from_utf8(link));
  if (!author_ext) {
    listing.outcome = AuthorListing::Outcome::refused;
    return listing;
  }
  listing.author_ext = *author_ext;
  const std::string name = author_label(*author_ext, label);
  // The fetcher and the collection are given this same test, so both poll the Ctrl+C flag through
  // it.
  const std::function<bool()> stop = [] { return interrupt_requested(); };
  std::unique_ptr<PageFetcher> fetcher = make_service_fetcher(stop);
  std::set<Text> seen_ids;
  const auto progress = [&](bool now) {
    console.show({"collecting " + name + ": page " + std::to_string(listing.pages) + ", " +
                  std::to_string(listing.videos.size()) + " videos"},
                 now);
  };
  progress(true);
  const ListEnd end = collect_works_list(*fetcher, {*author_ext, max_seconds}, stop, seen_ids,
                                         [&](std::vector<ListedVideo> videos) {
                                           ++listing.pages;
                                           for (ListedVideo& video : videos) listing.videos.push_back(std::move(video));
                                           progress(false);
                                         });
  // The live line is cleared whatever the outcome.
  console.clear_live();
  switch (end) {
    case ListEnd::complete: listing.outcome = AuthorListing::Outcome::complete; break;
    case ListEnd::stopped: listing.outcome = AuthorListing::Outcome::stopped; break;
    case ListEnd::failed: listing.outcome = AuthorListing::Outcome::failed; break;
  }
  return listing;
}

std::string author_label(const Text& author_ext, const std::string& fallback) {
  const Text id = author_id_of(author_ext);
  return id.empty() ? fallback : utf8_from_gbk(id);
}

}  // namespace kestrano
