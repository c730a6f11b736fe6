/*
 * Builds the POST that cultivates one slot; create fixes the land type and slot, and
 * getRequestData writes both as JSON numbers.
 */
#include "core/backend/api/LandParcelCultivateApi.h"

#include <new>

#include "core/util/JsonFields.h"

LandParcelCultivateApi* LandParcelCultivateApi::create(LandDataInfo::LandType landType, int sort, Target target, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) LandParcelCultivateApi();
  if (!request) return nullptr;
  // Both values are stored unchecked, so the caller must pass a real land type and slot.
  request->landType = landType;
  request->sort = sort;
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

std::string LandParcelCultivateApi::name() const { return "/dz/bteu/village/acre/exchangeVillageAcre"; }

int LandParcelCultivateApi::getRequestType() const { return POST; }

std::string LandParcelCultivateApi::getRequestData() const {
  json::Document object(cJSON_CreateObject());
  if (!object) return std::string();
  // The enum's number is sent here, while LandReclamationApi sends its name, so renumbering
  // LandType changes this body.
  cJSON_AddNumberToObject(object.get(), "grade", static_cast<double>(landType));
  cJSON_AddNumberToObject(object.get(), "sort", sort);
  return json::printFormatted(object.get());
}
