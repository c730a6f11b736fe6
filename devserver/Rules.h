// The game's numbers: what each kind of land costs, yields and is called, the starting
// balances of a new account and how manure speeds up crops. One table, read by Accounts and Farm.
#pragma once

#include <cstdint>

namespace vkdev {

constexpr int kLandGrades = 4;       // 1 food, 2 economy, 3 aquaculture, 4 breeding
constexpr int kParcelsPerLand = 5;   // "sort" 1..5

struct LandRule {
  const char* typeName;            // wire name in the reclamation query
  const char* landName;
  const char* cropName;
  int64_t needVillagePoints;       // taken at cultivation
  double needVillagePointsNutrient;  // taken at cultivation as well
  double produceVillagePoints;     // given at harvest
  double fruitingAmount;           // exchangeable into points while the crop stands
};

// Indexed by grade 1..4 (entry 0 unused).
const LandRule& landRule(int grade);
// Grade for a wire name ("FOODSTUFF_LAND" ...), 0 when unknown (including "UNKNOWN").
int gradeForTypeName(const char* name);

constexpr double kStartPoints = 100;
constexpr double kStartFertilizer = 50;
constexpr double kStartYuanBao = 10;
constexpr const char* kToolName = "开垦锄";

// One unit of manure brings every growing crop forward by this share of the grow time.
constexpr double kManureShareOfGrowTime = 0.01;

}  // namespace vkdev
