/*
 * Serves a player's land list and carries out the changes to the farm behind it. Each change opens
 * a write transaction, checks its conditions, updates the rows and builds the reply from that same
 * transaction before committing; a return before commit() rolls everything back. Crop status is
 * not stored but worked out from the planting time on each read. Land lists are cached as finished
 * text, so an operation that alters lands or parcels invalidates the user's entry after its
 * commit.
 */
#include "devserver/Farm.h"

#include "devserver/Accounts.h"
#include "devserver/Crypto.h"
#include "devserver/JsonWriter.h"
#include "devserver/Rules.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace vkdev {

namespace {

// Parcels with their land, in the column order of ParcelColumn. The land list starts from the
// lands (LEFT JOIN) so a land shows even if its parcels were missing.
constexpr const char* kParcelColumns =
    "SELECT l.grade, l.open, p.sort, p.order_no, p.planted_ms, p.fruiting FROM parcels p "
    "JOIN lands l ON l.user_id = p.user_id AND l.grade = p.grade ";
constexpr const char* kLandColumns =
    "SELECT l.grade, l.open, p.sort, p.order_no, p.planted_ms, p.fruiting FROM lands l "
    "LEFT JOIN parcels p ON p.user_id = l.user_id AND p.grade = l.grade ";
enum ParcelColumn { kGradeColumn, kOpenColumn, kSortColumn, kOrderNoColumn, kPlantedColumn, kFruitingColumn };

// "2024-05-01 12:00:00" in UTC; the client shows it as given.
std::string formatTime(int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// As the end of a cached list's validity this means that time alone changes nothing in it, so it
// stays until invalidated or crowded out.
constexpr int64_t kForever = INT64_MAX;

// The first moment after nowMs at which a crop planted at plantedMs shows another status.
int64_t nextStatusChange(int64_t plantedMs, int64_t nowMs, int64_t growMs) {
  int64_t next = kForever;
  // Half the grow time is rounded up to agree with the elapsed * 2 >= growMs test in
  // parcelStatus(). Planted at 1000 with a grow time of 5, the status changes at 1003 and 1005;
  // asked at 1003 the answer is 1005, and from 1005 on it is kForever.
  for (int64_t at : {plantedMs, plantedMs + (growMs + 1) / 2, plantedMs + growMs}) {
    if (at > nowMs) next = std::min(next, at);
  }
  return next;
}

// *nextChangeMs, when given, is lowered to the moment this parcel's status next changes.
void writeParcel(JsonWriter& out, const Statement& row, int64_t nowMs, int64_t growMs,
                 int64_t* nextChangeMs = nullptr) {
  int grade = static_cast<int>(row.integer(kGradeColumn));
  const LandRule& rule = landRule(grade);
  // The order number is the mark of a planted parcel: cultivate() sets it and harvest() puts it
  // back to NULL. The planting time means nothing without it.
  bool planted = !row.isNull(kOrderNoColumn);
  bool open = row.integer(kOpenColumn) != 0;
  Cents fruit = planted ? row.integer(kFruitingColumn) : 0;
  out.beginObject();
  out.key("fruitingAmount").cents(fruit);
  out.key("grade").number(grade);
  out.key("isCanFruiting").number(fruit > 0 ? 1 : 0);
  out.key("name").text(rule.cropName);
  out.key("orderNo").text(planted ? row.textView(kOrderNoColumn) : std::string_view());
  out.key("sort").number(static_cast<double>(row.integer(kSortColumn)));
  out.key("status").number(Farm::parcelStatus(open, planted, row.integer(kPlantedColumn), nowMs, growMs));
  // Parcels on closed land and empty ones change only through an operation, so they put no limit
  // on how long the list stays valid.
  if (nextChangeMs && open && planted) {
    *nextChangeMs = std::min(*nextChangeMs, nextStatusChange(row.integer(kPlantedColumn), nowMs, growMs));
  }
  out.key("villagePoints").cents(rule.produceVillagePoints);
  out.endObject();
}

// The land objects of rows from kLandColumns ordered by grade and sort, one after another.
void writeLands(JsonWriter& out, Statement& rows, int64_t nowMs, int64_t growMs, int64_t* nextChangeMs = nullptr) {
  // Zero stands for no land begun yet; real grades start at 1.
  int current = 0;
  while (rows.step()) {
    int grade = static_cast<int>(rows.integer(kGradeColumn));
    if (grade < 1 || grade > kLandGrades) continue;
    // A new grade closes the land before it and begins the next, so grades 1, 1, 2 give two
    // objects, the first with two parcels. Rows not sorted by grade would write the same land more
    // than once.
    if (grade != current) {
      if (current != 0) out.endArray().endObject();
      current = grade;
      const LandRule& rule = landRule(grade);
      out.beginObject();
      out.key("toolStr").text(kToolName);
      out.key("toolNumber").number(1);
      out.key("status").number(rows.integer(kOpenColumn) != 0 ? 1 : 0);
      out.key("grade").number(grade);
      out.key("name").text(rule.landName);
      out.key("needVillagePoints").cents(rule.needVillagePoints);
      out.key("needVillagePointsNutrient").cents(rule.needVillagePointsNutrient);
      out.key("produceVillagePoints").cents(rule.produceVillagePoints);
      out.key("landList").beginArray();
    }
    // The LEFT JOIN gives a land without parcels one row with NULL parcel columns; it keeps an
    // empty landList.
    if (!rows.isNull(kSortColumn)) writeParcel(out, rows, nowMs, growMs, nextChangeMs);
  }
  // The last land has no following row to close it. With no rows nothing was begun, and the output
  // stays empty.
  if (current != 0) out.endArray().endObject();
}

}  // namespace

// With a grow time of 10, an elapsed time of 4 gives 4, 5 gives 5 and 10 gives 6. A planting time
// later than nowMs makes elapsed negative and counts as growing. harvest() accepts only 6, and
// nextStatusChange() must keep the same thresholds or cached lists would outlive their statuses.
int Farm::parcelStatus(bool landOpen, bool planted, int64_t plantedMs, int64_t nowMs, int64_t growMs) {
  if (!landOpen) return 0;
  if (!planted) return 3;
  int64_t elapsed = nowMs - plantedMs;
  if (elapsed >= growMs) return 6;
  if (elapsed >= 0 && elapsed * 2 >= growMs) return 5;
  return 4;
}

std::string Farm::landText(Transaction& tx, int64_t userId, int grade, int64_t nowMs) {
  Statement rows(tx, std::string(kLandColumns) + "WHERE l.user_id = ? AND l.grade = ? ORDER BY p.sort");
  rows.bind(1, userId).bind(2, static_cast<int64_t>(grade));
  JsonWriter out;
  writeLands(out, rows, nowMs, growMs_);
  return out.take();
}

std::string Farm::parcelText(Transaction& tx, int64_t userId, int grade, int sort, int64_t nowMs) {
  Statement row(tx, std::string(kParcelColumns) + "WHERE p.user_id = ? AND p.grade = ? AND p.sort = ?");
  if (!row.bind(1, userId).bind(2, static_cast<int64_t>(grade)).bind(3, static_cast<int64_t>(sort)).step()) {
    return std::string();
  }
  JsonWriter out;
  writeParcel(out, row, nowMs, growMs_);
  return out.take();
}

std::optional<std::string> Farm::LandListCache::find(int64_t userId, int64_t nowMs, uint64_t* version) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto entry = entries_.find(userId);
  // The lower bound matters when the clock has been set back: a list built at a later time may
  // show crops too far along, so it counts as a miss.
  if (entry != entries_.end() && entry->second.fromMs <= nowMs && nowMs < entry->second.untilMs) {
    return entry->second.text;
  }
  // A user without a counter is at version 0, and looking adds no counter. On a hit *version is
  // left as it was.
  auto known = versions_.find(userId);
  *version = known == versions_.end() ? 0 : known->second;
  return std::nullopt;
}

void Farm::LandListCache::store(int64_t userId, std::string text, int64_t fromMs, int64_t untilMs, uint64_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto known = versions_.find(userId);
  // If the list was read at version 4 and a harvest has raised it to 5 since, the text may predate
  // the harvest and is not kept. The caller can still send it as its own reply.
  if ((known == versions_.end() ? 0 : known->second) != version) return;
  if (maxUsers_ == 0) return;
  // Replacing a user's own entry needs no room, so only a newcomer to a full cache empties it. The
  // versions stay, since lists still being read are checked against them.
  if (entries_.size() >= maxUsers_ && entries_.find(userId) == entries_.end()) entries_.clear();
  entries_[userId] = Entry{std::move(text), fromMs, untilMs, version};
}

void Farm::LandListCache::invalidate(int64_t userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The counter rises even when no list is kept, because another thread may be between find() and
  // store(). It must not be removed or reset either: going back to an old value would let an
  // outdated list in.
  ++versions_[userId];
  entries_.erase(userId);
}

Outcome Farm::landList(int64_t userId, int64_t nowMs) {
  uint64_t version = 0;
  // The version has to be taken before the database is read; taken afterwards, it could match a
  // change that the read had missed.
  if (std::optional<std::string> cached = lists_.find(userId, nowMs, &version)) {
    return Outcome::successText(std::move(*cached));
  }
  Transaction tx(db_, Access::kSingleRead);
  Statement rows(tx, std::string(kLandColumns) + "WHERE l.user_id = ? ORDER BY l.grade, p.sort");
  rows.bind(1, userId);
  JsonWriter out;
  // writeLands() lowers this to the earliest status change among the parcels, which becomes the
  // end of the entry's validity.
  int64_t nextChange = kForever;
  out.beginArray();
  writeLands(out, rows, nowMs, growMs_, &nextChange);
  out.endArray();
  std::string text = out.take();
  lists_.store(userId, text, nowMs, nextChange, version);
  return Outcome::successText(std::move(text));
}

Outcome Farm::reclaim(int64_t userId, const std::string& typeName, int64_t nowMs) {
  int grade = gradeForTypeName(typeName.c_str());
  if (grade == 0) return Outcome::failure(kBadRequest, "土地类型不正确");
  // The default access is kWrite, so no other writer can come between the check of the open flag
  // and the update.
  Transaction tx(db_);
  Statement land(tx, "SELECT open FROM lands WHERE user_id = ? AND grade = ?");
  if (!land.bind(1, userId).bind(2, static_cast<int64_t>(grade)).step()) {
    return Outcome::failure(kBadRequest, "土地不存在");
  }
  if (land.integer(0) != 0) return Outcome::failure(kLandAlreadyOpen, "这块土地已经开垦过了");
  Statement open(tx, "UPDATE lands SET open = 1 WHERE user_id = ? AND grade = ?");
  open.bind(1, userId).bind(2, static_cast<int64_t>(grade)).step();
  std::string data = landText(tx, userId, grade, nowMs);
  tx.commit();
  // Only after the commit: invalidated earlier, another thread could pick up the new version,
  // still read the old rows and store them as current.
  lists_.invalidate(userId);
  return Outcome::successText(std::move(data));
}

Outcome Farm::cultivate(int64_t userId, int grade, int sort, int64_t nowMs) {
  const LandRule& rule = landRule(grade);
  Transaction tx(db_);
  Statement parcel(tx, std::string(kParcelColumns) + "WHERE p.user_id = ? AND p.grade = ? AND p.sort = ?");
  if (!parcel.bind(1, userId).bind(2, static_cast<int64_t>(grade)).bind(3, static_cast<int64_t>(sort)).step()) {
    return Outcome::failure(kBadRequest, "地块不存在");
  }
  if (parcel.integer(kOpenColumn) == 0) return Outcome::failure(kLandClosed, "土地还未开垦");
  if (!parcel.isNull(kOrderNoColumn)) return Outcome::failure(kParcelBusy, "这块地已经种上了");
  Cents cost = rule.needVillagePoints + rule.needVillagePointsNutrient;
  // The balance test sits in the UPDATE itself, so points cannot go below zero. No changed row
  // means too few points or no such user, and nothing has been planted yet.
  Statement pay(tx, "UPDATE users SET points = points - ? WHERE id = ? AND points >= ?");
  pay.bind(1, cost).bind(2, userId).bind(3, cost).step();
  if (tx.changes() != 1) return Outcome::failure(kNotEnoughPoints, "积分不足,无法种植");
  Statement plant(tx,
                  "UPDATE parcels SET order_no = ?, planted_ms = ?, fruiting = ? "
                  "WHERE user_id = ? AND grade = ? AND sort = ?");
  // Payment and planting share the transaction, so a failure here also takes back the points just
  // paid.
  plant.bind(1, newOrderNo()).bind(2, nowMs).bind(3, rule.fruitingAmount).bind(4, userId);
  plant.bind(5, static_cast<int64_t>(grade)).bind(6, static_cast<int64_t>(sort)).step();
  std::string data = parcelText(tx, userId, grade, sort, nowMs);
  tx.commit();
  lists_.invalidate(userId);
  return Outcome::successText(std::move(data));
}

Outcome Farm::harvest(int64_t userId, const std::string& orderNo, int64_t nowMs) {
  Transaction tx(db_);
  Statement parcel(tx, std::string(kParcelColumns) + "WHERE p.user_id = ? AND p.order_no = ?");
  if (orderNo.empty() || !parcel.bind(1, userId).bind(2, orderNo).step()) {
    return Outcome::failure(kNoSuchCrop, "作物不存在或已收获");
  }
  // Once the order number is cleared it no longer finds the parcel, so its grade and sort are
  // noted now for the reply.
  int sort = static_cast<int>(parcel.integer(kSortColumn));
  int grade = static_cast<int>(parcel.integer(kGradeColumn));
  // Both flags can be true here: the row was found by its order number, so it is planted, and
  // cultivate() plants only on open land.
  if (parcelStatus(true, true, parcel.integer(kPlantedColumn), nowMs, growMs_) != 6) {
    return Outcome::failure(kCropNotRipe, "作物还未成熟,请耐心等待");
  }
  // Fruit that was not exchanged through fruitingOperate() goes to zero here; the harvest itself
  // pays the land's fixed produceVillagePoints.
  Statement clear(tx,
                  "UPDATE parcels SET order_no = NULL, planted_ms = NULL, fruiting = 0 "
                  "WHERE user_id = ? AND order_no = ?");
  clear.bind(1, userId).bind(2, orderNo).step();
  Statement earn(tx, "UPDATE users SET points = points + ? WHERE id = ?");
  earn.bind(1, landRule(grade).produceVillagePoints).bind(2, userId).step();
  std::string data = parcelText(tx, userId, grade, sort, nowMs);
  tx.commit();
  lists_.invalidate(userId);
  return Outcome::successText(std::move(data));
}

Outcome Farm::spreadManure(int64_t userId, Cents amount, int64_t nowMs) {
  // A negative amount would pass the balance test below and add fertilizer instead of spending it.
  if (amount <= 0) return Outcome::failure(kBadRequest, "施肥数量不正确");
  Transaction tx(db_);
  Statement pay(tx, "UPDATE users SET fertilizer = fertilizer - ? WHERE id = ? AND fertilizer >= ?");
  pay.bind(1, amount).bind(2, userId).bind(3, amount).step();
  if (tx.changes() != 1) return Outcome::failure(kNotEnoughFertilizer, "肥料不足");
  // Moving the planting time back ripens crops sooner; a crop never moves past ripe, so the
  // halfway and ripe thresholds stay meaningful after a later change of the grow time.
  // Below kManureForWholeGrowTime the product stays far inside 64 bits (grow time < 1e12 ms).
  int64_t advanceMs = amount >= kManureForWholeGrowTime ? growMs_ : amount * growMs_ / kManureForWholeGrowTime;
  // Every growing crop of the user gets the full advance. With a grow time of 1000, nowMs 5000 and
  // an advance of 300, a crop planted at 4800 moves to 4500, halfway; one planted at 4100 stops at
  // 4000, just ripe. The WHERE leaves ripe crops out, as MAX would otherwise move one planted at
  // 3000 forward to 4000.
  Statement speed(tx,
                  "UPDATE parcels SET planted_ms = MAX(planted_ms - ?, ? - ?) "
                  "WHERE user_id = ? AND order_no IS NOT NULL AND planted_ms > ? - ?");
  speed.bind(1, advanceMs).bind(2, nowMs).bind(3, growMs_).bind(4, userId).bind(5, nowMs).bind(6, growMs_).step();
  Json data = Accounts::profileIn(tx, userId);
  tx.commit();
  lists_.invalidate(userId);
  return Outcome::success(std::move(data));
}

Outcome Farm::fruitingOperate(int64_t userId, Cents amount, const std::string& orderNo, int64_t nowMs) {
  if (amount <= 0) return Outcome::failure(kBadRequest, "兑换数量不正确");
  Transaction tx(db_);
  Statement parcel(tx, "SELECT grade, sort, fruiting FROM parcels WHERE user_id = ? AND order_no = ?");
  if (orderNo.empty() || !parcel.bind(1, userId).bind(2, orderNo).step()) {
    return Outcome::failure(kNoSuchCrop, "作物不存在或已收获");
  }
  int grade = static_cast<int>(parcel.integer(0));
  int sort = static_cast<int>(parcel.integer(1));
  // The write transaction is held from the SELECT to the commit, so the fruit read here cannot
  // shrink before the UPDATE, which needs no condition of its own.
  if (amount > parcel.integer(2)) return Outcome::failure(kNotEnoughFruit, "可兑换的果实不足");
  // The order number stays even when the fruit reaches zero: the parcel remains planted until
  // harvest() clears it.
  Statement take(tx, "UPDATE parcels SET fruiting = fruiting - ? WHERE user_id = ? AND order_no = ?");
  take.bind(1, amount).bind(2, userId).bind(3, orderNo).step();
  Statement earn(tx, "UPDATE users SET points = points + ? WHERE id = ?");
  earn.bind(1, amount).bind(2, userId).step();
  // This row is what recoveryList() shows later. It holds the crop's name itself, so it does not
  // depend on the parcel, which may be replanted by then.
  Statement note(tx, "INSERT INTO exchanges(user_id, crop_name, amount, created_ms) VALUES(?, ?, ?, ?)");
  note.bind(1, userId).bind(2, std::string(landRule(grade).cropName)).bind(3, amount).bind(4, nowMs).step();
  std::string data = parcelText(tx, userId, grade, sort, nowMs);
  tx.commit();
  lists_.invalidate(userId);
  return Outcome::successText(std::move(data));
}

namespace {

// Column numbers follow kExchangeColumns, so the two must change together. The amount is stored in
// hundredths and sent in whole units: 250 goes out as 2.5.
Json recoveryFromRow(const Statement& row) {
  Json entry(cJSON_CreateObject());
  addText(entry.get(), "createTime", formatTime(row.integer(3)).c_str());
  std::string name = row.text(1) + "果实兑换";
  addText(entry.get(), "name", name.c_str());
  addNumber(entry.get(), "isCanRecovery", row.integer(4) == 0 ? 1 : 0);
  addNumber(entry.get(), "id", static_cast<double>(row.integer(0)));
  addNumber(entry.get(), "amount", static_cast<double>(row.integer(2)) / kCentsPerUnit);
  return entry;
}

constexpr const char* kExchangeColumns = "SELECT id, crop_name, amount, created_ms, recovered FROM exchanges ";

}  // namespace

Outcome Farm::recoveryList(int64_t userId) {
  Transaction tx(db_, Access::kRead);
  Statement rows(tx, std::string(kExchangeColumns) + "WHERE user_id = ? ORDER BY id DESC LIMIT 50");
  rows.bind(1, userId);
  // The array takes ownership of each released entry and frees it along with itself.
  Json list(cJSON_CreateArray());
  while (rows.step()) cJSON_AddItemToArray(list.get(), recoveryFromRow(rows).release());
  return Outcome::success(std::move(list));
}

Outcome Farm::recover(int64_t userId, int64_t id) {
  Transaction tx(db_);
  // Matching the user as well as the id makes another player's record look like a missing one.
  Statement find(tx, std::string(kExchangeColumns) + "WHERE user_id = ? AND id = ?");
  if (!find.bind(1, userId).bind(2, id).step()) return Outcome::failure(kNoSuchRecovery, "记录不存在");
  if (find.integer(4) != 0) return Outcome::failure(kAlreadyRecovered, "该记录已经回收过了");
  Statement mark(tx, "UPDATE exchanges SET recovered = 1 WHERE user_id = ? AND id = ?");
  mark.bind(1, userId).bind(2, id).step();
  // SQLite refuses new bindings on a statement that has been stepped and not reset. Running it
  // again picks up the mark just set, so the reply shows isCanRecovery 0. The land list does not
  // read exchanges, so its cache is left alone.
  find.reset();
  find.bind(1, userId).bind(2, id).step();
  Json data = recoveryFromRow(find);
  tx.commit();
  return Outcome::success(std::move(data));
}

}  // namespace vkdev
