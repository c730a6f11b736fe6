// A database written by the previous layout (amounts as floating point) is migrated when the
// server opens it: every row kept, amounts rounded to exact hundredths, accounts usable.
#include "devserver/Crypto.h"
#include "tests/devserver/DevServerFixture.h"

#include <sqlite3.h>

namespace vkdev::test {
namespace {

// The layout vk-devserver wrote before amounts became hundredths, as it wrote it.
constexpr const char* kLayout1 = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  nickname TEXT NOT NULL,
  gender INTEGER NOT NULL DEFAULT 0,
  portrait TEXT NOT NULL DEFAULT '',
  level INTEGER NOT NULL DEFAULT 1,
  points REAL NOT NULL,
  fertilizer REAL NOT NULL,
  yuanbao REAL NOT NULL);
CREATE TABLE IF NOT EXISTS tokens(
  digest BLOB PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  expires_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS lands(
  user_id INTEGER NOT NULL REFERENCES users(id),
  grade INTEGER NOT NULL,
  open INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(user_id, grade));
CREATE TABLE IF NOT EXISTS parcels(
  user_id INTEGER NOT NULL REFERENCES users(id),
  grade INTEGER NOT NULL,
  sort INTEGER NOT NULL,
  order_no TEXT UNIQUE,
  planted_ms INTEGER,
  fruiting REAL NOT NULL DEFAULT 0,
  PRIMARY KEY(user_id, grade, sort));
CREATE TABLE IF NOT EXISTS exchanges(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  crop_name TEXT NOT NULL,
  amount REAL NOT NULL,
  created_ms INTEGER NOT NULL,
  recovered INTEGER NOT NULL DEFAULT 0);
PRAGMA user_version = 1;
)sql";

// Writes a layout 1 file before any server has run on it, so the migration happens inside
// startServer and each test begins with a migrated database. SetUp replaces the one of the base
// class and therefore prepares dir_ and dbPath_ itself. column looks at the file directly, past
// the server.
class MigrationTest : public DevServerTest {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<vktest::TempDir>();
    dbPath_ = dir_->path() + "devserver.db";
    ASSERT_TRUE(initCrypto());
    // What the old server left after 50 exchanges of 0.1 on a rice crop: 79.99999999999971
    // points, 1.03e-15 fruit that still counted as exchangeable, and the exchange rows.
    std::string hash = hashPassword(kPassword, PasswordCost::minimum());
    // The hash is made from kPassword by the current hash function, so login() can succeed only if
    // the migration carries this column over unchanged.
    std::string sql = std::string(kLayout1) +
                      "INSERT INTO users(id, phone, password_hash, nickname, points, fertilizer, yuanbao) VALUES"
                      "(1, '" + kPhone + "', '" + hash + "', '阿花', 79.99999999999971, 49.99, 10);"
                      "INSERT INTO lands VALUES(1, 1, 1), (1, 2, 0), (1, 3, 0), (1, 4, 0);"
                      "INSERT INTO parcels VALUES(1, 1, 1, 'VK00000000000000aa', " + std::to_string(kStartMs) +
                      ", 1.03e-15);"
                      "INSERT INTO parcels VALUES(1, 1, 2, 'VK00000000000000bb', " + std::to_string(kStartMs) +
                      ", 2.5);";
    // Completes the parcels: sorts 3 to 5 join the two planted ones of grade 1, and grades 2 to 4
    // get five each, 20 rows in all. Their order_no stays NULL, which the UNIQUE constraint allows
    // any number of times in SQLite.
    for (int sort = 3; sort <= 5; ++sort) sql += "INSERT INTO parcels(user_id, grade, sort) VALUES(1, 1, " + std::to_string(sort) + ");";
    for (int grade = 2; grade <= 4; ++grade) {
      for (int sort = 1; sort <= 5; ++sort) {
        sql += "INSERT INTO parcels(user_id, grade, sort) VALUES(1, " + std::to_string(grade) + ", " +
               std::to_string(sort) + ");";
      }
    }
    sql += "INSERT INTO exchanges(user_id, crop_name, amount, created_ms) VALUES(1, '水稻', 0.1, " +
           std::to_string(kStartMs) + ");";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath_.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // An EXPECT, so that a failing script still reaches the lines that free the message and close
    // the database. sqlite3_free accepts the null pointer left by a successful run.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    // This connection is closed before the server opens the same file, so it can hold no lock
    // during the migration.
    sqlite3_close(db);
    startServer();
  }

  // Returns the first column of the first row as text, or "<no row>". It opens its own read-only
  // connection, so it can look at the file while a server is running and cannot change what it
  // checks.
  std::string column(const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::string value = sqlite3_step(stmt) == SQLITE_ROW
                            ? std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
                            : "<no row>";
    // The text belongs to the statement and was copied into value above. The statement has to be
    // finalized before the close, since sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
  }
};

TEST_F(MigrationTest, AmountsBecomeExactHundredthsAndEverythingElseStays) {
  EXPECT_EQ(column("PRAGMA user_version"), "2");
  // typeof proves that the column now stores an integer and not a float that merely prints alike.
  // 79.99999999999971 points are 7999.999999999971 hundredths, which round to 8000; cutting off
  // the fraction would have given 7999.
  EXPECT_EQ(column("SELECT typeof(points) || ' ' || points FROM users"), "integer 8000");
  std::string token = login();  // the password hash came along
  Json me = profile(token);
  EXPECT_EQ(number(me.get(), "villagePoint"), 80);
  EXPECT_EQ(number(me.get(), "villageFertilizer"), 49.99);
  EXPECT_EQ(text(me.get(), "nickName"), "阿花");

  Json emptied = parcel(token, 1, 1);
  // 1.03e-15 rounds to 0 hundredths, so nothing is left to exchange, yet the crop itself stays
  // planted under its order number.
  EXPECT_EQ(number(emptied.get(), "fruitingAmount"), 0);
  EXPECT_EQ(number(emptied.get(), "isCanFruiting"), 0) << "1e-15 of fruit is none";
  EXPECT_EQ(text(emptied.get(), "orderNo"), "VK00000000000000aa");
  Json half = parcel(token, 1, 2);
  EXPECT_EQ(number(half.get(), "fruitingAmount"), 2.5);
  // The migrated crop must work in a real exchange: its 2.5 fruit are taken in full and the points
  // go from 80 to 82.5.
  ASSERT_EQ(post("village/acre/fruitingOperate", "{\"amount\":2.5,\"orderNo\":\"VK00000000000000bb\"}", token).code, 0);
  EXPECT_EQ(number(profile(token).get(), "villagePoint"), 82.5);

  Reply list = get("village/acre/getFruitingRecoveryList", token);
  // One entry is the exchange made just above, the other the migrated row, which is listed after
  // it at index 1.
  ASSERT_EQ(cJSON_GetArraySize(list.data.get()), 2);
  EXPECT_EQ(number(cJSON_GetArrayItem(list.data.get(), 1), "amount"), 0.1);

  // Points are 8250 hundredths by now. Converting the file a second time would scale them again,
  // to 825000, and the profile would no longer show 82.5.
  stopServer();
  startServer();  // a migrated file opens as it is
  EXPECT_EQ(number(profile(token).get(), "villagePoint"), 82.5);
}

TEST_F(MigrationTest, AFileOfANewerLayoutIsRefusedUntouched) {
  // The server from SetUp has to let go of the file before the version is changed underneath it.
  stopServer();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath_.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ServerOptions options;
  options.dbPath = dbPath_;
  // Built directly instead of through startServer, because here bind is expected to fail and its
  // error text is what the test needs.
  Server newer(options);
  std::string error;
  EXPECT_FALSE(newer.bind(&error));
  EXPECT_NE(error.find("newer vk-devserver"), std::string::npos) << error;
  // Still 9, so the refused bind did not stamp its own version on the file.
  EXPECT_EQ(column("PRAGMA user_version"), "9");
}

}  // namespace
}  // namespace vkdev::test
