// Settings: the persistent key-value store (session token, profile, audio switches).
// One SQLite file, "settings.db" in the writable directory, holding text values by key.
// - Every set or delete is one transaction of its own, committed and synced before the call
//   returns (WAL journal, synchronous=FULL): a process killed at any moment leaves each key
//   with its old or its new value, and a returned write survives a power cut.
// - The file and its journal are private to the user (mode 0600).
// - A store that cannot be opened (unreadable, not a database) logs one "Settings: ..." line;
//   reads then give the caller's default and writes return false. The file is left untouched.
// Booleans are stored as the texts "true" and "false".
// The store opens lazily on first use; reopen()/close() let tests move the writable folder.
// Thread-safe (one lock around the connection).
#pragma once

#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Settings {
 public:
  static Settings* getInstance();

  std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");
  bool setStringForKey(const std::string& key, const std::string& value);
  // "true"/"1" read as true and "false"/"0" as false; anything else gives the default.
  bool getBoolForKey(const std::string& key, bool defaultValue = false);
  bool setBoolForKey(const std::string& key, bool value);
  // True when the key is gone afterwards (also when it was never there).
  bool deleteValueForKey(const std::string& key);

  // Opens the store (of the writable directory as it is now) on a thread of its own, so that the
  // first read does not wait for the file's opening (about a millisecond); a call meanwhile
  // waits for it. Nothing when the store is open or its opening was tried already.
  void openAhead();
  // Closes and opens the store in the current writable directory. False when it cannot open.
  bool reopen();
  // Closes the store; the next call opens it again.
  void close();
  bool isOpen();
  // The path of the store file last opened (or tried).
  std::string getFilePath();

 private:
  Settings() = default;
  bool ensureOpenLocked();
  bool openLocked();
  bool openLockedIn(const std::string& dir);
  void closeLocked();
  bool lookupLocked(const std::string& key, std::string& value);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  bool triedOpen_ = false;  // a failed open is not retried on every call
  std::string path_;
};

}  // namespace engine
