#pragma once
// Everything that happens to one video, known to no window: its name in the folder (claimed before
// the transfer, kept across runs and processes by the folder's library), the transfer, the file's time
// (its publish time), its record in the library, and the reason when it fails. The window's download
// task and the command line both call it.
//
// No file of one video is ever replaced by another's: the final rename never replaces a file unless it
// is this video's own recorded file. A file already in the folder that the library does not give this
// video keeps its place; if the new download's bytes equal it, it is taken as this video's, otherwise
// the new file takes the next free " (n)".
//
// The library never costs a video: when it cannot be opened or written, the download still succeeds,
// the record is skipped, and the reason goes to the report (stderr unless the caller says otherwise).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "download/file_transfer.h"
#include "download/name_claims.h"
#include "library/video_library.h"
#include "text/text.h"

namespace kestrano {

// One video as the works list gives it.
struct VideoToDownload {
  Text author_id;     // the share link's authorId; empty: the video is neither looked up nor recorded
  Text video_id;      // videoInfo.vid; empty: likewise
  Text title;         // as listed (sanitized into the file name here)
  Text publish_time;  // as listed; sets the file's time when it can be read
  Text duration;      // as listed
  Text play_address;  // the address itself (not Base64)

  VideoKey key() const { return {author_id, video_id}; }
};

// Where the video goes.
struct DownloadTarget {
  Text folder;
  // False when the folder's name holds characters code page 936 cannot hold: it would name another
  // folder, so nothing is written.
  bool usable = true;
};

struct VideoDownloadResult {
  bool ok = false;
  Text file_name;          // the name in the folder it was saved under (with ".mp4")
  std::int64_t size = -1;  // bytes of the file, on success
  bool recorded = false;   // the library holds its complete record
  bool reused_file = false;  // a file with the same bytes was already there and was kept
  Text reason;             // why it failed, plain Chinese, for the window's tooltip and the command line
  TransferResult transfer;
};

// How the library says what went wrong with it: one line, UTF-8, without a newline. Stderr unless set.
using LibraryReport = std::function<void(const std::string& line)>;

class VideoDownloader {
 public:
  explicit VideoDownloader(TransferOptions transfer = {}, LibraryOptions library = {}, LibraryReport report = {});
  ~VideoDownloader();
  VideoDownloader(const VideoDownloader&) = delete;
  VideoDownloader& operator=(const VideoDownloader&) = delete;

  // The file name (with ".mp4") the video will get in `folder`: its recorded name when the library
  // holds it, otherwise the sanitized title ("未命名视频" when empty) with the first " (n)" that neither
  // the library nor an earlier claim of this downloader gives to another video. Claiming several
  // videos in list order gives the first of equal titles the plain name.
  Text claim_name(const VideoToDownload& video, const Text& folder);

  // Downloads the video into the target under `claimed_name` (from claim_name; the name may still
  // move to a later " (n)" when another process took it meanwhile). Blocking; thread-safe.
  VideoDownloadResult download(const VideoToDownload& video, const DownloadTarget& target, const Text& claimed_name,
                               const ProgressCallback& on_progress = {}, const AbortCheck& should_abort = {});
  // claim_name and download in one.
  VideoDownloadResult download(const VideoToDownload& video, const DownloadTarget& target,
                               const ProgressCallback& on_progress = {}, const AbortCheck& should_abort = {});

  // The folder's record of the video; nullopt when it has none, the video has no key, or the folder
  // has no readable library. Never creates a library.
  std::optional<LibraryRecord> lookup(const VideoToDownload& video, const Text& folder);

  const TransferOptions& transfer_options() const { return transfer_; }

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_for(const Text& folder);
  // The folder's library, opened (or created, with `create`) on first use; null when it is absent or
  // cannot be used now (`status` says why).
  std::shared_ptr<VideoLibrary> library(Slot& slot, bool create, LibraryStatus& status);
  // A library SQLite reports as damaged is moved aside; the next use starts a fresh one.
  void note_failure(Slot& slot, const std::shared_ptr<VideoLibrary>& failed, const LibraryStatus& status);
  void say(const std::string& line);

  const TransferOptions transfer_;
  const LibraryOptions library_options_;
  const LibraryReport report_;
  NameClaims names_;
  std::mutex slots_mutex_;
  std::map<Text, std::shared_ptr<Slot>> slots_;
};

// The reason texts of failures found before any transfer.
Text reason_no_address();        // "视频地址为空"
Text reason_not_web_address();   // "视频地址不是网址"
Text reason_folder_unusable();   // the folder's name holds characters that cannot be kept
// The reason of a failed transfer, in plain Chinese ("服务器返回 404", ...).
Text transfer_failure_reason(const TransferResult& result);

}  // namespace kestrano
