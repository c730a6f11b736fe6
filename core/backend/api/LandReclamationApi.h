// LandReclamationApi: reclaims (opens) a land; the reply's data is the land's new record.
// GET /dz/bteu/village/acre/villageReclamation?villageAcreGradeEnum=<land type name>.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"
#include "core/records/LandDataInfo.h"

class LandReclamationApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static LandReclamationApi* create(LandDataInfo::LandType landType, Target target, SuccessCallback success, ErrorCallback error);

  std::string name() const override;
  int getRequestType() const override;
  // A GET that opens the land.
  bool changesBackend() const override { return true; }

 private:
  LandDataInfo::LandType landType = LandDataInfo::UNKNOWN;
};
