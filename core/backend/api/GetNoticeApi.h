// GetNoticeApi: fetches the pop-up notices for the host.
// GET /dz/bteu/fit/fit/getPopupNewsList?type=1.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"

class GetNoticeApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static GetNoticeApi* create(Target target, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
};
