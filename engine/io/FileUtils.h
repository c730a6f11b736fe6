// FileUtils: where the engine finds shipped resources and where it may write.
// - Resources are looked up through an ordered list of search paths (the assets folder first);
//   a name that starts with "/" is used as it stands. With no search path, names are relative
//   to the current directory. A relative search path is taken from the current directory at
//   lookup time; what a lookup returns is always absolute, so it can be looked up again.
// - The writable directory holds the settings store and downloaded pictures. Its default is a
//   per-user data folder, $XDG_DATA_HOME/vk/ or else ~/.local/share/vk/; it is created (mode
//   0700) the first time it is asked for.
// - Writes are atomic: the bytes go to a temporary file beside the target, are flushed to disk
//   and then renamed over it, so a reader sees the old file or the new one, never a mix.
// Failures return ""/empty/false and log one "FileUtils: ..." line. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
 public:
  static FileUtils* getInstance();

  // Search paths end with "/" (added when missing). front=true puts the path first (moving it
  // there if it is already listed); adding a listed path at the back changes nothing.
  void addSearchPath(const std::string& path, bool front = false);
  void setSearchPaths(const std::vector<std::string>& paths);
  std::vector<std::string> getSearchPaths() const;

  // The absolute path of the first regular file found for `name`, or "" when there is none.
  std::string fullPathForFilename(const std::string& name) const;
  bool isFileExist(const std::string& name) const;
  // A directory given as it stands (not through the search paths).
  bool isDirectoryExist(const std::string& path) const;

  // Whole contents of a resource; empty when missing or unreadable (readFile tells the two
  // cases apart from an empty file).
  std::string getStringFromFile(const std::string& name) const;
  std::vector<uint8_t> getDataFromFile(const std::string& name) const;
  bool readFile(const std::string& name, std::vector<uint8_t>& out) const;

  // Atomic replace of `path` (taken as it stands, not through the search paths). An existing
  // file keeps its permission bits; a new one gets 0644. The folder must exist.
  bool writeDataToFile(const std::vector<uint8_t>& data, const std::string& path) const;
  bool writeDataToFile(const void* data, size_t size, const std::string& path) const;
  bool writeStringToFile(const std::string& text, const std::string& path) const;
  bool removeFile(const std::string& path) const;

  // Ends with "/". Created on first use.
  std::string getWritablePath();
  void setWritablePath(const std::string& path);

  // Creates the folder and its missing parents (mode 0700). True when it exists afterwards.
  bool createDirectory(const std::string& path) const;

 private:
  FileUtils() = default;
  static std::string withSlash(const std::string& path);

  mutable std::mutex mutex_;
  std::vector<std::string> searchPaths_;
  std::string writablePath_;
  bool writableReady_ = false;
};

}  // namespace engine
