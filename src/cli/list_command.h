#pragma once
// `kestrano-cli list LINK`: the author's videos in list order, on stdout.

#include <ostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/record_table.h"
#include "collect/works_list.h"

namespace kestrano {

struct ListOptions {
  std::string link;
  int max_seconds = 0;
  OutputFormat format = OutputFormat::table;
};

ExitStatus run_list(const ListOptions& options, Console& console, std::ostream& out);

// The listed videos as records: number, video id, title, publish time, duration, play address, in
// UTF-8 as the window shows them.
RecordTable video_records(const std::vector<ListedVideo>& videos);

}  // namespace kestrano
