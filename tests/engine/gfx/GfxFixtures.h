// Helpers for the graphics tests: a scratch folder on the search path, PNG pictures made with
// the engine's own encoder, and pixel colour checks.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "engine/gfx/Image.h"
#include "engine/io/FileUtils.h"

namespace engine::test {

// A fresh folder under /tmp, first on the search path for the fixture's lifetime.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/vk-gfx-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? std::string(made) + "/" : std::string();
    saved_ = FileUtils::getInstance()->getSearchPaths();
    FileUtils::getInstance()->setSearchPaths({path_});
  }
  ~ScratchFolder() {
    FileUtils::getInstance()->setSearchPaths(saved_);
    const std::string command = "rm -rf '" + path_ + "'";
    if (!path_.empty()) (void)system(command.c_str());
  }
  const std::string& path() const { return path_; }
  bool write(const std::string& name, const std::string& text) const {
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) FileUtils::getInstance()->createDirectory(path_ + name.substr(0, slash));
    return FileUtils::getInstance()->writeStringToFile(text, path_ + name);
  }
  bool writePng(const std::string& name, const Image& image) const {
    std::vector<uint8_t> png;
    if (!encodePng(image, png)) return false;
    return write(name, std::string(png.begin(), png.end()));
  }

 private:
  std::string path_;
  std::vector<std::string> saved_;
};

constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kBlue = 0xff0000ffu;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kBlack = 0xff000000u;

// A w × h image filled with `argb`.
inline Image solid(int w, int h, uint32_t argb) {
  Image image = Image::make(w, h);
  image.fill(argb);
  return image;
}

// Fills the rectangle [x, x+w) × [y, y+h) (pixels, y down).
inline void paint(Image& image, int x, int y, int w, int h, uint32_t argb) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) image.setPixel(i, j, argb);
}

// Each channel within `tolerance` of the expected premultiplied ARGB value.
inline ::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance = 8) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xff);
    const int e = static_cast<int>((expected >> shift) & 0xff);
    if (std::abs(a - e) > tolerance) {
      char text[64];
      snprintf(text, sizeof text, "0x%08x, expected 0x%08x", actual, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace engine::test
