// GetVillageMemberAcreApi: fetches the village's lands, each with its parcels.
// GET /dz/bteu/village/acre/getVillageMemberAcre.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"

class GetVillageMemberAcreApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static GetVillageMemberAcreApi* create(Target target, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
};
