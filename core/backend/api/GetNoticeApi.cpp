/*
 * Builds a GET with a fixed query; two such requests differ only in target and callbacks.
 */
#include "core/backend/api/GetNoticeApi.h"

#include <new>

GetNoticeApi* GetNoticeApi::create(Target target, SuccessCallback success, ErrorCallback error) {
  // The nothrow form returns null instead of throwing, so the check below can work.
  auto* request = new (std::nothrow) GetNoticeApi();
  if (!request) return nullptr;
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

std::string GetNoticeApi::name() const { return "/dz/bteu/fit/fit/getPopupNewsList?type=1"; }

int GetNoticeApi::getRequestType() const { return GET; }
