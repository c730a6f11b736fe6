/*
 * Opens and prepares the SQLite file and runs the server's reads and writes on it.
 * Database::open() sets WAL mode and brings the layout up to date on the writer connection. A
 * Transaction then borrows that writer under writeMutex_ or takes a reader from the pool, and
 * Statements run on whichever it holds. A Statement must be destroyed before its Transaction,
 * since it gives its handle back to the connection's cache, which no lock of its own guards. A
 * write that does not reach commit() is rolled back by the destructor.
 */
#include "devserver/Database.h"

namespace vkdev {

namespace {

constexpr int kBusyTimeoutMs = 5000;

const std::string kBegin = "BEGIN";
const std::string kBeginImmediate = "BEGIN IMMEDIATE";
const std::string kCommit = "COMMIT";
const std::string kRollback = "ROLLBACK";

// Version 2 of the layout. Amounts (points, fertilizer, yuanBao, fruit) are INTEGER
// hundredths, exact. Parcel state that depends on time (growing, ripe) is not stored: it
// follows from planted_ms and the grow time, so a restart or a clock change needs no job.
constexpr int kSchemaVersion = 2;
// Also run on a file already at version 2, where IF NOT EXISTS leaves the tables alone.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  nickname TEXT NOT NULL,
  gender INTEGER NOT NULL DEFAULT 0,
  portrait TEXT NOT NULL DEFAULT '',
  level INTEGER NOT NULL DEFAULT 1,
  points INTEGER NOT NULL,
  fertilizer INTEGER NOT NULL,
  yuanbao INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens(
  digest BLOB PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  expires_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS lands(
  user_id INTEGER NOT NULL REFERENCES users(id),
  grade INTEGER NOT NULL,
  open INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(user_id, grade));
CREATE TABLE IF NOT EXISTS parcels(
  user_id INTEGER NOT NULL REFERENCES users(id),
  grade INTEGER NOT NULL,
  sort INTEGER NOT NULL,
  order_no TEXT UNIQUE,
  planted_ms INTEGER,
  fruiting INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(user_id, grade, sort));
CREATE TABLE IF NOT EXISTS exchanges(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  crop_name TEXT NOT NULL,
  amount INTEGER NOT NULL,
  created_ms INTEGER NOT NULL,
  recovered INTEGER NOT NULL DEFAULT 0);
PRAGMA user_version = 2;
)sql";

// Version 1 kept amounts as REAL (floating point): 50 exchanges of 0.1 left 79.99999999999971
// points. Each table is rebuilt with its amounts rounded to the nearest hundredth (a stray
// 1e-15 of fruit becomes 0). Runs in one transaction with foreign keys off, as SQLite's rule
// for changing a table's columns asks.
constexpr const char* kMigrateFrom1 = R"sql(
CREATE TABLE users_v2(
  id INTEGER PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  nickname TEXT NOT NULL,
  gender INTEGER NOT NULL DEFAULT 0,
  portrait TEXT NOT NULL DEFAULT '',
  level INTEGER NOT NULL DEFAULT 1,
  points INTEGER NOT NULL,
  fertilizer INTEGER NOT NULL,
  yuanbao INTEGER NOT NULL);
INSERT INTO users_v2 SELECT id, phone, password_hash, nickname, gender, portrait, level,
  CAST(ROUND(points * 100) AS INTEGER), CAST(ROUND(fertilizer * 100) AS INTEGER),
  CAST(ROUND(yuanbao * 100) AS INTEGER) FROM users;
DROP TABLE users;
ALTER TABLE users_v2 RENAME TO users;
CREATE TABLE parcels_v2(
  user_id INTEGER NOT NULL REFERENCES users(id),
  grade INTEGER NOT NULL,
  sort INTEGER NOT NULL,
  order_no TEXT UNIQUE,
  planted_ms INTEGER,
  fruiting INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(user_id, grade, sort));
INSERT INTO parcels_v2 SELECT user_id, grade, sort, order_no, planted_ms,
  CAST(ROUND(fruiting * 100) AS INTEGER) FROM parcels;
DROP TABLE parcels;
ALTER TABLE parcels_v2 RENAME TO parcels;
CREATE TABLE exchanges_v2(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  crop_name TEXT NOT NULL,
  amount INTEGER NOT NULL,
  created_ms INTEGER NOT NULL,
  recovered INTEGER NOT NULL DEFAULT 0);
INSERT INTO exchanges_v2 SELECT id, user_id, crop_name, CAST(ROUND(amount * 100) AS INTEGER),
  created_ms, recovered FROM exchanges;
DROP TABLE exchanges;
ALTER TABLE exchanges_v2 RENAME TO exchanges;
PRAGMA user_version = 2;
)sql";

int userVersion(Connection& connection) {
  sqlite3_stmt* stmt = nullptr;
  // A new file reports 0, so -1 can stand for a failed query.
  int version = -1;
  if (sqlite3_prepare_v2(connection.handle(), "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    version = sqlite3_column_int(stmt, 0);
  }
  sqlite3_finalize(stmt);
  if (version < 0) throw DatabaseError(sqlite3_errmsg(connection.handle()));
  return version;
}

// Brings the file to kSchemaVersion: creates a new one, migrates an older one, refuses a newer.
void prepareSchema(Connection& writer) {
  writer.exec("BEGIN IMMEDIATE");  // one process at a time decides and migrates
  try {
    int version = userVersion(writer);
    if (version > kSchemaVersion) {
      throw DatabaseError("made by a newer vk-devserver (layout " + std::to_string(version) + ")");
    }
    if (version == 1) {
      writer.exec("COMMIT; PRAGMA foreign_keys=OFF; BEGIN IMMEDIATE;");
      // The lock was free between COMMIT and BEGIN, so another process may have migrated
      // meanwhile; running the script on version 2 would multiply the amounts by 100 again.
      if (userVersion(writer) == 1) writer.exec(kMigrateFrom1);
    } else {
      writer.exec(kSchema);
    }
    writer.exec("COMMIT; PRAGMA foreign_keys=ON;");
  } catch (const DatabaseError&) {
    // Calls sqlite3_exec directly because exec() throws, and the first error is the one to pass
    // on.
    sqlite3_exec(writer.handle(), "ROLLBACK; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace

std::unique_ptr<Connection> Connection::open(const std::string& path, std::string* error) {
  sqlite3* raw = nullptr;
  // NOMUTEX turns off SQLite's own locking of the handle, so the one-thread rule rests on
  // writeMutex_ and the reader pool.
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    *error = "cannot open database " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    // SQLite usually hands out a handle even when opening fails; it must be closed, but only after
    // its message was read.
    sqlite3_close(raw);
    return nullptr;
  }
  std::unique_ptr<Connection> connection(new Connection(raw));
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  try {
    // Foreign keys are a setting of the connection, not of the file, so readers and writer each
    // need it.
    connection->exec("PRAGMA foreign_keys=ON;");
  } catch (const DatabaseError& e) {
    *error = "cannot use database " + path + ": " + e.what();
    return nullptr;
  }
  return connection;
}

Connection::~Connection() {
  // sqlite3_close refuses to close a connection that still has prepared statements.
  for (auto& entry : cache_) sqlite3_finalize(entry.second.stmt);
  sqlite3_close(db_);
}

void Connection::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw DatabaseError(text);
  }
}

// Returns a code instead of throwing because ~Transaction() calls it.
int Connection::run(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  try {
    stmt = cached(sql);
  } catch (const DatabaseError&) {
    return sqlite3_errcode(db_);
  }
  if (stmt == nullptr) return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  int rc = sqlite3_step(stmt);
  giveBack(sql, stmt);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// An entry stays until the connection closes, so SQL texts should come from a fixed set with the
// values bound; a text with values pasted in would add an entry for each new value.
sqlite3_stmt* Connection::cached(const std::string& sql) {
  Cached& entry = cache_[sql];
  // One handle has one set of bindings and one cursor, so a second Statement with the same text
  // alive at the same time needs its own.
  if (entry.inUse) return nullptr;
  if (entry.stmt == nullptr &&
      sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &entry.stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(entry.stmt);
    entry.stmt = nullptr;
    throw DatabaseError(sqlite3_errmsg(db_));
  }
  entry.inUse = true;
  return entry.stmt;
}

void Connection::giveBack(const std::string& sql, sqlite3_stmt* stmt) {
  // The reset ends a read left in the middle of its rows, and clearing the bindings keeps one
  // request's values from reaching the next.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  auto entry = cache_.find(sql);
  if (entry != cache_.end() && entry->second.stmt == stmt) entry->second.inUse = false;
}

std::unique_ptr<Database> Database::open(const std::string& path, std::string* error) {
  std::unique_ptr<Database> db(new Database());
  db->path_ = path;
  db->writer_ = Connection::open(path, error);
  if (!db->writer_) return nullptr;
  try {
    // Runs before prepareSchema() because the journal mode cannot change to WAL inside a
    // transaction. WAL stays recorded in the file, so readers need not set it. With NORMAL a power
    // cut may lose the latest commits but leaves the file consistent.
    db->writer_->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    prepareSchema(*db->writer_);
  } catch (const DatabaseError& e) {
    *error = "cannot use database " + path + ": " + e.what();
    return nullptr;
  }
  return db;
}

std::unique_ptr<Connection> Database::takeReader() {
  {
    std::lock_guard<std::mutex> lock(poolMutex_);
    if (!readers_.empty()) {
      std::unique_ptr<Connection> reader = std::move(readers_.back());
      readers_.pop_back();
      return reader;
    }
  }
  // Opened outside the lock so that a slow open does not hold up other threads. The pool grows to
  // the highest number of readers in use at once and does not shrink.
  std::string error;
  std::unique_ptr<Connection> reader = Connection::open(path_, &error);
  if (!reader) throw DatabaseError(error);
  return reader;
}

void Database::returnReader(std::unique_ptr<Connection> reader) {
  std::lock_guard<std::mutex> lock(poolMutex_);
  readers_.push_back(std::move(reader));
}

Transaction::Transaction(Database& db, Access access) : db_(db), access_(access) {
  if (access == Access::kWrite) {
    // Taken before BEGIN IMMEDIATE so that threads queue here rather than in SQLite's busy wait. A
    // thread that holds a write Transaction must not start a second one: the mutex is not
    // recursive.
    writeLock_ = std::unique_lock<std::mutex>(db.writeMutex_);
    connection_ = &db.writer();
  } else {
    reader_ = db.takeReader();
    connection_ = reader_.get();
  }
  // open_ stays false, so the destructor has no transaction to end.
  if (access == Access::kSingleRead) return;
  if (connection_->run(access == Access::kWrite ? kBeginImmediate : kBegin) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(connection_->handle());
    // The destructor does not run when a constructor throws, so the reader goes back here, after
    // its message was copied.
    if (reader_) db_.returnReader(std::move(reader_));
    throw DatabaseError(message);
  }
  open_ = true;
}

Transaction::~Transaction() {
  // Ends the transaction before the reader returns to the pool; otherwise its next user's BEGIN
  // would fail. For a read, COMMIT only releases the snapshot.
  if (open_) connection_->run(access_ == Access::kWrite ? kRollback : kCommit);
  if (reader_) db_.returnReader(std::move(reader_));
}

void Transaction::commit() {
  if (!open_) return;
  // On failure open_ stays true, so the destructor rolls back.
  if (connection_->run(kCommit) != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(connection_->handle()));
  open_ = false;
}

Statement::Statement(Transaction& tx, std::string sql) : connection_(tx.connection()), sql_(std::move(sql)) {
  stmt_ = connection_.cached(sql_);
  if (stmt_ != nullptr) {
    fromCache_ = true;
    return;
  }
  if (sqlite3_prepare_v2(connection_.handle(), sql_.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    throw DatabaseError(sqlite3_errmsg(connection_.handle()));
  }
}

Statement::~Statement() {
  if (fromCache_) {
    connection_.giveBack(sql_, stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

Statement& Statement::bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as newOrderNo() may be
  // passed.
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bindBlob(int index, const void* data, size_t size) {
  sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DatabaseError(sqlite3_errmsg(connection_.handle()));
}

void Statement::reset() {
  // The parameters are NULL afterwards and must be bound again before the next step().
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// A NULL column reads as 0; isNull() tells the two apart.
int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::text(int column) const {
  // sqlite3_column_text comes before sqlite3_column_bytes, so that the length is that of the UTF-8
  // text. NULL and empty text both come back empty.
  const unsigned char* value = sqlite3_column_text(stmt_, column);
  if (value == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(value),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string_view Statement::textView(int column) const {
  const unsigned char* value = sqlite3_column_text(stmt_, column);
  if (value == nullptr) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(value),
                          static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

}  // namespace vkdev
