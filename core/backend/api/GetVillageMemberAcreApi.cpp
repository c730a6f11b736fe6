/*
 * Builds a GET without parameters for the land list. The inherited onResponded passes the data on
 * as text, so reading the lands out of it is left to the success callback.
 */
#include "core/backend/api/GetVillageMemberAcreApi.h"

#include <new>

GetVillageMemberAcreApi* GetVillageMemberAcreApi::create(Target target, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) GetVillageMemberAcreApi();
  if (!request) return nullptr;
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

std::string GetVillageMemberAcreApi::name() const { return "/dz/bteu/village/acre/getVillageMemberAcre"; }

int GetVillageMemberAcreApi::getRequestType() const { return GET; }
