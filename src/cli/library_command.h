#pragma once
// `kestrano-cli library`: what the folder's library holds, on stdout. Never creates a library or a
// folder.

#include <ostream>
#include <string>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/record_table.h"

namespace kestrano {

struct LibraryListOptions {
  std::string folder;  // UTF-8; empty: the window's folder setting
  OutputFormat format = OutputFormat::tsv;
};

ExitStatus run_library(const LibraryListOptions& options, Console& console, std::ostream& out);

}  // namespace kestrano
