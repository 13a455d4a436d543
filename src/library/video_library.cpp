/*
 * Keeps one folder's record of its videos in an SQLite file, one row per author and video id,
 * holding the listed fields and a file name that no two rows may share. open checks or makes the
 * schema, moves a damaged file aside and prepares six statements; each later call takes the
 * library's mutex and reuses a statement, resetting it before and after. reserve writes a pending
 * row (NULL size and download time) under the first free name, rename_reserved moves that name,
 * record completes the row, and release drops it only while it is pending. Texts cross between
 * code page 936 and UTF-8 only through stored and loaded.
 */
#include "library/video_library.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "library/sqlite_handle.h"
#include "text/codepage.h"

namespace kestrano {
namespace {

// The one crossing between the system's texts and the library's UTF-8.
std::string stored(const Text& text) { return utf8_from_gbk(text); }
Text loaded(const std::string& utf8) { return gbk_from_utf8(utf8); }

// file_name is UNIQUE, so the database itself refuses one name for two videos: such a write fails
// with SQLITE_CONSTRAINT, which status_of reports as name_taken. published_at stays NULL when the
// listed time cannot be read.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS videos ("
    "  author_id TEXT NOT NULL,"
    "  video_id TEXT NOT NULL,"
    "  title TEXT NOT NULL,"
    "  publish_time TEXT NOT NULL,"
    "  published_at INTEGER,"
    "  duration TEXT NOT NULL,"
    "  play_address TEXT NOT NULL,"
    "  file_name TEXT NOT NULL UNIQUE,"
    "  size INTEGER,"           // NULL while the download is pending
    "  downloaded_at INTEGER,"  // NULL while the download is pending
    "  PRIMARY KEY (author_id, video_id)"
    ") WITHOUT ROWID;";

// This order fixes record_from's column numbers 0 to 9 and the upsert's parameters ?1 to ?10, so a
// change here must change both.
constexpr const char* kColumns =
    "author_id, video_id, title, publish_time, published_at, duration, play_address, file_name, size, downloaded_at";

// A successful status yields the default LibraryStatus with no message. A failure gets the
// database's path in front of SQLite's message.
LibraryStatus status_of(const SqliteStatus& s, const std::filesystem::path& file) {
  LibraryStatus status;
  if (s.ok()) return status;
  switch (s.code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: status.problem = LibraryProblem::busy; break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: status.problem = LibraryProblem::read_only; break;
    case SQLITE_FULL: status.problem = LibraryProblem::full; break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: status.problem = LibraryProblem::corrupt; break;
    case SQLITE_CONSTRAINT: status.problem = LibraryProblem::name_taken; break;
    case SQLITE_CANTOPEN:
      // As root only a read-only mount refuses a write, and access() tells that too.
      status.problem = ::access(file.parent_path().c_str(), W_OK) != 0 && (errno == EROFS || errno == EACCES)
                           ? LibraryProblem::read_only
                           : LibraryProblem::failed;
      break;
    default: status.problem = LibraryProblem::failed; break;
  }
  status.message = file.string() + ": " + s.message;
  return status;
}

// UTC, read through gmtime_r, keeps the stamp independent of the machine's time zone and of other
// threads calling gmtime.
std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return text;
}

// Renames without replacing anything: a second damaged file moved aside in the same second must not
// take the first one's place.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // link fails with EEXIST when the target exists, and move_aside reads that errno to try the next
  // suffix. The old name is removed only after the link succeeds.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// Adds the time of one call to the benchmark's sum, when it keeps one.
class CallTimer {
 public:
  // With no sum the clock is never read and the destructor adds nothing. The atomic add lets calls
  // running at the same time share one sum.
  explicit CallTimer(std::atomic<std::int64_t>* sum)
      : sum_(sum), start_(sum ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{}) {}
  ~CallTimer() {
    if (sum_) sum_->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
  }
  CallTimer(const CallTimer&) = delete;
  CallTimer& operator=(const CallTimer&) = delete;

 private:
  std::atomic<std::int64_t>* sum_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

// Prepared once per connection by prepare_statements and reused by every call under the library's
// mutex.
struct VideoLibrary::Statements {
  std::unique_ptr<SqliteStatement> find, owner, upsert, rename, release, all;
};

std::filesystem::path VideoLibrary::path_in(const std::filesystem::path& folder) { return folder / file_name; }

VideoLibrary::VideoLibrary(std::filesystem::path folder, std::unique_ptr<SqliteConnection> db)
    : folder_(std::move(folder)), db_(std::move(db)) {}

VideoLibrary::~VideoLibrary() {
  // sqlite3_close refuses to close a connection that still has unfinalized statements.
  statements_.reset();  // before the connection closes
  db_.reset();
}

std::optional<std::filesystem::path> VideoLibrary::move_aside(const std::filesystem::path& folder, std::string& error) {
  const auto file = path_in(folder);
  const std::string stamp = utc_stamp();
  // The first try uses ".corrupt-" plus the stamp; later tries add "-2" up to "-99" for files
  // moved aside within one second. Any error other than an existing target stops the search at
  // once.
  for (int n = 1; n < 100; ++n) {
    const std::string suffix = ".corrupt-" + stamp + (n == 1 ? "" : "-" + std::to_string(n));
    auto target = file;
    target += suffix;
    if (rename_no_replace(file, target)) {
      // A journal left beside the damaged file belongs to it: beside a fresh library SQLite would
      // play it back into the new file.
      auto journal = file;
      journal += "-journal";
      auto journal_target = journal;
      journal_target += suffix;
      if (::access(journal.c_str(), F_OK) == 0) rename_no_replace(journal, journal_target);
      return target;
    }
    if (errno != EEXIST) {
      error = file.string() + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
  error = file.string() + ": no free name to move it aside";
  return std::nullopt;
}

std::unique_ptr<VideoLibrary> VideoLibrary::open(const std::filesystem::path& folder, bool create,
                                                 LibraryStatus& status, LibraryOptions options) {
  const CallTimer timer(options.time_spent);
  const auto file = path_in(folder);
  status = {};
  std::string moved_note;
  // There are at most two rounds: the second runs only after a damaged file was moved aside with
  // create set, and it makes the fresh library.
  for (int round = 0; round < 2; ++round) {
    struct stat st {};
    // Without create, a missing file is reported as absent before SQLite is asked, so looking
    // never creates a file.
    if (!create && ::stat(file.c_str(), &st) != 0) {
      status.problem = LibraryProblem::absent;
      status.message = moved_note;
      return nullptr;
    }
    SqliteStatus s;
    auto db = SqliteConnection::open(file, create, options.busy_timeout, s);
    if (!db) {
      status = status_of(s, file);
      status.message += " (opening)";
      return nullptr;
    }
    // Commits are atomic through the rollback journal, but not forced to the disk: a forced commit
    // costs this machine's disk 20 ms, most of a loopback download. A power cut can at worst damage
    // the library, which is then moved aside; no video depends on it, since names are guarded by the
    // rename that never replaces and by comparing bytes.
    db->execute("PRAGMA synchronous = OFF");
    // Reading user_version is the first read of the file, so a damaged file, or one that is no
    // database, fails here. A new empty file reads 0.
    const std::optional<std::int64_t> version = db->single_integer("PRAGMA user_version", s);
    if (!version && s.corrupt()) {
      // The connection is closed before its file is renamed.
      db.reset();
      std::string error;
      const auto moved = move_aside(folder, error);
      if (!moved) {
        status.problem = LibraryProblem::corrupt;
        status.message = file.string() + " is damaged (" + s.message + ") and could not be moved aside: " + error;
        return nullptr;
      }
      moved_note = file.string() + " was damaged (" + s.message + "); moved aside to " + moved->string();
      status.problem = LibraryProblem::corrupt;
      status.message = moved_note;
      // Without create the caller gets null along with the note; a later open with create starts
      // the fresh library.
      if (!create) return nullptr;
      continue;  // a fresh library in its place
    }
    if (!version) {
      status = status_of(s, file);
      status.message += " (reading the schema version)";
      return nullptr;
    }
    if (*version > schema_version) {
      status.problem = LibraryProblem::newer_version;
      status.message = file.string() + " was written by a newer Kestrano (schema " + std::to_string(*version) +
                       ", this one knows " + std::to_string(schema_version) + "); it is left unchanged";
      return nullptr;
    }
    // The table and the version commit together, so a file never shows the current version without
    // its table. BEGIN IMMEDIATE makes a second starter wait until the first has committed.
    if (*version < schema_version) {
      // Two programs may start the same folder's library at once: the second finds the table made.
      SqliteStatus made = db->execute(std::string("BEGIN IMMEDIATE; ") + kSchema + " PRAGMA user_version = " +
                                      std::to_string(schema_version) + "; COMMIT;");
      if (!made.ok()) {
        // execute stops at the first failing statement, which may leave the transaction open; the
        // rollback closes it.
        db->execute("ROLLBACK");
        status = status_of(made, file);
        status.message += " (making the tables)";
        return nullptr;
      }
    }
    std::unique_ptr<VideoLibrary> library(new VideoLibrary(folder, std::move(db)));
    library->time_spent_ = options.time_spent;
    LibraryStatus prepared = library->prepare_statements();
    if (!prepared.ok()) {
      status = prepared;
      return nullptr;
    }
    // A fresh start after moving a damaged file aside still tells the caller what happened.
    if (!moved_note.empty()) status.message = moved_note;
    return library;
  }
  // Reached when the fresh file also reads as damaged in the second round; status then holds the
  // note of that second move.
  return nullptr;
}

LibraryStatus VideoLibrary::prepare_statements() {
  // Each statement is prepared only when the one before it succeeded, so s holds the first failure
  // and the single check on all covers all six. The set is installed only when it is complete.
  auto st = std::make_unique<Statements>();
  SqliteStatus s;
  const auto file = path_in(folder_);
  const std::string columns = kColumns;
  st->find = db_->prepare("SELECT " + columns + " FROM videos WHERE author_id = ?1 AND video_id = ?2", s);
  if (st->find) st->owner = db_->prepare("SELECT author_id, video_id FROM videos WHERE file_name = ?1", s);
  if (st->owner) {
    st->upsert = db_->prepare("INSERT INTO videos (" + columns +
                                  ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
                                  " ON CONFLICT (author_id, video_id) DO UPDATE SET title = excluded.title,"
                                  " publish_time = excluded.publish_time, published_at = excluded.published_at,"
                                  " duration = excluded.duration, play_address = excluded.play_address,"
                                  " file_name = excluded.file_name, size = excluded.size,"
                                  " downloaded_at = excluded.downloaded_at",
                              s);
  }
  if (st->upsert) {
    st->rename = db_->prepare("UPDATE videos SET file_name = ?3 WHERE author_id = ?1 AND video_id = ?2", s);
  }
  if (st->rename) {
    // Only a pending row, whose size is NULL, is deleted, so a finished record survives a release.
    st->release = db_->prepare("DELETE FROM videos WHERE author_id = ?1 AND video_id = ?2 AND size IS NULL", s);
  }
  if (st->release) st->all = db_->prepare("SELECT " + columns + " FROM videos ORDER BY author_id, video_id", s);
  if (!st->all) {
    LibraryStatus status = status_of(s, file);
    status.message += " (preparing its statements)";
    return status;
  }
  statements_ = std::move(st);
  return {};
}

namespace {

// A NULL size reads as -1 and a NULL downloaded_at as 0, the values reserve gives a pending
// record. A NULL published_at leaves the optional empty.
LibraryRecord record_from(const SqliteStatement& row) {
  LibraryRecord r;
  r.key.author_id = loaded(row.text(0));
  r.key.video_id = loaded(row.text(1));
  r.title = loaded(row.text(2));
  r.publish_time = loaded(row.text(3));
  if (!row.is_null(4)) r.published_at = row.integer(4);
  r.duration = loaded(row.text(5));
  r.play_address = loaded(row.text(6));
  r.file_name = loaded(row.text(7));
  r.size = row.is_null(8) ? -1 : row.integer(8);
  r.downloaded_at = row.is_null(9) ? 0 : row.integer(9);
  return r;
}

// Parameters 1 and 2 are the key in every statement that takes one.
void bind_key(SqliteStatement& st, const VideoKey& key) {
  st.bind(1, stored(key.author_id));
  st.bind(2, stored(key.video_id));
}

// Runs `body` inside BEGIN IMMEDIATE ... COMMIT: the write lock is taken at the start, so two writers
// never both read and then collide on the upgrade (a collision the busy handler cannot resolve).
template <class Body>
SqliteStatus in_write_transaction(SqliteConnection& db, Body&& body) {
  // When BEGIN fails, for example when the database stays busy past the time-out, no transaction
  // was opened and there is nothing to roll back.
  SqliteStatus s = db.execute("BEGIN IMMEDIATE");
  if (!s.ok()) return s;
  s = body();
  if (!s.ok()) {
    db.execute("ROLLBACK");
    return s;
  }
  s = db.execute("COMMIT");
  // A failed COMMIT is rolled back so that the connection does not stay inside a transaction for
  // the next call.
  if (!s.ok()) db.execute("ROLLBACK");
  return s;
}

}  // namespace

std::optional<LibraryRecord> VideoLibrary::find(const VideoKey& key, LibraryStatus& status) {
  const CallTimer timer(time_spent_);
  std::lock_guard lock(mutex_);
  SqliteStatement& st = *statements_->find;
  // Reset before use and again after the step, so the statement holds no read of the file between
  // calls.
  st.reset();
  bind_key(st, key);
  SqliteStatus s;
  std::optional<LibraryRecord> found;
  if (st.step(s)) found = record_from(st);
  st.reset();
  status = status_of(s, path_in(folder_));
  // A ROW step counts as ok, so a found row comes back; any failure gives nullopt, with status
  // saying why.
  return status.ok() ? found : std::nullopt;
}

std::optional<VideoKey> VideoLibrary::owner_of(const Text& file_name, LibraryStatus& status) {
  const CallTimer timer(time_spent_);
  std::lock_guard lock(mutex_);
  SqliteStatement& st = *statements_->owner;
  st.reset();
  st.bind(1, stored(file_name));
  SqliteStatus s;
  std::optional<VideoKey> owner;
  // file_name is UNIQUE, so one step finds the only owner, if there is one.
  if (st.step(s)) owner = VideoKey{loaded(st.text(0)), loaded(st.text(1))};
  st.reset();
  status = status_of(s, path_in(folder_));
  return status.ok() ? owner : std::nullopt;
}

std::vector<LibraryRecord> VideoLibrary::all(LibraryStatus& status) {
  const CallTimer timer(time_spent_);
  std::lock_guard lock(mutex_);
  SqliteStatement& st = *statements_->all;
  st.reset();
  std::vector<LibraryRecord> records;
  SqliteStatus s;
  while (st.step(s)) records.push_back(record_from(st));
  st.reset();
  status = status_of(s, path_in(folder_));
  // A failure partway through drops the rows read so far instead of returning a partial list.
  if (!status.ok()) records.clear();
  return records;
}

namespace {

// With pending set, NULL size and download time mark the row as reserved but unfinished for
// release and record_from; otherwise the record's size and time are stored. The upsert works on
// the key, and it fails with SQLITE_CONSTRAINT when another video holds file_name.
SqliteStatus write_record(SqliteStatement& st, const LibraryRecord& r, bool pending) {
  st.reset();
  bind_key(st, r.key);
  st.bind(3, stored(r.title));
  st.bind(4, stored(r.publish_time));
  if (r.published_at) st.bind(5, *r.published_at); else st.bind_null(5);
  st.bind(6, stored(r.duration));
  st.bind(7, stored(r.play_address));
  st.bind(8, stored(r.file_name));
  if (pending) {
    st.bind_null(9);
    st.bind_null(10);
  } else {
    st.bind(9, r.size);
    st.bind(10, r.downloaded_at);
  }
  SqliteStatus s;
  st.step(s);
  st.reset();
  return s;
}

// Where a lookup found something, step reports SQLITE_ROW: that is success here.
SqliteStatus lookup_key(SqliteStatement& st, const VideoKey& key, std::optional<std::string>& file_name) {
  st.reset();
  bind_key(st, key);
  SqliteStatus s;
  if (st.step(s)) {
    // Column 7 is file_name. It is kept in UTF-8, because the caller only needs to know whether a
    // row exists.
    file_name = st.text(7);
    s = {};
  }
  st.reset();
  return s;
}

SqliteStatus lookup_owner(SqliteStatement& st, const std::string& name, std::optional<VideoKey>& owner) {
  st.reset();
  // The name arrives already converted to UTF-8.
  st.bind(1, name);
  SqliteStatus s;
  if (st.step(s)) {
    owner = VideoKey{loaded(st.text(0)), loaded(st.text(1))};
    s = {};
  }
  st.reset();
  return s;
}

}  // namespace

// A video already in the library gets its record back unchanged, pending or finished, so its name
// is kept across runs. Otherwise name_for(1), name_for(2), ... are tried inside one write
// transaction, skipping names that usable rejects or another video owns, and the first free one is
// written as pending. Example: name_for(1) is owned and name_for(2) is rejected, so the row is
// written under name_for(3).
std::optional<LibraryRecord> VideoLibrary::reserve(const LibraryRecord& video,
                                                   const std::function<Text(int)>& name_for,
                                                   const std::function<bool(const Text&)>& usable,
                                                   LibraryStatus& status) {
  const CallTimer timer(time_spent_);
  std::lock_guard lock(mutex_);
  std::optional<LibraryRecord> reserved;
  SqliteStatus s = in_write_transaction(*db_, [&]() -> SqliteStatus {
    SqliteStatement& find = *statements_->find;
    find.reset();
    bind_key(find, video.key);
    SqliteStatus found;
    if (find.step(found)) reserved = record_from(find);
    find.reset();
    if (reserved) return {};
    // The step ended in neither a row nor DONE, so the failure rolls the transaction back.
    if (!found.ok()) return found;
    for (int n = 1; n < 100000; ++n) {
      const Text name = name_for(n);
      if (!usable(name)) continue;
      std::optional<VideoKey> owner;
      SqliteStatus looked = lookup_owner(*statements_->owner, stored(name), owner);
      if (!looked.ok()) return looked;
      if (owner) continue;
      LibraryRecord pending = video;
      pending.file_name = name;
      pending.size = -1;
      pending.downloaded_at = 0;
      SqliteStatus written = write_record(*statements_->upsert, pending, true);
      if (written.ok()) reserved = pending;
      return written;
    }
    // After 99,999 tries the failure is reported as full.
    return SqliteStatus{SQLITE_FULL, "no free file name"};
  });
  status = status_of(s, path_in(folder_));
  // A failed commit also drops a record that was set inside the body.
  if (!status.ok()) reserved.reset();
  return reserved;
}

// A name that another video owns is refused and flagged as name_taken. When the video has no row,
// a pending row is written under the new name. Otherwise only file_name changes, and the size and
// time stay.
LibraryStatus VideoLibrary::rename_reserved(const LibraryRecord& video, const Text& file_name) {
  const CallTimer timer(time_spent_);
  std::lock_guard lock(mutex_);
  bool taken = false;
  SqliteStatus s = in_write_transaction(*db_, [&]() -> SqliteStatus {
    std::optional<VideoKey> owner;
    SqliteStatus looked = lookup_owner(*statements_->owner, stored(file_name), owner);
    if (!looked.ok()) return looked;
    if (owner && !(*owner == video.key)) {
      taken = true;
      return SqliteStatus{SQLITE_CONSTRAINT, "the name belongs to another video"};
    }
    std::optional<std::string> existing;
    SqliteStatus found = lookup_key(*statements_->find, video.key, existing);
    if (!found.ok()) return found;
    if (!existing) {
      LibraryRecord pending = video;
      pending.file_name = file_name;
      return write_record(*statements_->upsert, pending, true);
    }
    SqliteStatement& st = *statements_->rename;
    st.reset();
    bind_key(st, video.key);
    st.bind(3, stored(file_name));
    SqliteStatus r;
    st.step(r);
    st.reset();
    return r;
  });
  LibraryStatus status = status_of(s, path_in(folder_));
  if (taken) status.problem = LibraryProblem::name_taken;
  return status;
}

// The upsert writes the finished size and time, and it also creates the row when none was
// reserved.
LibraryStatus VideoLibrary::record(const LibraryRecord& done) {
  const CallTimer timer(time_spent_);
  std::lock_guard lock(mutex_);
  SqliteStatus s = in_write_transaction(*db_, [&] { return write_record(*statements_->upsert, done, false); });
  return status_of(s, path_in(folder_));
}

LibraryStatus VideoLibrary::release(const VideoKey& key) {
  const CallTimer timer(time_spent_);
  std::lock_guard lock(mutex_);
  // A single statement without BEGIN runs in SQLite's own implicit transaction. A finished or
  // absent row deletes nothing and still reports success.
  SqliteStatement& st = *statements_->release;
  st.reset();
  bind_key(st, key);
  SqliteStatus s;
  st.step(s);
  st.reset();
  return status_of(s, path_in(folder_));
}

}  // namespace kestrano
