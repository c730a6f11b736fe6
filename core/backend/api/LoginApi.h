// LoginApi: logs in with a phone number and a password; the reply's data holds the session token.
// POST /dz/bteu/member/account/pwdPhoneLogin.
// Body: {"phone", "pwd", "deviceInfo": ""} in cJSON's formatted print.
#pragma once

#include <string>

#include "core/backend/BaseApi.h"

class LoginApi : public BaseApi {
 public:
  // A new request (null if allocation fails) with autoreleaseFlag set; hand it to BackendService::send.
  static LoginApi* create(std::string phone, std::string pwd, Target target, SuccessCallback success, ErrorCallback error);

  bool init() override;
  std::string name() const override;
  int getRequestType() const override;
  std::string getRequestData() const override;

 private:
  std::string phone;
  std::string pwd;
};
