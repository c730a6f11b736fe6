// GetAppVersionApi: fetches the current app version for the host.
// GET /dz/bteu/fit/fit/getVersion?type=android.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"

class GetAppVersionApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static GetAppVersionApi* create(Target target, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
};
