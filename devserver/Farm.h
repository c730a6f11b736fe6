// The farm of one player: lands, parcels and crops, and every operation the client asks for
// (land list, reclamation, cultivation, harvest, manure, point exchange, recovery list).
// Each state change is one database transaction; growth follows from the planting time.
#pragma once

#include "devserver/Database.h"
#include "devserver/Outcome.h"

#include <cstdint>
#include <string>

namespace vkdev {

class Farm {
 public:
  // Borrowed database; growMs is the time from planting to ripe (halfway the crop shows 5).
  Farm(Database& db, int64_t growMs) : db_(db), growMs_(growMs) {}

  // Array of the four land objects, each with its "landList" of parcels.
  Outcome landList(int64_t userId, int64_t nowMs);
  // typeName as on the wire ("FOODSTUFF_LAND" ...); data is the opened land.
  Outcome reclaim(int64_t userId, const std::string& typeName, int64_t nowMs);
  // data is the planted parcel.
  Outcome cultivate(int64_t userId, int grade, int sort, int64_t nowMs);
  // data is the parcel, ready again.
  Outcome harvest(int64_t userId, const std::string& orderNo, int64_t nowMs);
  // data is the profile after the spreading.
  Outcome spreadManure(int64_t userId, double amount, int64_t nowMs);
  // data is the parcel with its remaining fruit.
  Outcome fruitingOperate(int64_t userId, double amount, const std::string& orderNo, int64_t nowMs);
  Outcome recoveryList(int64_t userId);
  Outcome recover(int64_t userId, int64_t id);

  // Parcel "status": 0 on a closed land, 3 ready, 4 growing, 5 past halfway, 6 ripe.
  static int parcelStatus(bool landOpen, bool planted, int64_t plantedMs, int64_t nowMs, int64_t growMs);

 private:
  // JSON text of one land with its parcels, or of one parcel; empty when there is none.
  std::string landText(Transaction& tx, int64_t userId, int grade, int64_t nowMs);
  std::string parcelText(Transaction& tx, int64_t userId, int grade, int sort, int64_t nowMs);

  Database& db_;
  int64_t growMs_;
};

}  // namespace vkdev
