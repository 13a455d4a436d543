#pragma once
// One author's works list for the command line: the share link as typed (UTF-8) to the listed videos,
// with the collection's progress on the console. The paging is collect_works_list's, as in the window.

#include <string>
#include <vector>

#include "cli/console.h"
#include "collect/works_list.h"

namespace kestrano {

struct AuthorListing {
  enum class Outcome {
    complete,  // read to its end
    refused,   // the link is not an author's share link
    failed,    // the list broke off; `videos` holds what came before
    stopped,   // Ctrl+C
  };
  Outcome outcome = Outcome::failed;
  Text author_ext;                  // the author object of the link (empty when refused)
  std::vector<ListedVideo> videos;  // in list order
  int pages = 0;
};

// Progress lines name the author by its authorId, or by `label` when it has none.
AuthorListing list_author(const std::string& link, int max_seconds, Console& console, const std::string& label);

// The text that names an author for the user: its authorId when there is one.
std::string author_label(const Text& author_ext, const std::string& fallback);

}  // namespace kestrano
