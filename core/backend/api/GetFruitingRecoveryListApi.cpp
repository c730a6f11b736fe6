/*
 * Builds a GET without parameters; the empty body, the headers and the envelope handling are
 * inherited from BaseApi.
 */
#include "core/backend/api/GetFruitingRecoveryListApi.h"

#include <new>

GetFruitingRecoveryListApi* GetFruitingRecoveryListApi::create(Target target, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) GetFruitingRecoveryListApi();
  if (!request) return nullptr;
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

std::string GetFruitingRecoveryListApi::name() const { return "/dz/bteu/village/acre/getFruitingRecoveryList"; }

// GET also makes the inherited changesBackend return false, so the at-most-once rule does not
// apply.
int GetFruitingRecoveryListApi::getRequestType() const { return GET; }
