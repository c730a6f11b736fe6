// SpreadManureApi: spreads `amount` of manure on the fertilization square.
// POST /dz/bteu/village/manure/spreadManure.
// Body: exactly {"amount":<amount with six decimals>}, e.g. {"amount":10.000000}.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"

class SpreadManureApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static SpreadManureApi* create(double amount, Target target, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
  std::string getRequestData() const override;

 private:
  double amount = 0;
};
