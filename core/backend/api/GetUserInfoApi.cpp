/*
 * Builds a GET that names no player in its path; the session token goes in a header from
 * BaseApi::getHeaders.
 */
#include "core/backend/api/GetUserInfoApi.h"

#include <new>

GetUserInfoApi* GetUserInfoApi::create(Target target, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) GetUserInfoApi();
  if (!request) return nullptr;
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

std::string GetUserInfoApi::name() const { return "/dz/bteu/member/member/getPersonalInfo"; }

// Not being POST, it gets no JSON content type header.
int GetUserInfoApi::getRequestType() const { return GET; }
