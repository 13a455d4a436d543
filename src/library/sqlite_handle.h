#pragma once
// A small owner of an SQLite connection and its statements over the C API. Failures come back as
// values (the result code and SQLite's message), never as exceptions: a library that cannot be
// read or written must never cost a download, so every caller decides what a failure means.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrano {

// The outcome of one SQLite call: its primary result code and, on failure, SQLite's message.
struct SqliteStatus {
  int code = 0;  // SQLITE_OK, SQLITE_BUSY, SQLITE_CORRUPT, ... (primary code)
  std::string message;

  bool ok() const;
  // The file is damaged or is not a database at all: the only case where it may be moved aside.
  bool corrupt() const;
  bool busy() const;  // another connection holds a lock longer than the busy time-out
};

class SqliteStatement;

class SqliteConnection {
 public:
  // Opens the database file; `create` allows a missing file to be made. `busy_timeout` is how long a
  // call waits for another connection's lock before it gives up with SQLITE_BUSY.
  static std::unique_ptr<SqliteConnection> open(const std::filesystem::path& file, bool create,
                                                std::chrono::milliseconds busy_timeout, SqliteStatus& status);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs SQL without results (several statements allowed).
  SqliteStatus execute(std::string_view sql);
  // Prepares one statement; kept by the caller for repeated use.
  std::unique_ptr<SqliteStatement> prepare(std::string_view sql, SqliteStatus& status);
  // The integer of a one-value query such as "PRAGMA user_version".
  std::optional<std::int64_t> single_integer(std::string_view sql, SqliteStatus& status);
  // The status of the connection's last failure (for calls that report only a code).
  SqliteStatus last_status(int code) const;
  // Rows the last INSERT/UPDATE/DELETE changed.
  int changes() const;

 private:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

class SqliteStatement {
 public:
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters are numbered from 1. Texts are bound as UTF-8 and copied.
  void bind(int index, std::string_view text);
  void bind(int index, std::int64_t value);
  void bind_null(int index);

  // One step: true while a row is there; false when done or on failure (then `status` says which).
  bool step(SqliteStatus& status);
  // Makes the statement ready for new bindings.
  void reset();

  // Columns of the current row, numbered from 0.
  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

 private:
  friend class SqliteConnection;
  SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  sqlite3* db_;
  sqlite3_stmt* statement_;
};

}  // namespace kestrano
