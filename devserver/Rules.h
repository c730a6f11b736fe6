// The game's numbers: what each kind of land costs, yields and is called, the starting
// balances of a new account and how manure speeds up crops. One table, read by Accounts and Farm.
//
// Amounts of points, fertilizer, yuanBao and fruit are exact: integer hundredths (Cents), in
// storage and in arithmetic. They reach the client as JSON numbers with at most two decimals
// (JsonWriter::cents), and amounts the client sends are taken only when they are whole
// hundredths (readCents in Json.h).
#pragma once

#include <cstdint>

namespace vkdev {

using Cents = int64_t;  // hundredths of a point (of fertilizer, of fruit)
constexpr Cents kCentsPerUnit = 100;

constexpr int kLandGrades = 4;       // 1 food, 2 economy, 3 aquaculture, 4 breeding
constexpr int kParcelsPerLand = 5;   // "sort" 1..5

struct LandRule {
  const char* typeName;            // wire name in the reclamation query
  const char* landName;
  const char* cropName;
  Cents needVillagePoints;         // taken at cultivation (whole points)
  Cents needVillagePointsNutrient; // taken at cultivation as well
  Cents produceVillagePoints;      // given at harvest
  Cents fruitingAmount;            // exchangeable into points while the crop stands
};

// Indexed by grade 1..4 (entry 0 unused).
const LandRule& landRule(int grade);
// Grade for a wire name ("FOODSTUFF_LAND" ...), 0 when unknown (including "UNKNOWN").
int gradeForTypeName(const char* name);

constexpr Cents kStartPoints = 100 * kCentsPerUnit;
constexpr Cents kStartFertilizer = 50 * kCentsPerUnit;
constexpr Cents kStartYuanBao = 10 * kCentsPerUnit;
constexpr const char* kToolName = "开垦锄";

// One unit of manure brings every growing crop forward by 1% of the grow time, so 100 units
// (10,000 hundredths) or more ripen a crop at once.
constexpr Cents kManureForWholeGrowTime = 100 * kCentsPerUnit;

// The largest amount one request may move (a manure spreading, a point exchange).
constexpr Cents kMaxRequestCents = Cents{1'000'000'000} * kCentsPerUnit;

}  // namespace vkdev
