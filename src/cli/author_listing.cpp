#include "cli/author_listing.h"

#include <set>

#include "cli/interrupt.h"
#include "collect/share_link.h"
#include "text/codepage.h"

namespace kestrano {

AuthorListing list_author(const std::string& link, int max_seconds, Console& console, const std::string& label) {
  AuthorListing listing;
  const std::optional<Text> author_ext = parse_share_link(gbk_from_utf8(link));
  if (!author_ext) {
    listing.outcome = AuthorListing::Outcome::refused;
    return listing;
  }
  listing.author_ext = *author_ext;
  const std::function<bool()> stop = [] { return interrupt_requested(); };
  std::unique_ptr<PageFetcher> fetcher = make_service_fetcher(stop);
  std::set<Text> seen_ids;
  const auto progress = [&](bool now) {
    console.show({"collecting " + label + ": page " + std::to_string(listing.pages) + ", " +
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
  console.clear_live();
  switch (end) {
    case ListEnd::complete: listing.outcome = AuthorListing::Outcome::complete; break;
    case ListEnd::stopped: listing.outcome = AuthorListing::Outcome::stopped; break;
    case ListEnd::failed: listing.outcome = AuthorListing::Outcome::failed; break;
  }
  return listing;
}

std::string author_label(const Text& author_ext, const std::string& fallback) {
  static const Text key = "\"authorId\"";
  const std::size_t at = author_ext.find(key);
  if (at == Text::npos) return fallback;
  const std::size_t open = author_ext.find('"', author_ext.find(':', at + key.size()));
  if (open == Text::npos) return fallback;
  const std::size_t close = author_ext.find('"', open + 1);
  if (close == Text::npos || close == open + 1) return fallback;
  return utf8_from_gbk(author_ext.substr(open + 1, close - open - 1));
}

}  // namespace kestrano
