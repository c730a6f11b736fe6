/*
 * Stores string and boolean settings as text rows of one SQLite table, going through three
 * statements prepared when the database opens. Public calls take the mutex and then use the
 * helpers named Locked, which expect it to be held already. The database opens on first use or
 * ahead of time on a background thread, and a failed attempt is remembered, so later reads give
 * defaults and writes return false until the store is closed or reopened.
 */
#include "engine/io/Settings.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace engine {
namespace {

// Creates the file private before SQLite sees it; SQLite gives its -wal and -shm files the
// permissions of the database file.
bool preparePrivateFile(const std::string& path) {
  // Without O_TRUNC existing contents survive. The mode here counts only when the file is created,
  // so the fchmod below covers one that already existed.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    log("Settings", "cannot open %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  return true;
}

}  // namespace

Settings* Settings::getInstance() {
  static Settings* instance = new Settings;
  return instance;
}

bool Settings::openLocked() { return openLockedIn(FileUtils::getInstance()->getWritablePath()); }

void Settings::openAhead() {
  std::string dir;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (db_ || triedOpen_) return;
    // Taken on the calling thread; the worker receives its own copy of the path.
    dir = FileUtils::getInstance()->getWritablePath();
  }
  try {
    // Detached: the store is never destroyed, and a call that comes first simply opens it.
    std::thread([this, dir] {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked again because another call may have opened the store, or failed to, between the
      // two locks.
      if (!db_ && !triedOpen_) openLockedIn(dir);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the first call opens the store, as without this.
  }
}

// Closes any earlier connection first, so it also serves reopen(). dir must end with a slash:
// "/data/" gives "/data/settings.db".
bool Settings::openLockedIn(const std::string& dir) {
  closeLocked();
  // Set before anything can fail, so a broken store is tried once and not on every call.
  triedOpen_ = true;
  path_ = dir + "settings.db";
  if (!FileUtils::getInstance()->isDirectoryExist(dir) || !preparePrivateFile(path_)) return false;

  // NOMUTEX turns off SQLite's own locking of the connection, so every use of db_ and its
  // statements must hold mutex_. There is no CREATE flag because the file already exists; SQLite
  // treats an empty one as a new database.
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; it carries the message and still
    // has to be closed.
    log("Settings", "cannot open %s: %s", path_.c_str(), db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    closeLocked();
    return false;
  }
  // Waits up to 2000 ms for a lock held by another connection before reporting busy.
  sqlite3_busy_timeout(db_, 2000);
  // journal_mode reads the header first, so a file that is not a database fails here.
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=FULL;"
      "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);";
  char* error = nullptr;
  if (sqlite3_exec(db_, setup, nullptr, nullptr, &error) != SQLITE_OK) {
    log("Settings", "cannot use %s: %s", path_.c_str(), error ? error : sqlite3_errmsg(db_));
    sqlite3_free(error);
    closeLocked();
    return false;
  }
  const char* sql[3] = {
      "SELECT value FROM settings WHERE key=?1",
      "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
      "DELETE FROM settings WHERE key=?1",
  };
  sqlite3_stmt** targets[3] = {&select_, &upsert_, &delete_};
  for (int i = 0; i < 3; ++i) {
    if (sqlite3_prepare_v3(db_, sql[i], -1, SQLITE_PREPARE_PERSISTENT, targets[i], nullptr) != SQLITE_OK) {
      log("Settings", "cannot use %s: %s", path_.c_str(), sqlite3_errmsg(db_));
      closeLocked();
      return false;
    }
  }
  return true;
}

void Settings::closeLocked() {
  // Statements go first: sqlite3_close refuses while any remain. Finalizing null does nothing, so
  // a half-finished open can be cleaned up here too.
  for (sqlite3_stmt** s : {&select_, &upsert_, &delete_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  if (db_) {
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

bool Settings::ensureOpenLocked() {
  if (db_) return true;
  if (triedOpen_) return false;
  return openLocked();
}

// Leaves value untouched and returns false when the key is absent or the read fails.
bool Settings::lookupLocked(const std::string& key, std::string& value) {
  if (!ensureOpenLocked()) return false;
  // SQLITE_STATIC makes SQLite keep the pointer without copying, so key must stay alive until the
  // bindings are cleared below.
  sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  int rc = sqlite3_step(select_);
  bool found = false;
  if (rc == SQLITE_ROW) {
    const void* text = sqlite3_column_blob(select_, 0);
    int size = sqlite3_column_bytes(select_, 0);
    // Copied before the reset, which invalidates the column pointer. The explicit size keeps
    // embedded zero bytes.
    value.assign(text ? static_cast<const char*>(text) : "", static_cast<size_t>(size));
    found = true;
  } else if (rc != SQLITE_DONE) {
    log("Settings", "read failed: %s", sqlite3_errmsg(db_));
  }
  sqlite3_reset(select_);
  sqlite3_clear_bindings(select_);
  return found;
}

std::string Settings::getStringForKey(const std::string& key, const std::string& defaultValue) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string value;
  return lookupLocked(key, value) ? value : defaultValue;
}

bool Settings::setStringForKey(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ensureOpenLocked()) return false;
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_text(upsert_, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  int rc = sqlite3_step(upsert_);
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  if (rc != SQLITE_DONE) {
    // The key name may be a settings key like "game_user_token", never its value.
    log("Settings", "write of \"%s\" failed: %s", key.c_str(), sqlite3_errmsg(db_));
    return false;
  }
  return true;
}

bool Settings::getBoolForKey(const std::string& key, bool defaultValue) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string value;
  if (!lookupLocked(key, value)) return defaultValue;
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  // Other text, such as "yes" or "TRUE", counts as unset.
  return defaultValue;
}

bool Settings::setBoolForKey(const std::string& key, bool value) {
  // Takes no lock here: setStringForKey locks the same non-recursive mutex.
  return setStringForKey(key, value ? "true" : "false");
}

bool Settings::deleteValueForKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ensureOpenLocked()) return false;
  sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  int rc = sqlite3_step(delete_);
  sqlite3_reset(delete_);
  sqlite3_clear_bindings(delete_);
  // Deleting an absent key also ends in SQLITE_DONE and so returns true.
  if (rc != SQLITE_DONE) {
    log("Settings", "delete of \"%s\" failed: %s", key.c_str(), sqlite3_errmsg(db_));
    return false;
  }
  return true;
}

bool Settings::reopen() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Skips the triedOpen_ check, so it retries after a failure and asks for the writable path
  // afresh.
  return openLocked();
}

void Settings::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeLocked();
  // Lets the next call open the store again.
  triedOpen_ = false;
}

bool Settings::isOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Opens the store if no attempt has been made yet, so asking can create the file.
  return ensureOpenLocked();
}

std::string Settings::getFilePath() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The path of the last attempt, kept after a failure or close().
  return path_;
}

}  // namespace engine
