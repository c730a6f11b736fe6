/*
 * Builds the GET that opens a land, with the land type carried in the query instead of a body.
 */
#include "core/backend/api/LandReclamationApi.h"

#include <new>

LandReclamationApi* LandReclamationApi::create(LandDataInfo::LandType landType, Target target, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) LandReclamationApi();
  if (!request) return nullptr;
  request->landType = landType;
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

// landType is set only in create, so this tag stays the same from sending to reply.
std::string LandReclamationApi::name() const { return std::string("/dz/bteu/village/acre/villageReclamation?villageAcreGradeEnum=") + LandDataInfo::getLandTypeName(landType); }

int LandReclamationApi::getRequestType() const { return GET; }
