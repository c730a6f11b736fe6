// e2e_compare_pictures DIR: every NAME.gl.png in DIR against NAME.png (vk-play's
// --shots-also-with gl), within the renderer comparison's tolerance (RendererComparison.h).
// Prints one line of figures per pair; exit status 1 when a pair disagrees or none is found.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gfx/Image.h"
#include "tests/support/RendererComparison.h"

namespace {

// A missing or unreadable file yields no bytes, so it returns false before the decoder is called.
bool load(const std::string& path, engine::Image& out) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return !bytes.empty() && engine::decodePng(bytes.data(), bytes.size(), out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: e2e_compare_pictures DIR\n");
    return 2;
  }
  int pairs = 0, failed = 0;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) files.push_back(entry.path());
  // Directory iteration order is unspecified; sorting keeps the printed lines in the same order
  // between runs.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    const std::string suffix = ".gl.png";
    // The length test comes first because the unsigned subtraction would wrap on names shorter
    // than the suffix; it also skips a bare ".gl.png".
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    // For "farm.gl.png", 11 - 7 leaves "farm", so the partner is "farm.png" in the same directory.
    const std::string cairoPath = path.parent_path() / (name.substr(0, name.size() - suffix.size()) + ".png");
    engine::Image gl, cairo;
    // An unreadable half counts as a failure but not as a compared pair.
    if (!load(path.string(), gl) || !load(cairoPath, cairo)) {
      std::printf("%s: cannot read the pair\n", name.c_str());
      ++failed;
      continue;
    }
    ++pairs;
    const ::testing::AssertionResult agree = vktest::picturesAgree(cairo, gl);
    std::printf("%s %s: %s\n", agree ? "agree" : "DISAGREE", name.c_str(), agree.message());
    if (!agree) ++failed;
  }
  if (pairs == 0) std::printf("no NAME.gl.png beside a NAME.png in %s\n", argv[1]);
  return failed == 0 && pairs > 0 ? 0 : 1;
}
