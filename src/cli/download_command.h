#pragma once
// `kestrano-cli download LINK...`: for each author, collect, then download every listed video the
// folder's library does not hold yet, through the window's own routine for one video.

#include <ostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/record_table.h"

namespace kestrano {

struct DownloadOptions {
  std::vector<std::string> links;
  std::string links_file;
  std::string folder;  // UTF-8; empty: the window's folder setting
  int jobs = 6;
  int max_seconds = 0;
  bool redownload = false;
  bool dry_run = false;
  OutputFormat format = OutputFormat::tsv;  // of the --dry-run list
};

ExitStatus run_download(const DownloadOptions& options, Console& console, std::ostream& out);

// The folder the command line writes to: `folder` when given, else the window's setting (read, never
// written). UTF-8.
std::string output_folder(const std::string& folder);

}  // namespace kestrano
