// SQLite storage shared by the server's worker threads. One writer connection, taken under a
// mutex for every state change (BEGIN IMMEDIATE ... COMMIT), and a pool of reader connections
// that run concurrently in WAL mode, each read inside one snapshot. Statements are prepared
// once per connection and reused. Storage failures throw DatabaseError; the HTTP layer turns
// them into an error reply.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vkdev {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One open SQLite handle with its statement cache; used by one thread at a time.
class Connection {
 public:
  static std::unique_ptr<Connection> open(const std::string& path, std::string* error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() { return db_; }
  void exec(const char* sql);
  // Runs a statement without rows (BEGIN, COMMIT) from the cache, so it is parsed only once;
  // the SQLite result code, for callers that must not throw.
  int run(const std::string& sql);
  // The cached statement for the text; null when it is in use (the caller prepares anew).
  sqlite3_stmt* cached(const std::string& sql);
  void giveBack(const std::string& sql, sqlite3_stmt* stmt);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
  };
  sqlite3* db_;
  std::map<std::string, Cached> cache_;
};

class Database {
 public:
  // Opens (creating when missing) the file in WAL mode with a busy timeout, and creates the
  // schema. Null with *error set when the file cannot be opened or is not a database.
  static std::unique_ptr<Database> open(const std::string& path, std::string* error);

 private:
  friend class Transaction;
  Connection& writer() { return *writer_; }
  std::unique_ptr<Connection> takeReader();
  void returnReader(std::unique_ptr<Connection> reader);

  std::string path_;
  std::mutex writeMutex_;
  std::unique_ptr<Connection> writer_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Connection>> readers_;
};

enum class Access {
  kWrite,       // holds the writer: BEGIN IMMEDIATE, ROLLBACK on destruction unless commit() ran
  kRead,        // a pooled reader; every statement sees one snapshot (BEGIN ... COMMIT)
  kSingleRead,  // a pooled reader for exactly one statement, which SQLite runs as its own
                // snapshot; saves the BEGIN and COMMIT on hot reads. Use kRead for two or more.
};

// One unit of work on the writer or on a pooled reader connection.
class Transaction {
 public:
  explicit Transaction(Database& db, Access access = Access::kWrite);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();
  Connection& connection() { return *connection_; }
  int changes() { return sqlite3_changes(connection_->handle()); }
  int64_t lastInsertId() { return sqlite3_last_insert_rowid(connection_->handle()); }

 private:
  Database& db_;
  Access access_;
  std::unique_lock<std::mutex> writeLock_;
  std::unique_ptr<Connection> reader_;
  Connection* connection_;
  bool open_ = false;
};

// A statement of a transaction; parameters are 1-based as in SQLite, columns 0-based.
class Statement {
 public:
  Statement(Transaction& tx, std::string sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, const std::string& text);
  Statement& bindBlob(int index, const void* data, size_t size);
  // True while a row is available; false when the statement has finished.
  bool step();
  void reset();

  int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  // The column's text without a copy; valid until the next step(), reset() or destruction.
  std::string_view textView(int column) const;
  bool isNull(int column) const;

 private:
  Connection& connection_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
  bool fromCache_ = false;
};

}  // namespace vkdev
