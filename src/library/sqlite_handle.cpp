/*
 * Wraps SQLite's C handles so that each is released by its destructor. Every result code is masked
 * to its primary code and carried, with SQLite's message, in a SqliteStatus. Statements keep the
 * raw connection pointer to read its messages, so they are destroyed before their connection.
 */
#include "library/sqlite_handle.h"

#include <sqlite3.h>

namespace kestrano {

// A step's ROW and DONE count as success too, so a status filled by step can be tested with ok().
bool SqliteStatus::ok() const { return code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW; }
bool SqliteStatus::corrupt() const { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }
bool SqliteStatus::busy() const { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::filesystem::path& file, bool create,
                                                         std::chrono::milliseconds busy_timeout,
                                                         SqliteStatus& status) {
  sqlite3* db = nullptr;
  // FULLMUTEX lets one connection be used from several threads. Without CREATE, a missing file
  // fails to open.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    status.code = rc & 0xFF;
    // On most failures sqlite3_open_v2 still allocates a handle, which carries the message and
    // must be closed. Closing a null handle does nothing.
    status.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 0);
  sqlite3_busy_timeout(db, static_cast<int>(busy_timeout.count()));
  status = {};
  return std::unique_ptr<SqliteConnection>(new SqliteConnection(db));
}

SqliteConnection::~SqliteConnection() { sqlite3_close(db_); }

SqliteStatus SqliteConnection::last_status(int code) const {
  SqliteStatus s;
  s.code = code & 0xFF;
  if (!s.ok()) s.message = sqlite3_errmsg(db_);
  return s;
}

SqliteStatus SqliteConnection::execute(std::string_view sql) {
  char* error = nullptr;
  // The copy supplies the terminating zero a string_view may lack. The error text is allocated by
  // SQLite and freed below, which is harmless when it is null.
  const int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error);
  SqliteStatus s;
  s.code = rc & 0xFF;
  if (rc != SQLITE_OK) s.message = error ? error : sqlite3_errstr(rc);
  sqlite3_free(error);
  return s;
}

std::unique_ptr<SqliteStatement> SqliteConnection::prepare(std::string_view sql, SqliteStatus& status) {
  sqlite3_stmt* statement = nullptr;
  // The explicit length removes the need for a terminator. Only the first statement in the text is
  // compiled.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  status = last_status(rc);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return std::unique_ptr<SqliteStatement>(new SqliteStatement(db_, statement));
}

std::optional<std::int64_t> SqliteConnection::single_integer(std::string_view sql, SqliteStatus& status) {
  auto statement = prepare(sql, status);
  if (!statement) return std::nullopt;
  if (!statement->step(status)) {
    // A query that yields no row ends with DONE, which ok() accepts; turning it into an error
    // makes every nullopt here come with a failing status.
    if (status.ok()) status.code = SQLITE_ERROR, status.message = "no result";
    return std::nullopt;
  }
  return statement->integer(0);
}

int SqliteConnection::changes() const { return sqlite3_changes(db_); }

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as a converted string may
  // end right after the call.
  sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }

void SqliteStatement::bind_null(int index) { sqlite3_bind_null(statement_, index); }

bool SqliteStatement::step(SqliteStatus& status) {
  const int rc = sqlite3_step(statement_);
  status.code = rc & 0xFF;
  // Cleared so that a message from an earlier failed step does not outlive it.
  status.message.clear();
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) status.message = sqlite3_errmsg(db_);
  // A failed step leaves the statement needing a reset before its next use anyway.
  if (rc != SQLITE_DONE) sqlite3_reset(statement_);
  return false;
}

void SqliteStatement::reset() {
  sqlite3_reset(statement_);
  // Clearing the bindings makes any parameter left unbound in the next use NULL instead of the
  // previous call's value.
  sqlite3_clear_bindings(statement_);
}

std::string SqliteStatement::text(int column) const {
  // sqlite3_column_text is called before sqlite3_column_bytes so that the count is that of the
  // UTF-8 text. A NULL column gives an empty string.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// A NULL column reads as 0; callers that must tell the two apart ask is_null first.
std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

bool SqliteStatement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

}  // namespace kestrano
