/*
 * Reads a links file line by line, trims spaces and tabs, skips blank and "#" lines, and tags each
 * link with "file:number". Numbers count every line, skipped ones included.
 */
#include "cli/links_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kestrano {

std::optional<std::vector<AuthorLink>> read_links_file(const std::string& file, std::string& error) {
  std::error_code ec;
  // Checked first so a folder gets its own message rather than an error from opening or reading
  // it.
  if (std::filesystem::is_directory(file, ec)) {
    error = "is a folder";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<AuthorLink> links;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // written on Windows
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::size_t end = line.find_last_not_of(" \t");
    links.push_back({line.substr(start, end - start + 1), file + ":" + std::to_string(number)});
  }
  // Reaching the end sets eof and fail, which are expected; only bad() marks a real read failure.
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  return links;
}

}  // namespace kestrano
