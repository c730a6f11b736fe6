#include "core/backend/api/SpreadManureApi.h"

#include <new>

#include "engine/base/NumberText.h"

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
  // With the '.' whatever the process's locale: a comma there would make the body no JSON.
  return engine::formatC("{\"amount\":%f}", amount);
}
