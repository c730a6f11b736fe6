#include "core/backend/api/SpreadManureApi.h"

#include <cstdio>
#include <new>

SpreadManureApi* SpreadManureApi::create(double amount, Target target, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) SpreadManureApi();
  if (!request) return nullptr;
  request->amount = amount;
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

std::string SpreadManureApi::name() const { return "/dz/bteu/village/manure/spreadManure"; }

int SpreadManureApi::getRequestType() const { return POST; }

std::string SpreadManureApi::getRequestData() const {
  // "%f" of a large amount can run to hundreds of digits: size the text first.
  int length = std::snprintf(nullptr, 0, "{\"amount\":%f}", amount);
  if (length <= 0) return std::string();
  std::string body(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&body[0], body.size(), "{\"amount\":%f}", amount);
  body.resize(static_cast<size_t>(length));
  return body;
}
