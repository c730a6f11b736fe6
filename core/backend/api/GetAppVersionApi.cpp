/*
 * Builds a GET whose one parameter is fixed in the path, so create has only the target and
 * callbacks to attach.
 */
#include "core/backend/api/GetAppVersionApi.h"

#include <new>

GetAppVersionApi* GetAppVersionApi::create(Target target, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) GetAppVersionApi();
  if (!request) return nullptr;
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

// The query string belongs to the tag that replies are matched by.
std::string GetAppVersionApi::name() const { return "/dz/bteu/fit/fit/getVersion?type=android"; }

int GetAppVersionApi::getRequestType() const { return GET; }
