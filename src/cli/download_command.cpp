/*
 * Runs the download command. It gathers links from the arguments and a links file, then lists each
 * author's videos. It skips those the library holds with a file of the recorded size and downloads
 * the rest on worker threads. Per-author counts go into an AuthorSummary, printed once at the end,
 * while the exit status keeps the worst outcome through worse(). Interrupts are checked between
 * authors, before a worker takes a video, and inside transfers; videos not reached are counted as
 * not fetched. A dry run downloads nothing and prints the wanted videos as records on stdout.
 */
#include "cli/download_command.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cli/author_listing.h"
#include "cli/interrupt.h"
#include "cli/links_file.h"
#include "cli/list_command.h"
#include "cli/transfer_board.h"
#include "collect/share_link.h"
#include "download/download_jobs.h"
#include "download/name_claims.h"
#include "download/temporary_file.h"
#include "download/video_download.h"
#include "platform/native_path.h"
#include "platform/output_folder_setting.h"
#include "platform/settings_location.h"
#include "text/codepage.h"

namespace kestrano {
namespace {

// Converts the core's code-page-936 Text to UTF-8 for messages and output.
std::string utf8(const Text& text) { return utf8_from_gbk(text); }

// What happened to one author's videos.
struct AuthorSummary {
  std::string label;
  std::string problem;  // the link was refused or the collection failed: why
  int fetched = 0;
  int held = 0;
  int not_started = 0;  // left when the run was interrupted
  std::vector<std::string> failures;  // "title (video id): reason"
};

// Held: its record is complete and its file is in the folder with the recorded size.
bool held(VideoDownloader& downloader, const VideoToDownload& video, const Text& folder) {
  const std::optional<LibraryRecord> record = downloader.lookup(video, folder);
  // A missing or pending record counts as not held, so the video is fetched.
  if (!record || record->pending()) return false;
  std::error_code ec;
  // The error_code form turns a missing file into ec instead of an exception, so a deleted file
  // means the video is fetched again.
  const auto size = std::filesystem::file_size(native_path(join_path(folder, record->file_name)), ec);
  return !ec && static_cast<std::int64_t>(size) == record->size;
}

// Downloads `videos` with `jobs` transfers at a time; names are claimed first, in list order, so the
// first of several equal titles gets the plain name as in the window.
void fetch_all(VideoDownloader& downloader, const std::vector<VideoToDownload>& videos, const DownloadTarget& target,
               int jobs, Console& console, AuthorSummary& summary) {
  std::vector<Text> names;
  names.reserve(videos.size());
  // Claimed one after another before any thread starts, so the names never depend on which worker
  // runs first.
  for (const VideoToDownload& video : videos) names.push_back(downloader.claim_name(video, target.folder));

  TransferBoard board(console, static_cast<int>(videos.size()));
  // The shared cursor: each worker takes an index with one atomic increment, so no video is taken
  // by two workers.
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  const AbortCheck stop = [] { return interrupt_requested(); };
  const auto work = [&] {
    for (;;) {
      // Checked before taking an index, so after Ctrl+C no further video starts; the untaken ones
      // are counted after the join.
      if (interrupt_requested()) return;
      const std::size_t i = next++;
      if (i >= videos.size()) return;
      const VideoToDownload& video = videos[i];
      const int id = board.begin(utf8(names[i]));
      const VideoDownloadResult result = downloader.download(
          video, target, names[i], [&board, id](const TransferProgress& p) { board.progress(id, p); }, stop);
      // An aborted transfer is told apart from a failure, so it counts as not started rather than
      // failed.
      const bool aborted = !result.ok && result.transfer.error == TransferError::aborted;
      const std::string reason = result.ok ? "" : utf8(result.reason);
      if (aborted) {
        board.stopped(id);
      } else {
        board.end(id, result.size, reason);
      }
      // The summary is shared by all workers; the lock, held to the end of this iteration, guards
      // its counters and failure list.
      std::lock_guard lock(mutex);
      if (result.ok) {
        ++summary.fetched;
      } else if (aborted) {
        ++summary.not_started;  // stopped by Ctrl+C: not a failure of the video
      } else {
        // Prefers the file name the download reported, else the name claimed for it.
        summary.failures.push_back(utf8(result.file_name.empty() ? names[i] : result.file_name) + " (video " +
                                   utf8(video.video_id) + "): " + reason);
      }
    }
  };
  std::vector<std::thread> workers;
  // No more threads than videos: jobs 6 with 2 videos starts 2.
  const int count = std::min<int>(jobs, static_cast<int>(videos.size()));
  for (int w = 0; w < count; ++w) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  // Each worker that runs off the end still increments next once, hence the min. With 5 videos and
  // 3 workers, next ends at 8, taken is 5 and nothing is added. After an interrupt with next at 2,
  // 3 are added.
  const std::size_t taken = std::min(next.load(), videos.size());
  summary.not_started += static_cast<int>(videos.size() - taken);
}

std::string counts(int fetched, int held, int failed) {
  return std::to_string(fetched) + " new, " + std::to_string(held) + " already held, " + std::to_string(failed) +
         " failed";
}

void print_summary(const std::vector<AuthorSummary>& authors, Console& console, bool dry_run) {
  int fetched = 0, held_count = 0, failed = 0, not_started = 0;
  // Written through failure() so the summary shows even with --quiet.
  console.failure(dry_run ? "summary (dry run, nothing fetched):" : "summary:");
  for (const AuthorSummary& a : authors) {
    std::string line = "  " + a.label + ": ";
    if (!a.problem.empty()) line += a.problem + "; ";
    line += dry_run ? std::to_string(a.fetched) + " to fetch, " + std::to_string(a.held) + " already held"
                    : counts(a.fetched, a.held, static_cast<int>(a.failures.size()));
    if (a.not_started > 0) line += ", " + std::to_string(a.not_started) + " not fetched (interrupted)";
    console.failure(line);
    for (const std::string& failure : a.failures) console.failure("    failed: " + failure);
    fetched += a.fetched;
    held_count += a.held;
    failed += static_cast<int>(a.failures.size());
    not_started += a.not_started;
  }
  // The total line appears only when there was more than one author.
  if (authors.size() > 1) {
    std::string line = "  in all: " + (dry_run ? std::to_string(fetched) + " to fetch, " + std::to_string(held_count) +
                                                     " already held"
                                               : counts(fetched, held_count, failed));
    if (not_started > 0) line += ", " + std::to_string(not_started) + " not fetched (interrupted)";
    console.failure(line);
  }
}

}  // namespace

std::string output_folder(const std::string& folder) {
  if (!folder.empty()) return folder;
  // An empty folder falls back to the window's setting, which is read as code-page-936 Text and
  // converted.
  return utf8(configured_output_folder(settings_file_path()));
}

ExitStatus run_download(const DownloadOptions& options, Console& console, std::ostream& out) {
  std::vector<AuthorLink> links;
  for (std::size_t i = 0; i < options.links.size(); ++i) {
    // Arguments are numbered from 1 for messages.
    links.push_back({options.links[i], "argument " + std::to_string(i + 1)});
  }
  if (!options.links_file.empty()) {
    std::string error;
    const auto from_file = read_links_file(options.links_file, error);
    if (!from_file) {
      console.failure("kestrano-cli: cannot read the links file " + options.links_file + ": " + error);
      // An unreadable links file is a usage error and stops the run before any link is tried.
      return exit_usage;
    }
    links.insert(links.end(), from_file->begin(), from_file->end());
  }
  if (links.empty()) {
    console.failure("kestrano-cli: no link given (LINK... or --links-file FILE)");
    return exit_usage;
  }

  const std::string folder_utf8 = output_folder(options.folder);
  const Text folder = gbk_from_utf8(folder_utf8);
  // A folder whose name code page 936 cannot hold would name another folder: nothing is written.
  const DownloadTarget target{folder, utf8_from_gbk(folder) == folder_utf8};
  // Downloader messages go through failure(), so they show even with --quiet.
  VideoDownloader downloader({}, {}, [&console](const std::string& line) { console.failure(line); });
  if (!options.dry_run) console.note("downloading into " + folder_utf8);

  ExitStatus status = exit_ok;
  bool swept = false;  // temporary files a killed run left, removed once before the first transfer
  std::vector<AuthorSummary> summaries;
  std::vector<ListedVideo> dry_run_list;
  // An interrupt stops the loop before the next author, and authors not reached get no summary
  // entry.
  for (std::size_t a = 0; a < links.size() && !interrupt_requested(); ++a) {
    const AuthorLink& link = links[a];
    AuthorSummary& summary = summaries.emplace_back();
    summary.label = link.origin;
    const AuthorListing listing = list_author(link.link, options.max_seconds, console, link.origin);
    if (listing.outcome == AuthorListing::Outcome::refused) {
      summary.problem = "not an author's share link";
      console.failure("kestrano-cli: " + link.origin + ": not an author's share link (链接格式错误！或接口已更新！)");
      // worse() keeps the higher-ranked status; the loop goes on with the next link.
      status = worse(status, exit_author_failed);
      continue;
    }
    const Text author_id = author_id_of(listing.author_ext);
    // The label becomes the author id, or "author" when there is none, followed by where the link
    // came from.
    summary.label = (author_id.empty() ? std::string("author") : utf8(author_id)) + " (" + link.origin + ")";
    if (listing.outcome == AuthorListing::Outcome::failed) {
      // What was listed before the failure is still downloaded.
      summary.problem = "the works list broke off after " + std::to_string(listing.videos.size()) + " videos";
      console.failure("kestrano-cli: " + summary.label + ": " + summary.problem + " (获取作品列表失败)");
      status = worse(status, exit_author_failed);
    } else if (!console.live()) {
      console.note(summary.label + ": " + std::to_string(listing.videos.size()) + " videos listed");
    }

    std::vector<VideoToDownload> wanted;
    for (const ListedVideo& video : listing.videos) {
      // An id that is not exact is passed as empty Text rather than as listed.
      VideoToDownload v{author_id, video.id_exact ? video.video_id : Text(), video.title, video.publish_time,
                        video.duration, video.play_address};
      // With --redownload the check is skipped, so every listed video is wanted and held stays 0.
      if (!options.redownload && held(downloader, v, folder)) {
        ++summary.held;
        continue;
      }
      if (options.dry_run) dry_run_list.push_back(video);
      wanted.push_back(std::move(v));
    }
    if (options.dry_run) {
      // In a dry run, fetched counts the videos that would be fetched; print_summary shows them as
      // "to fetch".
      summary.fetched = static_cast<int>(wanted.size());
      continue;
    }
    if (!wanted.empty() && !interrupt_requested()) {
      if (target.usable && !ensure_folder(folder)) {
        console.failure("kestrano-cli: cannot create the folder " + folder_utf8);
      }
      // Leftover temporary files are swept at most once per run, and only just before the first
      // author that has something to fetch.
      if (target.usable && !swept) {
        swept = true;
        remove_abandoned_temporary_files(native_path(folder));
      }
      fetch_all(downloader, wanted, target, options.jobs, console, summary);
    } else {
      // When interrupted, the wanted videos count as not fetched; with nothing wanted this adds 0.
      summary.not_started += interrupt_requested() ? static_cast<int>(wanted.size()) : 0;
    }
    // Raised per author whose videos had any failure; interrupted ones are not failures.
    if (!summary.failures.empty()) status = worse(status, exit_video_failed);
  }
  if (options.dry_run) {
    // One list for all authors, written after the loop; numbering runs across authors because
    // video_records numbers the combined list.
    write_records(out, video_records(dry_run_list), options.format, stdout_columns());
    out.flush();
  }
  print_summary(summaries, console, options.dry_run);
  // An interrupt outranks every other status.
  if (interrupt_requested()) status = exit_interrupted;
  return status;
}

}  // namespace kestrano
