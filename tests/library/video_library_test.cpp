/*
 * Exercises the per-folder video library against a real file: whether opening creates it, how
 * records round-trip, how reservations bind one file name to one video, refusal to touch a newer
 * schema, moving aside a file that is no database, and writers on separate connections. Each test
 * works in its own temporary folder. Helpers build a sample record, open a library with creation
 * allowed, and read one value through a separate SQLite connection, so the tests check what
 * actually lands in the file rather than what the library reports.
 */
#include "library/video_library.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "library/sqlite_handle.h"
#include "support/temp_folder.h"
#include "text/codepage.h"

using namespace kestrano;
namespace fs = std::filesystem;
namespace kt = kestrano::testing;

namespace {

// Fixed author and publish time, with the id inside the play address; file_name, size and
// downloaded_at are left unset, so tests that record a finished video fill them in first.
LibraryRecord video(const std::string& id, const Text& title = "标题"_t) {
  LibraryRecord r;
  r.key = {"Kq3vT8nWx2LcZp5RbY7hGd", id};
  r.title = title;
  r.publish_time = "2021-03-01 08:00:00";
  r.published_at = 1614556800;
  r.duration = "15";
  r.play_address = "http://127.0.0.1/video/" + id + ".mp4?sign=1";
  return r;
}

// Opens with creation allowed, so a missing file is made; on failure the status message is
// reported, but a null pointer still comes back and callers must assert on it.
std::unique_ptr<VideoLibrary> open_library(const fs::path& folder, LibraryOptions options = {}) {
  LibraryStatus status;
  auto library = VideoLibrary::open(folder, true, status, options);
  EXPECT_TRUE(library) << status.message;
  return library;
}

// Reads one value straight from the file, past the library's own code.
std::string raw_text(const fs::path& folder, const std::string& sql) {
  // Busy timeout of 1000 ms, so a library connection still finishing a write does not make the
  // read fail at once.
  SqliteStatus s;
  auto db = SqliteConnection::open(VideoLibrary::path_in(folder), false, std::chrono::milliseconds(1000), s);
  // Failures come back as a prefixed message instead of an empty string, so an EXPECT_EQ mismatch
  // shows why the read failed.
  if (!db) return "cannot open: " + s.message;
  auto st = db->prepare(sql, s);
  if (!st || !st->step(s)) return "no row: " + s.message;
  return st->text(0);
}

}  // namespace

TEST(VideoLibrary, NothingIsMadeUntilAskedAndRecordsComeBackAsWritten) {
  kt::TempFolder folder("library");
  fs::create_directories(folder.path());
  LibraryStatus status;
  EXPECT_FALSE(VideoLibrary::open(folder.path(), false, status));
  EXPECT_EQ(status.problem, LibraryProblem::absent);
  EXPECT_TRUE(folder.entries().empty());

  auto library = open_library(folder.path());
  ASSERT_TRUE(library);
  // A freshly made library writes user_version 1; the newer-schema test sets 2 to stand for a
  // later program.
  EXPECT_EQ(raw_text(folder.path(), "PRAGMA user_version"), "1");

  LibraryRecord a = video("1000000000", "春天的故事 标题：测试"_t);
  a.file_name = "春天的故事标题测试.mp4"_t;
  a.size = 262144;
  a.downloaded_at = 1700000000;
  LibraryRecord b = video("1000000001");
  // An unset parsed time and a zero size must come back as written, not as defaults.
  b.published_at.reset();
  b.publish_time = "3天前"_t;
  b.file_name = "标题.mp4"_t;
  b.size = 0;
  b.downloaded_at = 1700000001;
  ASSERT_TRUE(library->record(a).ok());
  ASSERT_TRUE(library->record(b).ok());

  for (const LibraryRecord& r : {a, b}) {
    const auto found = library->find(r.key, status);
    ASSERT_TRUE(found) << status.message;
    EXPECT_EQ(found->title, r.title);
    EXPECT_EQ(found->publish_time, r.publish_time);
    EXPECT_EQ(found->published_at, r.published_at);
    EXPECT_EQ(found->duration, r.duration);
    EXPECT_EQ(found->play_address, r.play_address);
    EXPECT_EQ(found->file_name, r.file_name);
    EXPECT_EQ(found->size, r.size);
    EXPECT_EQ(found->downloaded_at, r.downloaded_at);
    // A record written through record() with its file name set counts as complete, not as a
    // reservation.
    EXPECT_FALSE(found->pending());
  }
  EXPECT_FALSE(library->find({a.key.author_id, "1000000002"}, status));
  EXPECT_EQ(library->all(status).size(), 2u);
  // Stored as UTF-8, whatever code page the program's texts are in.
  EXPECT_EQ(raw_text(folder.path(), "SELECT title FROM videos WHERE video_id = '1000000000'"), "春天的故事 标题：测试");
  EXPECT_EQ(raw_text(folder.path(), "SELECT file_name FROM videos WHERE video_id = '1000000001'"), "标题.mp4");
}

// A name is held by one video: reserved before its transfer, kept when it is recorded, given to no
// other video, released only while it is a reservation.
TEST(VideoLibrary, ANameBelongsToOneVideo) {
  kt::TempFolder folder("library");
  fs::create_directories(folder.path());
  auto library = open_library(folder.path());
  ASSERT_TRUE(library);
  // Candidate n gives "T.mp4" for 1 and "T (n).mp4" after that; reserve tries n = 1, 2, … until a
  // name is both unowned and accepted by usable.
  auto name_for = [](int n) { return n == 1 ? "T.mp4"_t : "T (" + std::to_string(n) + ").mp4"; };
  auto any = [](const Text&) { return true; };
  LibraryStatus status;
  const LibraryRecord a = video("a"), b = video("b"), c = video("c");

  auto reserve = [&](const LibraryRecord& v, const std::function<bool(const Text&)>& usable) {
    const auto r = library->reserve(v, name_for, usable, status);
    return r ? r->file_name + (r->pending() ? " pending" : " complete") : "none: " + status.message;
  };
  EXPECT_EQ(reserve(a, any), "T.mp4 pending");
  EXPECT_EQ(reserve(b, any), "T (2).mp4 pending");
  // Reserving again for the same key returns its existing name instead of taking a new one.
  EXPECT_EQ(reserve(a, any), "T.mp4 pending");  // its own reservation again
  // A name this program has given away already is passed over too.
  EXPECT_EQ(reserve(c, [](const Text& n) { return n != "T (3).mp4"; }), "T (4).mp4 pending");
  EXPECT_TRUE(library->find(b.key, status)->pending());
  EXPECT_EQ(library->owner_of("T (2).mp4", status), b.key);

  EXPECT_EQ(library->rename_reserved(b, "T.mp4").problem, LibraryProblem::name_taken);
  EXPECT_TRUE(library->rename_reserved(b, "T (5).mp4").ok());
  EXPECT_EQ(library->find(b.key, status)->file_name, "T (5).mp4");
  EXPECT_FALSE(library->owner_of("T (2).mp4", status));

  LibraryRecord done = a;
  done.file_name = "T.mp4";
  done.size = 10;
  done.downloaded_at = 1;
  ASSERT_TRUE(library->record(done).ok());
  // Another video's complete record never takes a name that is held, and never removes its holder.
  LibraryRecord thief = c;
  thief.file_name = "T.mp4";
  thief.size = 1;
  // Writing a complete record does not displace a name holder either; a keeps T.mp4.
  EXPECT_EQ(library->record(thief).problem, LibraryProblem::name_taken);
  EXPECT_EQ(library->owner_of("T.mp4", status), a.key);

  // Once a is recorded, reserving it returns the complete record rather than a new reservation.
  EXPECT_EQ(reserve(a, any), "T.mp4 complete");
  // release succeeds on both keys, but it deletes only b's pending row; a's complete record stays.
  EXPECT_TRUE(library->release(b.key).ok());
  EXPECT_TRUE(library->release(a.key).ok());
  EXPECT_FALSE(library->find(b.key, status));
  EXPECT_TRUE(library->find(a.key, status));  // a complete record is not a reservation
}

TEST(VideoLibrary, ALibraryOfANewerSchemaIsNeverWritten) {
  kt::TempFolder folder("library");
  fs::create_directories(folder.path());
  ASSERT_TRUE(open_library(folder.path()));
  {
    SqliteStatus s;
    auto db = SqliteConnection::open(VideoLibrary::path_in(folder.path()), false, std::chrono::milliseconds(1000), s);
    // Bumps the schema version behind the library's back. Opening with creation allowed must then
    // fail with newer_version, leave the file byte for byte, and add no other file.
    ASSERT_TRUE(db && db->execute("PRAGMA user_version = 2").ok());
  }
  const std::string before = kt::read_file(VideoLibrary::path_in(folder.path()));
  LibraryStatus status;
  EXPECT_FALSE(VideoLibrary::open(folder.path(), true, status));
  EXPECT_EQ(status.problem, LibraryProblem::newer_version);
  EXPECT_NE(status.message.find("newer"), std::string::npos) << status.message;
  EXPECT_EQ(kt::read_file(VideoLibrary::path_in(folder.path())), before);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{".kestrano.sqlite3"});
}

// Random bytes are not a database: the file is moved aside whole, and (when asked to) a fresh library
// takes its place.
TEST(VideoLibrary, AFileThatIsNoDatabaseIsMovedAsideAndNeverDeleted) {
  for (const bool create : {true, false}) {
    kt::TempFolder folder("library");
    fs::create_directories(folder.path());
    // A different seed on each pass gives the two folders different 16384-byte junk.
    std::mt19937 random(create ? 1 : 2);
    std::string junk(16384, '\0');
    for (char& c : junk) c = static_cast<char>(random());
    const fs::path file = VideoLibrary::path_in(folder.path());
    {
      std::FILE* f = std::fopen(file.c_str(), "wb");
      std::fwrite(junk.data(), 1, junk.size(), f);
      std::fclose(f);
    }
    LibraryStatus status;
    auto library = VideoLibrary::open(folder.path(), create, status);
    // The library exists only when creation was asked for. In both passes the message says "moved
    // aside" and the junk survives whole under a name starting ".kestrano.sqlite3.corrupt-".
    EXPECT_EQ(library != nullptr, create);
    EXPECT_NE(status.message.find("moved aside"), std::string::npos) << status.message;

    const std::vector<std::string> entries = folder.entries();
    std::string aside;
    for (const auto& e : entries) {
      if (e.rfind(".kestrano.sqlite3.corrupt-", 0) == 0) aside = e;
    }
    ASSERT_FALSE(aside.empty()) << ::testing::PrintToString(entries);
    EXPECT_EQ(kt::read_file(folder.path() / aside), junk);
    if (!create) continue;
    LibraryRecord r = video("x");
    r.file_name = "x.mp4";
    r.size = 1;
    EXPECT_TRUE(library->record(r).ok());
    EXPECT_EQ(library->all(status).size(), 1u);
  }
}

// Connections of their own, as two programs have: each write waits for the others' locks.
TEST(VideoLibrary, WritersOnSeparateConnectionsAllLand) {
  kt::TempFolder folder("library");
  fs::create_directories(folder.path());
  ASSERT_TRUE(open_library(folder.path()));
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  // Six threads, each with its own connection, make 30 reserve-then-record pairs with names unique
  // by id, so all 6 × 30 = 180 must land.
  for (int w = 0; w < 6; ++w) {
    writers.emplace_back([&, w] {
      LibraryStatus status;
      auto library = VideoLibrary::open(folder.path(), true, status);
      if (!library) {
        ADD_FAILURE() << status.message;
        ++failures;
        return;
      }
      for (int i = 0; i < 30; ++i) {
        const std::string id = std::to_string(w) + "-" + std::to_string(i);
        const auto reserved = library->reserve(video(id), [&](int n) { return id + "-" + std::to_string(n) + ".mp4"; },
                                               [](const Text&) { return true; }, status);
        const std::optional<Text> name = reserved ? std::optional<Text>(reserved->file_name) : std::nullopt;
        LibraryRecord done = video(id);
        done.file_name = name.value_or("");
        done.size = i;
        if (!name) ADD_FAILURE() << "reserve: " << status.message;
        // A failed reserve counts as one failure; the short-circuit skips record in that case.
        if (!name || !library->record(done).ok()) ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  LibraryStatus status;
  EXPECT_EQ(open_library(folder.path())->all(status).size(), 180u);
}

TEST(VideoLibrary, AWriterHeldUpPastTheBusyTimeoutGetsBusyAndReadsStillWork) {
  kt::TempFolder folder("library");
  fs::create_directories(folder.path());
  // A 50 ms busy timeout keeps the blocked write below short.
  auto library = open_library(folder.path(), LibraryOptions{std::chrono::milliseconds(50)});
  ASSERT_TRUE(library);
  LibraryRecord r = video("x");
  r.file_name = "x.mp4";
  r.size = 1;
  ASSERT_TRUE(library->record(r).ok());

  SqliteStatus s;
  // A zero-timeout connection takes the write lock with BEGIN IMMEDIATE and keeps it until the
  // ROLLBACK below.
  auto other = SqliteConnection::open(VideoLibrary::path_in(folder.path()), false, std::chrono::milliseconds(0), s);
  ASSERT_TRUE(other && other->execute("BEGIN IMMEDIATE").ok());
  LibraryRecord y = video("y");
  y.file_name = "y.mp4";
  y.size = 1;
  // The write gives up after the timeout and reports busy, while find on the same library still
  // reads.
  EXPECT_EQ(library->record(y).problem, LibraryProblem::busy);
  LibraryStatus status;
  EXPECT_TRUE(library->find(r.key, status));
  EXPECT_TRUE(status.ok()) << status.message;
  ASSERT_TRUE(other->execute("ROLLBACK").ok());
  // Once the lock is gone, the same record goes through, so busy is a failure the caller can
  // retry.
  EXPECT_TRUE(library->record(y).ok());
}
