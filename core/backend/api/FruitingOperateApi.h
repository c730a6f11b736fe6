// FruitingOperateApi: exchanges a crop's points (the point exchange); keeps its own copy of the order number.
// POST /dz/bteu/village/acre/fruitingOperate.
// Body: {"amount", "orderNo"} in cJSON's formatted print.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"

class FruitingOperateApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static FruitingOperateApi* create(Target target, double amount, const char* orderNo, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
  std::string getRequestData() const override;

 private:
  double amount = 0;
  std::string orderNo;
};
