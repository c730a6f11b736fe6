#include "devserver/Database.h"

namespace vkdev {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// Version 1 of the layout. Parcel state that depends on time (growing, ripe) is not stored:
// it follows from planted_ms and the grow time, so a restart or a clock change needs no job.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  nickname TEXT NOT NULL,
  gender INTEGER NOT NULL DEFAULT 0,
  portrait TEXT NOT NULL DEFAULT '',
  level INTEGER NOT NULL DEFAULT 1,
  points REAL NOT NULL,
  fertilizer REAL NOT NULL,
  yuanbao REAL NOT NULL);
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
  fruiting REAL NOT NULL DEFAULT 0,
  PRIMARY KEY(user_id, grade, sort));
CREATE TABLE IF NOT EXISTS exchanges(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  crop_name TEXT NOT NULL,
  amount REAL NOT NULL,
  created_ms INTEGER NOT NULL,
  recovered INTEGER NOT NULL DEFAULT 0);
PRAGMA user_version = 1;
)sql";

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& path, std::string* error) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    *error = "cannot open database " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    sqlite3_close(raw);
    return nullptr;
  }
  std::unique_ptr<Database> db(new Database(raw));
  try {
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    db->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    db->exec(kSchema);
  } catch (const DatabaseError& e) {
    *error = "cannot use database " + path + ": " + e.what();
    return nullptr;
  }
  return db;
}

Database::~Database() { sqlite3_close(db_); }

void Database::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw DatabaseError(text);
  }
}

Statement::Statement(Database& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    throw DatabaseError(sqlite3_errmsg(db.handle()));
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, const std::string& text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bindBlob(int index, const void* data, size_t size) {
  sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DatabaseError(sqlite3_errmsg(db_.handle()));
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::text(int column) const {
  const unsigned char* value = sqlite3_column_text(stmt_, column);
  if (value == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(value),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

Transaction::Transaction(Database& db, bool write) : db_(db), lock_(db.mutex()), open_(write) {
  if (write) db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!open_) return;
  sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  if (!open_) return;
  db_.exec("COMMIT");
  open_ = false;
}

}  // namespace vkdev
