/*
 * Reads and edits accounts, lands and parcels directly in the SQLite tables for the admin console.
 * Growth is not stored as a state: a parcel holds the time it was planted, and ripen(), advance()
 * and setParcelStatus() work by shifting that time against farm_.growMs(). Methods that touch
 * lands or parcels commit first and then call forgetLists(), because a list dropped before the
 * commit could be rebuilt from the old rows. A user id of 0 stands for every user in ripen(),
 * advance() and forgetLists().
 */
#include "devserver/AdminStore.h"

#include "devserver/Crypto.h"
#include "devserver/Rules.h"

#include <vector>

namespace vkdev {

Json AdminStore::accounts(int64_t nowMs) {
  Transaction tx(db_, Access::kRead);
  Statement rows(tx,
                 "SELECT u.id, u.phone, u.nickname, u.level, u.points, u.fertilizer, u.yuanbao, "
                 "(SELECT COUNT(*) FROM tokens t WHERE t.user_id = u.id AND t.expires_ms > ?) "
                 "FROM users u ORDER BY u.id");
  // Parameters count from 1, result columns from 0. A token that expires exactly at nowMs no
  // longer counts as live.
  rows.bind(1, nowMs);
  Json list(cJSON_CreateArray());
  while (rows.step()) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddNumberToObject(item, "id", static_cast<double>(rows.integer(0)));
    cJSON_AddStringToObject(item, "phone", rows.text(1).c_str());
    cJSON_AddStringToObject(item, "nickName", rows.text(2).c_str());
    cJSON_AddNumberToObject(item, "villageLevel", static_cast<double>(rows.integer(3)));
    // Stored hundredths become units: 250 is shown as 2.5. The level above is a plain number and
    // is not divided.
    cJSON_AddNumberToObject(item, "villagePoint", static_cast<double>(rows.integer(4)) / kCentsPerUnit);
    cJSON_AddNumberToObject(item, "villageFertilizer", static_cast<double>(rows.integer(5)) / kCentsPerUnit);
    cJSON_AddNumberToObject(item, "yuanBao", static_cast<double>(rows.integer(6)) / kCentsPerUnit);
    cJSON_AddNumberToObject(item, "liveTokens", static_cast<double>(rows.integer(7)));
    cJSON_AddItemToArray(list.get(), item);
  }
  return list;
}

std::optional<int64_t> AdminStore::userByPhone(const std::string& phone) {
  Transaction tx(db_, Access::kSingleRead);
  Statement find(tx, "SELECT id FROM users WHERE phone = ?");
  if (!find.bind(1, phone).step()) return std::nullopt;
  return find.integer(0);
}

bool AdminStore::userExists(int64_t userId) {
  Transaction tx(db_, Access::kSingleRead);
  Statement find(tx, "SELECT 1 FROM users WHERE id = ?");
  return find.bind(1, userId).step();
}

void AdminStore::forgetLists(int64_t userId) {
  // For a single user no query is needed; 0 goes on to collect every id.
  if (userId != 0) return farm_.forgetList(userId);
  // The ids are gathered first and the read transaction ends with its block, so it is no longer
  // open while farm_ is called.
  std::vector<int64_t> users;
  {
    Transaction tx(db_, Access::kRead);
    Statement all(tx, "SELECT id FROM users");
    while (all.step()) users.push_back(all.integer(0));
  }
  for (int64_t user : users) farm_.forgetList(user);
}

void AdminStore::resetFarm(int64_t userId) {
  // All four tables change in one transaction, so a farm is never seen half reset. Land and parcel
  // rows are emptied rather than deleted, since setParcelStatus() and setLandOpen() work on
  // existing rows.
  Transaction tx(db_);
  Statement user(tx, "UPDATE users SET level = 1, points = ?, fertilizer = ?, yuanbao = ? WHERE id = ?");
  user.bind(1, kStartPoints).bind(2, kStartFertilizer).bind(3, kStartYuanBao).bind(4, userId).step();
  Statement lands(tx, "UPDATE lands SET open = 0 WHERE user_id = ?");
  lands.bind(1, userId).step();
  Statement parcels(tx, "UPDATE parcels SET order_no = NULL, planted_ms = NULL, fruiting = 0 WHERE user_id = ?");
  parcels.bind(1, userId).step();
  Statement exchanges(tx, "DELETE FROM exchanges WHERE user_id = ?");
  exchanges.bind(1, userId).step();
  tx.commit();
  forgetLists(userId);
}

void AdminStore::setBalances(int64_t userId, const Balances& b) {
  Transaction tx(db_);
  auto set = [&](const char* sql, int64_t value) {
    Statement update(tx, sql);
    update.bind(1, value).bind(2, userId).step();
  };
  // An absent value leaves its column alone. Each given one runs its own UPDATE, and the commit
  // below makes them appear together.
  if (b.points) set("UPDATE users SET points = ? WHERE id = ?", *b.points);
  if (b.fertilizer) set("UPDATE users SET fertilizer = ? WHERE id = ?", *b.fertilizer);
  if (b.yuanBao) set("UPDATE users SET yuanbao = ? WHERE id = ?", *b.yuanBao);
  if (b.level) set("UPDATE users SET level = ? WHERE id = ?", *b.level);
  tx.commit();
}

namespace {

// "AND user_id = ?N ..." for the parts of a parcel selection that are given (0: any).
std::string parcelFilter(int64_t userId, int grade, int sort, int firstIndex) {
  // Numbering advances just for the parts that are given. With userId 7, grade 0, sort 3 and
  // firstIndex 2 this yields " AND user_id = ?2 AND sort = ?3".
  std::string sql;
  int index = firstIndex;
  if (userId != 0) sql += " AND user_id = ?" + std::to_string(index++);
  if (grade != 0) sql += " AND grade = ?" + std::to_string(index++);
  if (sort != 0) sql += " AND sort = ?" + std::to_string(index++);
  return sql;
}

void bindFilter(Statement& statement, int64_t userId, int grade, int sort, int firstIndex) {
  // The tests must keep the same order and conditions as parcelFilter(), or values land on the
  // wrong parameters.
  int index = firstIndex;
  if (userId != 0) statement.bind(index++, userId);
  if (grade != 0) statement.bind(index++, static_cast<int64_t>(grade));
  if (sort != 0) statement.bind(index++, static_cast<int64_t>(sort));
}

}  // namespace

int AdminStore::ripen(int64_t userId, int grade, int sort, int64_t nowMs) {
  Transaction tx(db_);
  // ?1 is the latest planting time that is ripe by now. With growMs 300000 and nowMs 1000000 it is
  // 700000: a crop planted at 900000 moves there, one planted at 600000 is already ripe, stays as
  // it is and is not counted.
  Statement update(tx, "UPDATE parcels SET planted_ms = ?1 WHERE order_no IS NOT NULL AND planted_ms > ?1" +
                           parcelFilter(userId, grade, sort, 2));
  update.bind(1, nowMs - farm_.growMs());
  bindFilter(update, userId, grade, sort, 2);
  update.step();
  int changed = tx.changes();
  tx.commit();
  forgetLists(userId);
  return changed;
}

Outcome AdminStore::setParcelStatus(int64_t userId, int grade, int sort, int status, int64_t nowMs) {
  Transaction tx(db_);
  Statement parcel(tx,
                   "SELECT l.open, p.order_no FROM parcels p JOIN lands l ON l.user_id = p.user_id AND "
                   "l.grade = p.grade WHERE p.user_id = ? AND p.grade = ? AND p.sort = ?");
  if (!parcel.bind(1, userId).bind(2, static_cast<int64_t>(grade)).bind(3, static_cast<int64_t>(sort)).step()) {
    return Outcome::failure(kNotFound, "no such parcel");
  }
  // Refused so that a closed land never gets a crop, the same rule setLandOpen() keeps when
  // closing.
  if (parcel.integer(0) == 0) return Outcome::failure(kLandClosed, "the land is closed: open it first");
  bool planted = !parcel.isNull(1);
  // Binds the three key columns from position first on: 1 when nothing precedes them, 2 after the
  // time, 4 after the order number, time and fruit.
  auto where = [&](Statement& s, int first) {
    s.bind(first, userId).bind(first + 1, static_cast<int64_t>(grade)).bind(first + 2, static_cast<int64_t>(sort));
  };
  if (status == 3) {
    Statement clear(tx,
                    "UPDATE parcels SET order_no = NULL, planted_ms = NULL, fruiting = 0 "
                    "WHERE user_id = ? AND grade = ? AND sort = ?");
    where(clear, 1);
    clear.step();
  } else {
    int64_t growMs = farm_.growMs();
    // Status 5 rounds the half up, so an odd growMs is still past its middle: 5 ms gives 3. With
    // 300000 the crop is dated 150000 ms back. Any status other than 3, 4 and 5 takes the last
    // case, ripe.
    int64_t plantedMs = status == 4 ? nowMs : status == 5 ? nowMs - (growMs + 1) / 2 : nowMs - growMs;
    // A standing crop keeps its order number and remaining fruit; just its planting time moves.
    if (planted) {
      Statement move(tx, "UPDATE parcels SET planted_ms = ? WHERE user_id = ? AND grade = ? AND sort = ?");
      move.bind(1, plantedMs);
      where(move, 2);
      move.step();
    } else {
      Statement plant(tx,
                      "UPDATE parcels SET order_no = ?, planted_ms = ?, fruiting = ? "
                      "WHERE user_id = ? AND grade = ? AND sort = ?");
      plant.bind(1, newOrderNo()).bind(2, plantedMs).bind(3, landRule(grade).fruitingAmount);
      where(plant, 4);
      plant.step();
    }
  }
  tx.commit();
  forgetLists(userId);
  return Outcome::success(nullptr);
}

void AdminStore::setLandOpen(int64_t userId, int grade, bool open) {
  Transaction tx(db_);
  Statement land(tx, "UPDATE lands SET open = ? WHERE user_id = ? AND grade = ?");
  land.bind(1, static_cast<int64_t>(open ? 1 : 0)).bind(2, userId).bind(3, static_cast<int64_t>(grade)).step();
  // Clearing happens in the same transaction as closing, so no crop remains on a closed land.
  // Opening leaves the parcels untouched.
  if (!open) {
    Statement clear(tx,
                    "UPDATE parcels SET order_no = NULL, planted_ms = NULL, fruiting = 0 "
                    "WHERE user_id = ? AND grade = ?");
    clear.bind(1, userId).bind(2, static_cast<int64_t>(grade)).step();
  }
  tx.commit();
  forgetLists(userId);
}

int AdminStore::advance(int64_t userId, int64_t seconds) {
  Transaction tx(db_);
  // Dating the planting back has the same effect as time passing: 60 seconds takes 60000 off
  // planted_ms. Crops that are already ripe are shifted and counted too; empty parcels have no
  // planting time and are left out.
  Statement update(tx, "UPDATE parcels SET planted_ms = planted_ms - ?1 WHERE order_no IS NOT NULL" +
                           parcelFilter(userId, 0, 0, 2));
  update.bind(1, seconds * 1000);
  bindFilter(update, userId, 0, 0, 2);
  update.step();
  int changed = tx.changes();
  tx.commit();
  forgetLists(userId);
  return changed;
}

}  // namespace vkdev
