/*
 * Appends lines to one descriptor and keeps a running byte count beside it, so the size check
 * costs no system call. Opening fills in the descriptor, its path, its starting size and whether
 * it may be rotated; each write then checks the bound, rotates if needed and appends, all under
 * one mutex.
 */
#include "devserver/RequestLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vkdev {

namespace {

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses log lines, never requests
    data += n;
    size -= static_cast<size_t>(n);
  }
}

int openForAppend(const std::string& path) {
  // O_APPEND places each write at the file's current end, so lines start at offset zero again
  // after the file is emptied.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

std::unique_ptr<RequestLog> RequestLog::open(const std::string& path, size_t maxBytes, std::string* error) {
  std::unique_ptr<RequestLog> log(new RequestLog());
  log->maxBytes_ = maxBytes;
  if (path.empty()) {
    log->fd_ = STDERR_FILENO;
    struct stat info {};
    char target[4096];
    // A redirected standard error has no path of its own; the /proc link supplies the one that
    // rotate needs for renaming.
    ssize_t length = ::readlink("/proc/self/fd/2", target, sizeof target - 1);
    if (::fstat(STDERR_FILENO, &info) == 0 && S_ISREG(info.st_mode) && length > 0) {
      log->path_.assign(target, static_cast<size_t>(length));
      log->bounded_ = log->path_.front() == '/';
      log->size_ = static_cast<size_t>(info.st_size);
    }
  } else {
    log->fd_ = openForAppend(path);
    if (log->fd_ < 0) {
      *error = "cannot open log " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    struct stat info {};
    ::fstat(log->fd_, &info);
    log->ownsFd_ = true;
    log->bounded_ = S_ISREG(info.st_mode);
    log->path_ = path;
    log->size_ = static_cast<size_t>(info.st_size);
  }
  return log;
}

RequestLog::~RequestLog() {
  if (ownsFd_) ::close(fd_);
}

void RequestLog::write(const std::string& line) {
  std::string text = line + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  if (bounded_ && size_ + text.size() > maxBytes_) rotate();
  writeAll(fd_, text.data(), text.size());
  size_ += text.size();
}

void RequestLog::rotate() {
  // Reset before anything can fail, so the next attempt comes only after about another maxBytes_.
  size_ = 0;
  if (::rename(path_.c_str(), (path_ + ".1").c_str()) == 0) {
    // The old descriptor follows the renamed file, so a new one is needed for path_.
    int fresh = openForAppend(path_);
    if (fresh >= 0) {
      if (ownsFd_) {
        ::close(fd_);
        fd_ = fresh;
      } else {
        ::dup2(fresh, fd_);  // standard error now points at the new file
        ::close(fresh);
      }
      return;
    }
  }
  // No rename (a read-only folder, say): start the same file again.
  if (::ftruncate(fd_, 0) == 0) ::lseek(fd_, 0, SEEK_SET);
}

}  // namespace vkdev
