/*
 * Builds the POST for a password login. create moves the phone number and password into the
 * request, and getRequestData puts them in the body, which keeps them out of the path and so out
 * of the tag.
 */
#include "core/backend/api/LoginApi.h"

#include <new>

#include "core/util/JsonFields.h"

LoginApi* LoginApi::create(std::string phone, std::string pwd, Target target, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) LoginApi();
  if (!request) return nullptr;
  request->phone = std::move(phone);
  request->pwd = std::move(pwd);
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

// Resets the base state only: phone and pwd keep their values. create does not need it, since the
// member initialisers give the same state.
bool LoginApi::init() { return BaseApi::init(); }

std::string LoginApi::name() const { return "/dz/bteu/member/account/pwdPhoneLogin"; }

int LoginApi::getRequestType() const { return POST; }

std::string LoginApi::getRequestData() const {
  json::Document object(cJSON_CreateObject());
  if (!object) return std::string();
  cJSON_AddStringToObject(object.get(), "phone", phone.c_str());
  cJSON_AddStringToObject(object.get(), "pwd", pwd.c_str());
  cJSON_AddStringToObject(object.get(), "deviceInfo", "");
  return json::printFormatted(object.get());
}
