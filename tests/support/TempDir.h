// TempDir: a fresh folder under $TMPDIR (or /tmp) for one test, removed with its contents when
// the object goes.
#pragma once

#include <string>

namespace vktest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Ends with "/".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vktest
