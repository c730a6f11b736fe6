// Search-path lookup, whole-file reads and atomic writes of FileUtils, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/FileUtils.h"
#include "tests/support/TempDir.h"

namespace {

using engine::FileUtils;

// Lists hidden entries too, so a leftover temporary file shows up whatever its name. The order is
// the file system's, and a folder that cannot be opened gives an empty list.
std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// Both folders hold both.txt with different text, so the content read tells which one was searched
// first. Only b has ui/common.plist, which forces the lookup past a. The search paths are
// process-wide and are put back in TearDown, before the temporary folder goes.
class FileUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = files()->getSearchPaths();
    ASSERT_TRUE(files()->createDirectory(tmp_.path() + "a"));
    ASSERT_TRUE(files()->createDirectory(tmp_.path() + "b/ui"));
    ASSERT_TRUE(files()->writeStringToFile("from a", tmp_.path() + "a/both.txt"));
    ASSERT_TRUE(files()->writeStringToFile("from b", tmp_.path() + "b/both.txt"));
    ASSERT_TRUE(files()->writeStringToFile("sheet", tmp_.path() + "b/ui/common.plist"));
    // The paths are given without a final slash, so the lookup has to add it when joining a name.
    files()->setSearchPaths({tmp_.path() + "a", tmp_.path() + "b"});
  }
  void TearDown() override { files()->setSearchPaths(saved_); }
  static FileUtils* files() { return FileUtils::getInstance(); }

  vktest::TempDir tmp_;
  std::vector<std::string> saved_;
};

TEST_F(FileUtilsTest, LooksUpNamesThroughSearchPathsInOrder) {
  const std::string root = tmp_.path();
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"both.txt", root + "a/both.txt"},
      {"ui/common.plist", root + "b/ui/common.plist"},
      {"missing.png", ""},
      {"ui", ""},  // a folder is not a file
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(files()->fullPathForFilename(c.name), c.expected) << c.name;
  // An absolute name is taken as it stands: this gives b's file although a comes first in the
  // search order.
  EXPECT_EQ(files()->fullPathForFilename(root + "b/both.txt"), root + "b/both.txt");
  EXPECT_EQ(files()->getStringFromFile("both.txt"), "from a");

  // The second argument puts the new path in front, which turns the result for both.txt from a's
  // text to b's.
  files()->addSearchPath(root + "b/", true);
  EXPECT_EQ(files()->getSearchPaths().front(), root + "b/");
  EXPECT_EQ(files()->getStringFromFile("both.txt"), "from b");
  EXPECT_FALSE(files()->isFileExist("missing.png"));
  EXPECT_TRUE(files()->isFileExist("ui/common.plist"));
}

TEST_F(FileUtilsTest, RelativeSearchPathFindsAbsolutePathsThatReadAsTheyStand) {
  namespace fs = std::filesystem;
  const std::string relative = fs::relative(tmp_.path() + "b", fs::current_path()).string();
  ASSERT_FALSE(relative.empty());
  ASSERT_NE(relative[0], '/');
  // The same folder in two spellings, bare and with a leading "./" and a final slash. Both must
  // lead to absolute results.
  for (const std::string& searchPath : {relative, "./" + relative + "/"}) {
    SCOPED_TRACE(searchPath);
    files()->setSearchPaths({searchPath});
    const std::string full = files()->fullPathForFilename("ui/common.plist");
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(full[0], '/');
    // The resolved path may spell the location differently, so the check is that both name the
    // same file, not that the strings match.
    EXPECT_TRUE(fs::equivalent(full, tmp_.path() + "b/ui/common.plist"));
    // A loader resolves the name, then reads what it found: that must not search again.
    EXPECT_EQ(files()->getStringFromFile(full), "sheet");
    EXPECT_EQ(files()->fullPathForFilename(full), full);
    EXPECT_EQ(files()->getStringFromFile("ui/common.plist"), "sheet");
  }
}

TEST_F(FileUtilsTest, BinaryDataRoundTripsAndEmptyFileDiffersFromMissing) {
  // Zero bytes and line-end characters show that nothing on the way treats the data as a C string
  // or translates line ends.
  std::vector<uint8_t> data = {0, 1, 0, 255, 0, '\n', '\r', 0};
  const std::string path = tmp_.path() + "a/blob.bin";
  ASSERT_TRUE(files()->writeDataToFile(data, path));
  EXPECT_EQ(files()->getDataFromFile(path), data);

  ASSERT_TRUE(files()->writeStringToFile("", tmp_.path() + "a/empty"));
  // The vector starts with a byte in it, so finding it empty proves that the read cleared it. An
  // empty file succeeds with no data, while a missing one returns false.
  std::vector<uint8_t> out = {9};
  EXPECT_TRUE(files()->readFile("empty", out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(files()->readFile("nothing-here", out));
}

TEST_F(FileUtilsTest, AtomicWriteReplacesKeepsModeAndLeavesNoTemporaryFile) {
  const std::string path = tmp_.path() + "a/both.txt";
  // Replacing a file by renaming a new one over it brings the new file's mode along, so the old
  // mode has to be carried over. 0640 is set explicitly so that the check does not depend on the
  // umask.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(files()->writeStringToFile("replaced", path));
  EXPECT_EQ(files()->getStringFromFile(path), "replaced");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves only the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(listFolder(tmp_.path() + "a"), std::vector<std::string>{"both.txt"});
}

TEST_F(FileUtilsTest, FailedWriteReportsFalseAndLeavesNothingBehind) {
  // Writing does not create missing folders; callers have to do that first.
  EXPECT_FALSE(files()->writeStringToFile("x", tmp_.path() + "no/such/folder/f.txt"));
  EXPECT_FALSE(files()->writeStringToFile("x", tmp_.path() + "a/"));
  // The target is a folder: the rename fails and the temporary file is removed.
  EXPECT_FALSE(files()->writeStringToFile("x", tmp_.path() + "b/ui"));
  // The two entries are both.txt and ui. A temporary file left behind would be a third.
  EXPECT_EQ(listFolder(tmp_.path() + "b").size(), 2u);
}

TEST_F(FileUtilsTest, WritablePathEndsWithSlashAndIsCreated) {
  const std::string saved = files()->getWritablePath();
  // Two missing levels are given, without a final slash: the setter has to create both folders and
  // add the slash.
  files()->setWritablePath(tmp_.path() + "data/deeper");
  EXPECT_EQ(files()->getWritablePath(), tmp_.path() + "data/deeper/");
  EXPECT_TRUE(files()->isDirectoryExist(tmp_.path() + "data/deeper"));
  // The writable path belongs to the shared instance and the fixture does not save it, so the test
  // puts it back itself.
  files()->setWritablePath(saved);
}

}  // namespace
