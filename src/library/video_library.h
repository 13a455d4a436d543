#pragma once
// The output folder's library: which video was saved under which file name, with what it was listed
// as. It is one SQLite file beside the videos (`.kestrano.sqlite3`), so it travels with the folder.
//
// A video is known by its author's id and its own id: play addresses are signed anew for every
// listing and identify nothing. A record is first written as a pending reservation of its file name,
// before the transfer starts, and completed once the file is in place; a name held by one record is
// never given to another video.
//
// The file is shared by the threads of one program and by other processes: every call is one
// transaction, writers take the write lock at the start (BEGIN IMMEDIATE) and wait for each other up
// to the busy time-out, and the journal is SQLite's rollback journal (its default), never WAL: WAL
// needs shared memory that network folders cannot offer. Commits are not forced to the disk (see
// video_library.cpp).
// Texts cross in code page 936 and are stored as UTF-8.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace kestrano {

class SqliteConnection;

struct VideoKey {
  Text author_id;
  Text video_id;

  // A video without either id is neither looked up nor recorded.
  bool usable() const { return !author_id.empty() && !video_id.empty(); }
  bool operator==(const VideoKey&) const = default;
};

struct LibraryRecord {
  VideoKey key;
  Text title;                                // as listed
  Text publish_time;                         // as listed
  std::optional<std::int64_t> published_at;  // Unix seconds, when the listed time could be read
  Text duration;                             // as listed
  Text play_address;                         // the address it was fetched from
  Text file_name;                            // within the folder, with ".mp4"
  std::int64_t size = -1;                    // bytes; -1 while the download is pending
  std::int64_t downloaded_at = 0;            // Unix seconds; 0 while pending

  bool pending() const { return size < 0; }
};

enum class LibraryProblem {
  none,
  absent,         // the folder has no library (and none was to be made)
  newer_version,  // written by a newer Kestrano: never written to
  busy,           // another connection held its lock past the busy time-out
  read_only,      // the file or the folder cannot be written
  full,           // the disk is full
  corrupt,        // damaged, or not a database: moved aside by open
  name_taken,     // the name belongs to another video's record
  failed,         // any other failure (I/O, cannot open, ...)
};

struct LibraryStatus {
  LibraryProblem problem = LibraryProblem::none;
  std::string message;  // UTF-8, for stderr

  bool ok() const { return problem == LibraryProblem::none; }
};

struct LibraryOptions {
  std::chrono::milliseconds busy_timeout{5000};
  // When set, every call of the library (opening included) adds the nanoseconds it took: the download
  // benchmark reports what the library costs a run.
  std::atomic<std::int64_t>* time_spent = nullptr;
};

class VideoLibrary {
 public:
  static constexpr std::int64_t schema_version = 1;
  static constexpr const char* file_name = ".kestrano.sqlite3";
  static std::filesystem::path path_in(const std::filesystem::path& folder);

  // The library of `folder`. Without `create`, a folder that has none gives `absent` and nothing is
  // made. A file SQLite reports as corrupt or not a database is renamed aside (never deleted; the
  // status says where to) and, with `create`, a fresh library started. A newer schema gives nullptr and
  // `newer_version`.
  static std::unique_ptr<VideoLibrary> open(const std::filesystem::path& folder, bool create, LibraryStatus& status,
                                            LibraryOptions options = {});
  // Renames a damaged library (and its journal) aside, suffixed ".corrupt-<UTC time>"; the new path.
  static std::optional<std::filesystem::path> move_aside(const std::filesystem::path& folder, std::string& error);

  ~VideoLibrary();
  VideoLibrary(const VideoLibrary&) = delete;
  VideoLibrary& operator=(const VideoLibrary&) = delete;

  // The record of a video, pending or complete.
  std::optional<LibraryRecord> find(const VideoKey& key, LibraryStatus& status);
  // The video whose record holds `file_name`.
  std::optional<VideoKey> owner_of(const Text& file_name, LibraryStatus& status);
  // Every record, complete and pending, by author and video id.
  std::vector<LibraryRecord> all(LibraryStatus& status);

  // The record of `video` (its key and listing; file name and size ignored) once its name is held, in
  // one transaction: its own record when it has one (complete, or a reservation left from before);
  // otherwise a new reservation (a pending record) of the first `name_for(1)`, `name_for(2)`, ... that
  // no other video's record holds and `usable` accepts.
  std::optional<LibraryRecord> reserve(const LibraryRecord& video, const std::function<Text(int)>& name_for,
                                       const std::function<bool(const Text&)>& usable, LibraryStatus& status);
  // Moves the video's record (made pending when absent) to `file_name`; `name_taken` when another
  // video's record holds it.
  LibraryStatus rename_reserved(const LibraryRecord& video, const Text& file_name);
  // Writes the complete record (replacing the video's pending or earlier one).
  LibraryStatus record(const LibraryRecord& done);
  // Drops the video's record if it is only a pending reservation.
  LibraryStatus release(const VideoKey& key);

 private:
  struct Statements;
  VideoLibrary(std::filesystem::path folder, std::unique_ptr<SqliteConnection> db);
  LibraryStatus prepare_statements();

  std::filesystem::path folder_;
  std::atomic<std::int64_t>* time_spent_ = nullptr;
  std::mutex mutex_;
  std::unique_ptr<SqliteConnection> db_;
  std::unique_ptr<Statements> statements_;
};

}  // namespace kestrano
