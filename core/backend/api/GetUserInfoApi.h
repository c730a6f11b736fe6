// GetUserInfoApi: fetches the player's profile (server form).
// GET /dz/bteu/member/member/getPersonalInfo.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"

class GetUserInfoApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static GetUserInfoApi* create(Target target, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
};
