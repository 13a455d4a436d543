/*
 * Lists a folder's library records on stdout in the chosen format and a count on stderr. A missing
 * library is not an error: the listing has headings only and the status is 0. Any other library
 * problem prints nothing to stdout and returns 1.
 */
#include "cli/library_command.h"

#include <ctime>

#include "cli/download_command.h"
#include "library/video_library.h"
#include "text/codepage.h"

namespace kestrano {
namespace {

// Seconds since the epoch as UTC text; 0 gives 1970-01-01T00:00:00Z.
std::string utc_text(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace

ExitStatus run_library(const LibraryListOptions& options, Console& console, std::ostream& out) {
  const std::string folder = output_folder(options.folder);
  RecordTable records;
  // The third field marks number columns (right-aligned in a table, integers in JSON), and the
  // fourth marks the columns that may narrow to fit the terminal.
  records.columns = {{"author_id", "author", false},       {"video_id", "video id", false},
                     {"title", "title", false, true},          {"publish_time", "published", false},
                     {"duration", "seconds", false},       {"file_name", "file", false, true},
                     {"size", "bytes", true},              {"downloaded_at", "downloaded (UTC)", false}};
  LibraryStatus status;
  const std::unique_ptr<VideoLibrary> library = VideoLibrary::open(folder, false, status);
  std::vector<LibraryRecord> all;
  if (library) all = library->all(status);
  // A library that is simply absent falls through with no records.
  if (!status.ok() && status.problem != LibraryProblem::absent) {
    console.failure("kestrano-cli: the library of " + folder + " cannot be read: " + status.message);
    return exit_video_failed;  // the general failure: no link or collection is involved
  }
  for (const LibraryRecord& r : all) {
    records.rows.push_back({utf8_from_gbk(r.key.author_id), utf8_from_gbk(r.key.video_id), utf8_from_gbk(r.title),
                            utf8_from_gbk(r.publish_time), utf8_from_gbk(r.duration), utf8_from_gbk(r.file_name),
                            r.pending() ? "" : std::to_string(r.size), r.pending() ? "pending" : utc_text(r.downloaded_at)});
  }
  write_records(out, records, options.format, stdout_columns());
  out.flush();
  if (!library) {
    console.note("no library in " + folder);
  } else {
    console.note(std::to_string(all.size()) + " records in " + folder);
  }
  return exit_ok;
}

}  // namespace kestrano
