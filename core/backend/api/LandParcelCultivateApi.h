// LandParcelCultivateApi: cultivates the parcel in slot `sort` of a land with its land's crop.
// POST /dz/bteu/village/acre/exchangeVillageAcre.
// Body: {"grade": the land type's number, "sort"} in cJSON's formatted print.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"
#include "core/records/LandDataInfo.h"

class LandParcelCultivateApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static LandParcelCultivateApi* create(LandDataInfo::LandType landType, int sort, Target target, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
  std::string getRequestData() const override;

 private:
  LandDataInfo::LandType landType = LandDataInfo::UNKNOWN;
  int sort = 0;
};
