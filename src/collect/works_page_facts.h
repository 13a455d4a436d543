#pragma once
// What a works-list page tells, read by path from its parsed document: how many videos it lists, their
// ids and the token of the next page (all the reading needs before the next page can be asked for), and
// the fields of each video that make its row.

#include <optional>
#include <vector>

#include "parsing/json_document.h"
#include "text/text.h"

namespace kestrano {

struct WorksPageFacts {
  int count = 0;           // entries of workspage.data.worksList
  std::vector<Text> ids;   // their video ids (videoInfo.vid), in order, as get_exact_text reads them
  Text next_token;         // workspage.data.ext
  // Positions of ids the answer wrote as numbers that are not whole digits within 64 bits: their text is
  // rounded, so it names no video exactly (such a video is not kept in the folder's library).
  std::vector<int> rounded_ids;
};

// The fields of one video that make its row, as get_text reads them.
struct WorkFields {
  Text title;          // .title
  Text publish_time;   // .videoInfo['publish_time']
  Text duration;       // .videoInfo.duration
  Text play_address;   // .videoInfo.multiClarity[0].videoPlayUrl

  bool operator==(const WorkFields&) const = default;
};

// nullopt when the works list is there but is not an array: such a page cannot be read.
std::optional<WorksPageFacts> facts_from_document(const JsonDocument& document);

// The first `count` videos of the works list.
std::vector<WorkFields> work_fields_from_document(const JsonDocument& document, int count);

}  // namespace kestrano
