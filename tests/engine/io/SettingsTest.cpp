// The SQLite settings store: values, defaults, deletion, persistence, file mode and damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "engine/io/FileUtils.h"
#include "engine/io/Settings.h"
#include "tests/engine/io/SettingsFixture.h"

namespace {

using vktest::SettingsFixture;

TEST_F(SettingsFixture, TextValuesRoundTripAndSurviveReopen) {
  // The text with a zero byte is built with its length, 9, since a plain literal would end after
  // the first word.
  const std::string cases[] = {
      "",
      "plain",
      "{\n\t\"nickname\":\t\"村长\"\n}",
      std::string("with\0zero", 9),
      std::string(100000, 'x'),
  };
  int i = 0;
  for (const auto& value : cases) {
    ASSERT_TRUE(settings()->setStringForKey("key" + std::to_string(i++), value));
  }
  // Reopening makes the reads below come from the file, not from anything held by the open store.
  ASSERT_TRUE(settings()->reopen());
  i = 0;
  // The default differs from every stored text, so an empty value that was saved is told apart
  // from a key that is missing.
  for (const auto& value : cases) EXPECT_EQ(settings()->getStringForKey("key" + std::to_string(i++), "d"), value);
}

TEST_F(SettingsFixture, MissingAndDeletedKeysGiveTheDefault) {
  EXPECT_EQ(settings()->getStringForKey("game_user_token"), "");
  EXPECT_EQ(settings()->getStringForKey("game_user_token", "none"), "none");
  ASSERT_TRUE(settings()->setStringForKey("game_user_token", "t1"));
  // A second write to the same key replaces the first value.
  ASSERT_TRUE(settings()->setStringForKey("game_user_token", "t2"));
  EXPECT_EQ(settings()->getStringForKey("game_user_token", "none"), "t2");
  EXPECT_TRUE(settings()->deleteValueForKey("game_user_token"));
  EXPECT_EQ(settings()->getStringForKey("game_user_token", "none"), "none");
  // Deleting a key that does not exist counts as success.
  EXPECT_TRUE(settings()->deleteValueForKey("never_set"));
}

TEST_F(SettingsFixture, BooleansReadTheirTextsAndFallBackToDefault) {
  ASSERT_TRUE(settings()->setBoolForKey("sound_off", true));
  EXPECT_TRUE(settings()->getBoolForKey("sound_off", false));
  ASSERT_TRUE(settings()->setBoolForKey("sound_off", false));
  EXPECT_FALSE(settings()->getBoolForKey("sound_off", true));
  EXPECT_EQ(settings()->getStringForKey("sound_off"), "false");
  // Recognised texts give the same result under both defaults. For "yes" and the empty text the
  // two columns differ, which shows that the default was returned.
  struct Case {
    const char* stored;
    bool withDefaultFalse, withDefaultTrue;
  } cases[] = {{"true", true, true}, {"1", true, true}, {"false", false, false},
               {"0", false, false},  {"yes", false, true}, {"", false, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(settings()->setStringForKey("music_off", c.stored));
    EXPECT_EQ(settings()->getBoolForKey("music_off", false), c.withDefaultFalse) << c.stored;
    EXPECT_EQ(settings()->getBoolForKey("music_off", true), c.withDefaultTrue) << c.stored;
  }
  EXPECT_TRUE(settings()->getBoolForKey("absent", true));
}

TEST_F(SettingsFixture, StoreFilesArePrivateToTheUser) {
  ASSERT_TRUE(settings()->setStringForKey("game_user_token", "secret"));
  // The second file is SQLite's write-ahead log. Recent writes sit there before they reach the
  // main file, so it can hold the same token and needs the same mode.
  for (const char* suffix : {"", "-wal"}) {
    struct stat st;
    ASSERT_EQ(stat((dbPath() + suffix).c_str(), &st), 0) << suffix;
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
  }
}

TEST_F(SettingsFixture, DamagedOrBlockedStoreGivesDefaultsAndIsLeftAlone) {
  const std::string garbage = "this is not a database file, just text long enough to have a header";
  ASSERT_TRUE(engine::FileUtils::getInstance()->writeStringToFile(garbage, dbPath()));
  // A failed open is reported here, and afterwards reads give the caller's default while writes
  // and deletes return false.
  EXPECT_FALSE(settings()->reopen());
  EXPECT_EQ(settings()->getStringForKey("game_user_token", "dflt"), "dflt");
  EXPECT_TRUE(settings()->getBoolForKey("sound_off", true));
  EXPECT_FALSE(settings()->setStringForKey("game_user_token", "t"));
  EXPECT_FALSE(settings()->deleteValueForKey("game_user_token"));
  // The store must not replace a file it cannot read, so the text has to be unchanged after the
  // refused write and delete.
  EXPECT_EQ(engine::FileUtils::getInstance()->getStringFromFile(dbPath()), garbage);

  // A folder where the file should be: it cannot even be opened.
  ASSERT_TRUE(engine::FileUtils::getInstance()->removeFile(dbPath()));
  ASSERT_TRUE(engine::FileUtils::getInstance()->createDirectory(dbPath()));
  EXPECT_FALSE(settings()->reopen());
  EXPECT_EQ(settings()->getStringForKey("k", "d"), "d");
  EXPECT_FALSE(settings()->setBoolForKey("k", true));
}

}  // namespace
