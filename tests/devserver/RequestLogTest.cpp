// The request log stays within its size: rotation to FILE.1 when it would pass the bound.
#include "devserver/RequestLog.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vkdev {
namespace {

// Binary mode keeps the bytes as they are on disk, without newline translation.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RequestLog, RotatesToADotOneFileSoTheLogNeverPassesTwiceItsBound) {
  vktest::TempDir dir;
  std::string path = dir.path() + "requests.log";
  { std::ofstream(path) << std::string(3000, 'o') << "\n"; }  // left by an earlier run
  std::string error;
  // The file already holds 3001 bytes from before, which leaves less than 1100 until the bound of
  // 4096. Unless open counts them, the first rotation comes too late.
  auto log = RequestLog::open(path, 4096, &error);
  ASSERT_TRUE(log) << error;
  // Every line has at least 99 bytes, so about 100 kB pass through a bound of 4096 and the log has
  // to rotate many times, replacing FILE.1 again and again.
  for (int i = 0; i < 1000; ++i) log->write("GET /dz/bteu/line " + std::to_string(i) + std::string(80, '.'));
  EXPECT_LE(std::filesystem::file_size(path), 4096u);
  EXPECT_LE(std::filesystem::file_size(path + ".1"), 4096u);
  EXPECT_FALSE(std::filesystem::exists(path + ".2"));
  std::string current = fileText(path);
  // The dot belongs to the padding and ends the number, so the search finds exactly this line.
  EXPECT_NE(current.find("line 999."), std::string::npos) << "the newest line is in the file";
  EXPECT_EQ(current.back(), '\n');
  EXPECT_EQ(fileText(path + ".1").find("line 0."), std::string::npos) << "old lines are gone";

  // The directory does not exist, so open must return null and explain why in error.
  EXPECT_FALSE(RequestLog::open(dir.path() + "missing/requests.log", 4096, &error));
  EXPECT_NE(error.find("cannot open log"), std::string::npos);
}

}  // namespace
}  // namespace vkdev
