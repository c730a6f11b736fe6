#include "devserver/Rules.h"

#include <cstring>

namespace vkdev {

namespace {

const LandRule kRules[kLandGrades + 1] = {
    {"UNKNOWN", "", "", 0, 0, 0, 0},
    {"FOODSTUFF_LAND", "粮食用地", "水稻", 10, 2.5, 20, 5},
    {"ECONOMY_LAND", "经济用地", "花卉", 20, 5, 40, 10},
    {"AQUACULTURE_LAND", "养殖用地", "小鱼", 30, 7.5, 60, 15},
    {"BREED_LAND", "畜牧用地", "牛", 40, 10, 80, 20},
};

}  // namespace

const LandRule& landRule(int grade) {
  if (grade < 1 || grade > kLandGrades) return kRules[0];
  return kRules[grade];
}

int gradeForTypeName(const char* name) {
  for (int grade = 1; grade <= kLandGrades; ++grade) {
    if (std::strcmp(kRules[grade].typeName, name) == 0) return grade;
  }
  return 0;
}

}  // namespace vkdev
