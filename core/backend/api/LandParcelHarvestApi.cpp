/*
 * Builds the POST that harvests one parcel, identified by nothing but the order number that create
 * stores and getRequestData writes out.
 */
#include "core/backend/api/LandParcelHarvestApi.h"

#include <new>

#include "core/util/JsonFields.h"

LandParcelHarvestApi* LandParcelHarvestApi::create(std::string orderNo, Target target, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) LandParcelHarvestApi();
  if (!request) return nullptr;
  // The parameter is already the request's own copy, so moving it avoids a second one.
  request->orderNo = std::move(orderNo);
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

std::string LandParcelHarvestApi::name() const { return "/dz/bteu/village/acre/harvestOperation"; }

int LandParcelHarvestApi::getRequestType() const { return POST; }

std::string LandParcelHarvestApi::getRequestData() const {
  json::Document object(cJSON_CreateObject());
  if (!object) return std::string();
  // cJSON copies the text and escapes it when printing, so a quote in it cannot break the body.
  cJSON_AddStringToObject(object.get(), "orderNo", orderNo.c_str());
  return json::printFormatted(object.get());
}
