#pragma once
// A links file: one share link per line; blank lines and lines starting with "#" are skipped.

#include <optional>
#include <string>
#include <vector>

namespace kestrano {

struct AuthorLink {
  std::string link;
  std::string origin;  // where it came from, for messages: "links.txt:3" or "argument 2"
};

// The links of `file` in order; nullopt when it cannot be read (`error` says why).
std::optional<std::vector<AuthorLink>> read_links_file(const std::string& file, std::string& error);

}  // namespace kestrano
