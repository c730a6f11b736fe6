// The request log with a bound on its size. Lines go to a file (--log FILE) or to standard
// error. When a file (or a standard error that is a regular file, as with `2>>devserver.log`)
// would grow past maxBytes, it is renamed to FILE.1, replacing the previous one, and a new FILE
// is started: the log never takes more than about twice maxBytes. If the rename fails, the file
// is emptied instead. Standard error that is a terminal or a pipe keeps nothing and is written
// as it is.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace vkdev {

class RequestLog {
 public:
  // path empty: standard error. Null with *error set when the file cannot be opened.
  static std::unique_ptr<RequestLog> open(const std::string& path, size_t maxBytes, std::string* error);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Writes the line and a newline; safe from any thread.
  void write(const std::string& line);

 private:
  RequestLog() = default;
  void rotate();

  std::mutex mutex_;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool bounded_ = false;  // a regular file whose path we know
  std::string path_;
  size_t size_ = 0;
  size_t maxBytes_ = 0;
};

}  // namespace vkdev
