// What the admin console changes in the backend's storage beside the game's own operations:
// accounts (list, balances, a farm reset to new), lands and parcels (ripe now, a set status) and
// the growth clock. Each change is one transaction; the land lists the server keeps in memory
// for the users it touched are dropped after it. Amounts here are units (100, 2.5), kept as
// hundredths like everything else.
#pragma once

#include "devserver/Database.h"
#include "devserver/Farm.h"
#include "devserver/Outcome.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vkdev {

struct Balances {
  std::optional<Cents> points, fertilizer, yuanBao;
  std::optional<int64_t> level;
};

class AdminStore {
 public:
  // Borrowed; both outlive the store.
  AdminStore(Database& db, Farm& farm) : db_(db), farm_(farm) {}

  // Array of {id, phone, nickName, villageLevel, villagePoint, villageFertilizer, yuanBao,
  // liveTokens}, by id.
  Json accounts(int64_t nowMs);
  std::optional<int64_t> userByPhone(const std::string& phone);
  bool userExists(int64_t userId);
  // New-account balances and level, every land closed and empty, the exchange list emptied.
  // Password, nickname and tokens stay.
  void resetFarm(int64_t userId);
  void setBalances(int64_t userId, const Balances& balances);
  // Every planted parcel matched (userId 0: every user; grade or sort 0: all) becomes ripe now;
  // returns how many changed.
  int ripen(int64_t userId, int grade, int sort, int64_t nowMs);
  // 3 ready (the crop goes), 4 growing (just planted), 5 past halfway, 6 ripe; a parcel that had
  // no crop gets a fresh one with its full fruit. Failure outcomes name the problem.
  Outcome setParcelStatus(int64_t userId, int grade, int sort, int status, int64_t nowMs);
  // Opens or closes a land; closing takes its crops.
  void setLandOpen(int64_t userId, int grade, bool open);
  // Moves every growing crop (userId 0: everyone's) `seconds` further on; returns how many.
  int advance(int64_t userId, int64_t seconds);

 private:
  void forgetLists(int64_t userId);

  Database& db_;
  Farm& farm_;
};

}  // namespace vkdev
