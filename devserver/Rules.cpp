/*
 * Holds the table of land grades and finds an entry by grade or a grade by wire name.
 */
#include "devserver/Rules.h"

#include <cstring>

namespace vkdev {

namespace {

// In hundredths: rice costs 10 + 2.5 points, yields 20 points and 5 fruit.
const LandRule kRules[kLandGrades + 1] = {
    {"UNKNOWN", "", "", 0, 0, 0, 0},
    {"FOODSTUFF_LAND", "粮食用地", "水稻", 1000, 250, 2000, 500},
    {"ECONOMY_LAND", "经济用地", "花卉", 2000, 500, 4000, 1000},
    {"AQUACULTURE_LAND", "养殖用地", "小鱼", 3000, 750, 6000, 1500},
    {"BREED_LAND", "畜牧用地", "牛", 4000, 1000, 8000, 2000},
};

}  // namespace

const LandRule& landRule(int grade) {
  // An out-of-range grade gets the all-zero entry 0, so the returned reference is valid for any
  // int.
  if (grade < 1 || grade > kLandGrades) return kRules[0];
  return kRules[grade];
}

int gradeForTypeName(const char* name) {
  // Starts at 1 so that "UNKNOWN" is never matched.
  for (int grade = 1; grade <= kLandGrades; ++grade) {
    if (std::strcmp(kRules[grade].typeName, name) == 0) return grade;
  }
  return 0;
}

}  // namespace vkdev
