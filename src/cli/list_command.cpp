/*
 * Lists one author's videos. It collects the works list, prints it as records on stdout, then
 * reports on stderr and maps the collection outcome to an exit status. video_records also builds
 * the download command's dry-run list.
 */
#include "cli/list_command.h"

#include "cli/author_listing.h"
#include "text/codepage.h"

namespace kestrano {

// Rows are numbered from 1 in list order, and every field is converted from code page 936 to
// UTF-8.
RecordTable video_records(const std::vector<ListedVideo>& videos) {
  RecordTable records;
  // Only the title may narrow in a table; the play address is last, so it is never cut.
  records.columns = {{"number", "#", true},
                     {"video_id", "video id", false},
                     {"title", "title", false, true},
                     {"publish_time", "published", false},
                     {"duration", "seconds", false},
                     {"play_address", "play address", false}};
  int number = 0;
  for (const ListedVideo& video : videos) {
    records.rows.push_back({std::to_string(++number), utf8_from_gbk(video.video_id), utf8_from_gbk(video.title),
                            utf8_from_gbk(video.publish_time), utf8_from_gbk(video.duration),
                            utf8_from_gbk(video.play_address)});
  }
  return records;
}

ExitStatus run_list(const ListOptions& options, Console& console, std::ostream& out) {
  // "author" labels this link in list_author's messages.
  const AuthorListing listing = list_author(options.link, options.max_seconds, console, "author");
  if (listing.outcome == AuthorListing::Outcome::refused) {
    console.failure("kestrano-cli: not an author's share link (链接格式错误！或接口已更新！): " + options.link);
    return exit_author_failed;
  }
  // What was listed is printed also when the list broke off; the status tells it is incomplete.
  write_records(out, video_records(listing.videos), options.format, stdout_columns());
  out.flush();
  const std::string label = author_label(listing.author_ext, "the author");
  // complete gives 0 and stopped gives 130; every other outcome is reported as a broken-off list
  // with status 3.
  switch (listing.outcome) {
    case AuthorListing::Outcome::complete:
      console.note("listed " + std::to_string(listing.videos.size()) + " videos of " + label + " (" +
                   std::to_string(listing.pages) + " pages)");
      return exit_ok;
    case AuthorListing::Outcome::stopped:
      console.failure("kestrano-cli: stopped after " + std::to_string(listing.videos.size()) + " videos of " + label);
      return exit_interrupted;
    default:
      console.failure("kestrano-cli: the works list of " + label + " broke off after " +
                      std::to_string(listing.videos.size()) + " videos (获取作品列表失败)");
      return exit_author_failed;
  }
}

}  // namespace kestrano
