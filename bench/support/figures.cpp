/*
 * Reads back the lines figure() prints and takes medians; median sorts its own copy of the values,
 * so the caller's vector keeps its order.
 */
#include "figures.h"

#include <algorithm>
#include <sstream>

namespace kestrano::bench {

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // For {5,1,3,2}, sorted {1,2,3,5}, the result is (2+3)/2 = 2.5.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::map<std::string, double> read_figures(std::string_view output) {
  std::map<std::string, double> found;
  std::istringstream lines{std::string(output)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string tag, name;
    double value = 0;
    // Any other line is skipped; a repeated name keeps its last value.
    if (words >> tag >> name >> value && tag == "figure") found[name] = value;
  }
  return found;
}

}  // namespace kestrano::bench
