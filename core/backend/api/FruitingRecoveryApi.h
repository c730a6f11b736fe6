// FruitingRecoveryApi: recovers the fruiting entry `id`; nothing in the game sends it yet.
// POST /dz/bteu/village/acre/fruitingRecovery.
// Body: exactly {"id":<decimal id>}, e.g. {"id":42}.
#pragma once

#include <cstdint>
#include <string>

#include "core/backend/BaseApi.h"

class FruitingRecoveryApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static FruitingRecoveryApi* create(Target target, uint64_t id, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
  std::string getRequestData() const override;

 private:
  uint64_t id = 0;
};
