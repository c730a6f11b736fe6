/*
 * Turns resource names into absolute paths, reads whole files, and replaces files through a
 * temporary sibling. Each read goes through fullPathForFilename, which works on a copy of the
 * search paths, so no lock is held during disk access there. The writing calls take their path
 * literally and skip that lookup. One mutex guards the search list and the writable path with its
 * ready flag; the methods that lock it must not call one another while holding it, because it is
 * not recursive.
 */
#include "engine/io/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {
namespace {

bool isRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string defaultWritablePath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored, since the result would then change with the current directory.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vk/";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/vk/";
  return "/tmp/vk-" + std::to_string(static_cast<unsigned long>(::getuid())) + "/";
}

// write may accept fewer bytes than asked, so the loop advances by what was taken until nothing is
// left. On false, errno still holds the cause for the caller to log.
bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // A signal arrived before any byte was written; the same range is simply tried again.
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A found path relative to the current directory (a relative search path) made absolute, so
// that handing the result back to a lookup uses it as it stands instead of searching again.
std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return path;
  std::string dir(buffer);
  if (dir.back() != '/') dir += '/';
  // With current directory /home/u, both "./a.png" and "a.png" become "/home/u/a.png".
  return path.compare(0, 2, "./") == 0 ? dir + path.substr(2) : dir + path;
}

// "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives ".", so the result can always be
// opened as a folder name.
std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

FileUtils* FileUtils::getInstance() {
  static FileUtils* instance = new FileUtils;
  return instance;
}

std::string FileUtils::withSlash(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string p = withSlash(path);
  for (auto it = searchPaths_.begin(); it != searchPaths_.end(); ++it) {
    // Entries are compared after withSlash, so "res" and "res/" count as the same path.
    if (*it != p) continue;
    if (!front) return;
    searchPaths_.erase(it);
    // The erase invalidated the iterator, so the loop has to end here.
    break;
  }
  if (front) {
    searchPaths_.insert(searchPaths_.begin(), p);
  } else {
    searchPaths_.push_back(p);
  }
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
  std::lock_guard<std::mutex> lock(mutex_);
  searchPaths_.clear();
  for (const auto& p : paths) searchPaths_.push_back(withSlash(p));
}

std::vector<std::string> FileUtils::getSearchPaths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return searchPaths_;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
  if (name.empty()) return "";
  if (name[0] == '/') return isRegularFile(name) ? name : "";
  // getSearchPaths locks and returns a copy; this method must not hold mutex_ itself when calling
  // it.
  std::vector<std::string> paths = getSearchPaths();
  if (paths.empty()) return isRegularFile(name) ? absolute(name) : "";
  for (const auto& dir : paths) {
    std::string candidate = dir + name;
    if (isRegularFile(candidate)) return absolute(candidate);
  }
  return "";
}

bool FileUtils::isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

bool FileUtils::isDirectoryExist(const std::string& path) const {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::readFile(const std::string& name, std::vector<uint8_t>& out) const {
  out.clear();
  std::string path = fullPathForFilename(name);
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    log("FileUtils", "cannot open %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st;
  // The size is only a hint to avoid regrowth. The loop below reads until end of file, so a file
  // that grows or reports size 0 is still read whole.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      log("FileUtils", "cannot read %s: %s", path.c_str(), std::strerror(errno));
      ::close(fd);
      // Drops the part already read, so a caller that ignores the result cannot mistake it for the
      // whole file.
      out.clear();
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return true;
}

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& name) const {
  std::vector<uint8_t> data;
  readFile(name, data);
  return data;
}

std::string FileUtils::getStringFromFile(const std::string& name) const {
  std::vector<uint8_t> data;
  if (!readFile(name, data)) return "";
  return std::string(data.begin(), data.end());
}

bool FileUtils::writeDataToFile(const std::vector<uint8_t>& data, const std::string& path) const {
  return writeDataToFile(data.data(), data.size(), path);
}

bool FileUtils::writeStringToFile(const std::string& text, const std::string& path) const {
  return writeDataToFile(text.data(), text.size(), path);
}

bool FileUtils::writeDataToFile(const void* data, size_t size, const std::string& path) const {
  if (path.empty() || path.back() == '/') {
    log("FileUtils", "write refused: \"%s\" is not a file path", path.c_str());
    return false;
  }
  mode_t mode = 0644;
  struct stat st;
  // Masks off the file type and keeps the permission bits: 0100600 becomes 0600.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  // Placed in the target's own folder because rename cannot cross file systems. mkstemp overwrites
  // the six X's in place with a unique suffix.
  std::string temp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(&temp[0]);
  if (fd < 0) {
    log("FileUtils", "cannot write %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  // The order matters: content and mode must be on disk before the rename exposes the file. The
  // fchmod is needed because mkstemp creates files with mode 0600.
  bool ok = writeAll(fd, static_cast<const uint8_t*>(data), size) && ::fchmod(fd, mode) == 0 &&
            ::fsync(fd) == 0;
  // Saved now because the close and unlink below may overwrite errno before it is logged.
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    log("FileUtils", "cannot write %s: %s", path.c_str(), std::strerror(savedErrno));
    return false;
  }
  // The rename itself lives in the folder; flush it so the new name survives a power cut.
  int dirFd = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so failing to open the folder does not turn the write into a
  // failure.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool FileUtils::removeFile(const std::string& path) const {
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool FileUtils::createDirectory(const std::string& path) const {
  if (path.empty()) return false;
  if (isDirectoryExist(path)) return true;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Makes each parent in turn: for "/a/b" the prefixes are "/a" at i = 2 and "/a/b" at i = 4.
  // Starting at 1 skips the leading slash, which would give an empty prefix.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i != p.size() && p[i] != '/') continue;
    std::string prefix = p.substr(0, i);
    // EEXIST is accepted because parents usually exist already and another process may create one
    // meanwhile.
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      log("FileUtils", "cannot create folder %s: %s", prefix.c_str(), std::strerror(errno));
      return false;
    }
  }
  // EEXIST is also what mkdir reports for a plain file, so only this check proves that a folder is
  // there.
  if (!isDirectoryExist(p)) {
    log("FileUtils", "cannot create folder %s: a file is in the way", p.c_str());
    return false;
  }
  return true;
}

std::string FileUtils::getWritablePath() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (writablePath_.empty()) writablePath_ = defaultWritablePath();
  // Runs with mutex_ held, so createDirectory must never lock it. After a failure the flag stays
  // false and the next call tries again; the path is returned either way.
  if (!writableReady_) writableReady_ = createDirectory(writablePath_);
  return writablePath_;
}

void FileUtils::setWritablePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  writablePath_ = withSlash(path);
  // The new folder has not been created yet; the next getWritablePath does that. An empty path
  // brings back the default there.
  writableReady_ = false;
}

}  // namespace engine
