// The farm of one player: lands, parcels and crops, and every operation the client asks for
// (land list, reclamation, cultivation, harvest, manure, point exchange, recovery list).
// Each state change is one database transaction; growth follows from the planting time.
#pragma once

#include "devserver/Database.h"
#include "devserver/Outcome.h"
#include "devserver/Rules.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vkdev {

class Farm {
 public:
  // Borrowed database; growMs is the time from planting to ripe (halfway the crop shows 5);
  // the land lists of up to listCacheUsers users are kept built (0: none).
  Farm(Database& db, int64_t growMs, size_t listCacheUsers = LandListCache::kDefaultUsers)
      : db_(db), growMs_(growMs), lists_(listCacheUsers) {}

  // Array of the four land objects, each with its "landList" of parcels.
  Outcome landList(int64_t userId, int64_t nowMs);
  // typeName as on the wire ("FOODSTUFF_LAND" ...); data is the opened land.
  Outcome reclaim(int64_t userId, const std::string& typeName, int64_t nowMs);
  // data is the planted parcel.
  Outcome cultivate(int64_t userId, int grade, int sort, int64_t nowMs);
  // data is the parcel, ready again.
  Outcome harvest(int64_t userId, const std::string& orderNo, int64_t nowMs);
  // Amounts in hundredths (Rules.h). data is the profile after the spreading.
  Outcome spreadManure(int64_t userId, Cents amount, int64_t nowMs);
  // data is the parcel with its remaining fruit; an emptied parcel shows isCanFruiting 0.
  Outcome fruitingOperate(int64_t userId, Cents amount, const std::string& orderNo, int64_t nowMs);
  Outcome recoveryList(int64_t userId);
  Outcome recover(int64_t userId, int64_t id);

  // Drops the user's kept land list after a change made beside these operations (the admin
  // console's); the next list is read from the database.
  void forgetList(int64_t userId) { lists_.invalidate(userId); }
  int64_t growMs() const { return growMs_; }

  // Parcel "status": 0 on a closed land, 3 ready, 4 growing, 5 past halfway, 6 ripe.
  static int parcelStatus(bool landOpen, bool planted, int64_t plantedMs, int64_t nowMs, int64_t growMs);

 private:
  // Each user's land list text, kept until that user changes their farm or a parcel's status
  // would change with time (a crop passing halfway or ripening). A version per user keeps a
  // list read before a change from being stored after it. Budget: maxUsers lists (a list is
  // about 3 KB; when full, everything goes; 0 keeps none) and one counter per user who changed
  // their farm.
  class LandListCache {
   public:
    static constexpr size_t kDefaultUsers = 4096;
    explicit LandListCache(size_t maxUsers) : maxUsers_(maxUsers) {}
    // The text when it is valid at nowMs; else empty, with *version to pass to store().
    std::optional<std::string> find(int64_t userId, int64_t nowMs, uint64_t* version);
    void store(int64_t userId, std::string text, int64_t fromMs, int64_t untilMs, uint64_t version);
    void invalidate(int64_t userId);

   private:
    const size_t maxUsers_;
    struct Entry {
      std::string text;
      int64_t fromMs = 0, untilMs = 0;  // valid for nowMs in [fromMs, untilMs)
      uint64_t version = 0;
    };
    std::mutex mutex_;
    std::unordered_map<int64_t, Entry> entries_;
    std::unordered_map<int64_t, uint64_t> versions_;
  };

  // JSON text of one land with its parcels, or of one parcel; empty when there is none.
  std::string landText(Transaction& tx, int64_t userId, int grade, int64_t nowMs);
  std::string parcelText(Transaction& tx, int64_t userId, int grade, int sort, int64_t nowMs);

  Database& db_;
  int64_t growMs_;
  LandListCache lists_;
};

}  // namespace vkdev
