/*
 * Builds a POST whose one-field body is put together as plain text instead of through cJSON.
 */
#include "core/backend/api/FruitingRecoveryApi.h"

#include <new>

FruitingRecoveryApi* FruitingRecoveryApi::create(Target target, uint64_t id, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) FruitingRecoveryApi();
  if (!request) return nullptr;
  request->id = id;
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

std::string FruitingRecoveryApi::name() const { return "/dz/bteu/village/acre/fruitingRecovery"; }

int FruitingRecoveryApi::getRequestType() const { return POST; }

std::string FruitingRecoveryApi::getRequestData() const {
  // cJSON keeps numbers as doubles, exact for every integer only up to 2^53; decimal text sends an
  // id like 9007199254740993 unchanged.
  return "{\"id\":" + std::to_string(id) + "}";
}
