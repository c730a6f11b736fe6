// GetFruitingRecoveryListApi: fetches the fruiting-recovery list; nothing in the game sends it yet.
// GET /dz/bteu/village/acre/getFruitingRecoveryList.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"

class GetFruitingRecoveryListApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static GetFruitingRecoveryListApi* create(Target target, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
};
