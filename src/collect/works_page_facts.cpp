#include "collect/works_page_facts.h"

#include <algorithm>

#include "collect/works_list_paths.h"

namespace kestrano {

std::optional<WorksPageFacts> facts_from_document(const JsonDocument& document) {
  const int list_type = document.type_of(kWorksListPath);
  if (list_type != json_type::array && list_type != json_type::null_or_absent) return std::nullopt;
  WorksPageFacts facts;
  facts.count = document.count(kWorksListPath);
  facts.next_token = document.get_text(kNextPageTokenPath);
  facts.ids.reserve(static_cast<std::size_t>(std::max(facts.count, 0)));
  for (int k = 0; k < facts.count; ++k) {
    const Text path = work_path(k, ".videoInfo.vid");
    // The id exactly as the answer wrote it, also a long number: two videos whose numeric ids share
    // their first 13 digits are still two videos, not a repeat that ends the list.
    facts.ids.push_back(document.get_exact_text(path));
    // A number that is not digits alone (a fraction, a sign, beyond 64 bits) came out rounded.
    const Text& id = facts.ids.back();
    if (document.type_of(path) == json_type::number &&
        (id.empty() || id.find_first_not_of("0123456789") != Text::npos)) {
      facts.rounded_ids.push_back(k);
    }
  }
  return facts;
}

std::vector<WorkFields> work_fields_from_document(const JsonDocument& document, int count) {
  std::vector<WorkFields> works;
  for (int k = 0; k < count; ++k) {
    works.push_back({document.get_text(work_path(k, ".title")),
                     document.get_text(work_path(k, ".videoInfo['publish_time']")),
                     document.get_text(work_path(k, ".videoInfo.duration")),
                     document.get_text(work_path(k, ".videoInfo.multiClarity[0].videoPlayUrl"))});
  }
  return works;
}

}  // namespace kestrano
