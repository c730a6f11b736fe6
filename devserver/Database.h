// One SQLite connection shared by the server's worker threads, with prepared statements and
// transactions. All access goes through a Transaction (or Reader), which holds the connection's
// mutex, so statements of two requests never interleave. Storage failures throw DatabaseError;
// the HTTP layer turns them into an error reply.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vkdev {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database {
 public:
  // Opens (creating when missing) the file in WAL mode with a busy timeout, and creates the
  // schema. Null with *error set when the file cannot be opened or is not a database.
  static std::unique_ptr<Database> open(const std::string& path, std::string* error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() { return db_; }
  std::mutex& mutex() { return mutex_; }
  void exec(const char* sql);

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::mutex mutex_;
};

// A prepared statement; parameters are 1-based as in SQLite, columns 0-based.
class Statement {
 public:
  Statement(Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, const std::string& text);
  Statement& bindBlob(int index, const void* data, size_t size);
  Statement& bindNull(int index);
  // True while a row is available; false when the statement has finished.
  bool step();
  void reset();

  int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  bool isNull(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Holds the connection for one state change: BEGIN IMMEDIATE on construction, ROLLBACK on
// destruction unless commit() ran. Reads that need no write lock use write=false (no BEGIN).
class Transaction {
 public:
  explicit Transaction(Database& db, bool write = true);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  std::lock_guard<std::mutex> lock_;
  bool open_;
};

}  // namespace vkdev
