/*
 * Builds the POST that exchanges points. create stores the amount and its own order number, and
 * getRequestData turns them into JSON only when asked, so the caller's string need not outlive
 * create.
 */
#include "core/backend/api/FruitingOperateApi.h"

#include <new>

#include "core/util/JsonFields.h"

FruitingOperateApi* FruitingOperateApi::create(Target target, double amount, const char* orderNo, SuccessCallback success, ErrorCallback error) {
  auto* request = new (std::nothrow) FruitingOperateApi();
  if (!request) return nullptr;
  request->amount = amount;
  // A std::string must not be built from a null pointer, so null becomes an empty text.
  request->orderNo = orderNo ? orderNo : "";
  request->setCallback(std::move(target), std::move(success), std::move(error));
  request->autorelease();
  return request;
}

std::string FruitingOperateApi::name() const { return "/dz/bteu/village/acre/fruitingOperate"; }

int FruitingOperateApi::getRequestType() const { return POST; }

std::string FruitingOperateApi::getRequestData() const {
  json::Document object(cJSON_CreateObject());
  if (!object) return std::string();
  cJSON_AddNumberToObject(object.get(), "amount", amount);
  cJSON_AddStringToObject(object.get(), "orderNo", orderNo.c_str());
  return json::printFormatted(object.get());
}
