// LandParcelHarvestApi: harvests the crop of the parcel named by `orderNo`.
// POST /dz/bteu/village/acre/harvestOperation.
// Body: {"orderNo"} in cJSON's formatted print.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"

class LandParcelHarvestApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static LandParcelHarvestApi* create(std::string orderNo, Target target, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
  std::string getRequestData() const override;

 private:
  std::string orderNo;
};
