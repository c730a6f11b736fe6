#include "devserver/AdminFaults.h"

#include <string.h>

#include <cstring>

namespace vkdev {

namespace {

struct KindInfo {
  FaultKind kind;
  const char* name;
  bool applyByDefault;
};

constexpr KindInfo kKinds[] = {
    {FaultKind::kDelay, "delay", true},
    {FaultKind::kReset, "reset", false},
    {FaultKind::kSilence, "silence", false},
    {FaultKind::kHttp500, "http500", false},
    {FaultKind::kNullData, "null-data", true},
    {FaultKind::kNoMessage, "no-message", true},
    {FaultKind::kNullMessage, "null-message", true},
    {FaultKind::kWrongType, "wrong-type", true},
    {FaultKind::kOutOfRange, "out-of-range", true},
    {FaultKind::kSessionEnded, "session-ended", false},
};

constexpr size_t kMaxEndpointBytes = 200;
constexpr size_t kMaxFieldBytes = 200;
constexpr int64_t kMaxCount = 1'000'000;

// A JSON number as the grammar spells it (so a raw value can never break the envelope).
bool isJsonNumber(const std::string& text) {
  size_t i = 0, n = text.size();
  auto digits = [&] {
    size_t start = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    return i > start;
  };
  if (i < n && text[i] == '-') ++i;
  if (!digits()) return false;
  if (i < n && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n && n <= 64;
}

// cJSON_ReplaceItemViaPointer leaves the member's name to the caller: keep the old one.
void replace(cJSON* parent, cJSON* item, cJSON* replacement) {
  if (item->string) replacement->string = strdup(item->string);  // freed by cJSON_Delete (free)
  cJSON_ReplaceItemViaPointer(parent, item, replacement);
}

bool named(const std::string& fields, const char* name) {
  size_t start = 0;
  while (start <= fields.size()) {
    size_t comma = fields.find(',', start);
    std::string one = fields.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (one == name) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

// A value of another type in place of `item` (a member of `parent`), keeping its name.
void retype(cJSON* parent, cJSON* item) {
  cJSON* other = nullptr;
  if (cJSON_IsString(item)) {
    other = cJSON_CreateNumber(12345);
  } else if (cJSON_IsNumber(item)) {
    char* text = cJSON_PrintUnformatted(item);
    other = cJSON_CreateString(text ? text : "0");
    cJSON_free(text);
  } else if (cJSON_IsBool(item)) {
    other = cJSON_CreateString(cJSON_IsTrue(item) ? "true" : "false");
  } else if (cJSON_IsNull(item)) {
    other = cJSON_CreateNumber(0);
  } else {
    other = cJSON_CreateString("wrong");
  }
  replace(parent, item, other);
}

// Every leaf below `node` gets another type (arrays and objects keep their shape).
void retypeAll(cJSON* node) {
  for (cJSON* child = node->child; child;) {
    cJSON* next = child->next;
    if (cJSON_IsObject(child) || cJSON_IsArray(child)) {
      retypeAll(child);
    } else {
      retype(node, child);
    }
    child = next;
  }
}

void renumberAll(cJSON* node, const std::string& value) {
  for (cJSON* child = node->child; child;) {
    cJSON* next = child->next;
    if (cJSON_IsObject(child) || cJSON_IsArray(child)) {
      renumberAll(child, value);
    } else if (cJSON_IsNumber(child)) {
      replace(node, child, cJSON_CreateRaw(value.c_str()));
    }
    child = next;
  }
}

// Members named in `fields` at any depth below `node`, changed by `change(parent, item)`.
template <typename Change>
void changeNamed(cJSON* node, const std::string& fields, Change change) {
  for (cJSON* child = node->child; child;) {
    cJSON* next = child->next;
    if (child->string && named(fields, child->string)) {
      change(node, child);
    } else if (cJSON_IsObject(child) || cJSON_IsArray(child)) {
      changeNamed(child, fields, change);
    }
    child = next;
  }
}

}  // namespace

const char* Fault::kindName() const {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return info.name;
  }
  return "?";
}

std::string Fault::describe() const {
  std::string text = kindName();
  if (kind == FaultKind::kDelay) text += " " + std::to_string(delayMs) + "ms";
  if (!field.empty() && (kind == FaultKind::kWrongType || kind == FaultKind::kOutOfRange)) text += " " + field;
  text += apply ? " (action applied)" : " (action not applied)";
  return text;
}

bool FaultTable::parse(const cJSON* body, Fault* fault, std::string* error) {
  Fault made;
  std::string kind;
  if (!readText(body, "endpoint", &made.endpoint) || made.endpoint.empty() ||
      made.endpoint.size() > kMaxEndpointBytes) {
    *error = "endpoint: the path after /dz/bteu/, as text";
    return false;
  }
  static const char kPrefix[] = "/dz/bteu/";
  if (made.endpoint.rfind(kPrefix, 0) == 0) made.endpoint.erase(0, sizeof kPrefix - 1);
  if (!readText(body, "kind", &kind)) {
    *error = "kind: one of the fault kinds, as text";
    return false;
  }
  const KindInfo* info = nullptr;
  for (const KindInfo& k : kKinds) {
    if (kind == k.name) info = &k;
  }
  if (!info) {
    *error = "kind: unknown fault kind " + kind;
    return false;
  }
  made.kind = info->kind;
  made.apply = info->applyByDefault;
  if (const cJSON* apply = cJSON_GetObjectItemCaseSensitive(body, "apply"); apply && !cJSON_IsNull(apply)) {
    if (!cJSON_IsBool(apply)) {
      *error = "apply: true or false";
      return false;
    }
    made.apply = cJSON_IsTrue(apply);
  }
  if (cJSON_GetObjectItemCaseSensitive(body, "count") &&
      !readInteger(body, "count", 1, kMaxCount, &made.remaining)) {
    *error = "count: a whole number of requests, 1 to 1000000 (leave it out: until cleared)";
    return false;
  }
  int64_t delay = 0;
  if (made.kind == FaultKind::kDelay && !readInteger(body, "delayMs", 1, kMaxDelayMs, &delay)) {
    *error = "delayMs: milliseconds, 1 to 120000";
    return false;
  }
  made.delayMs = static_cast<int>(delay);
  if (made.kind == FaultKind::kWrongType || made.kind == FaultKind::kOutOfRange) {
    if (!readText(body, "field", &made.field) || made.field.empty() || made.field.size() > kMaxFieldBytes) {
      *error = "field: the member's name (several with commas, * for everything in data)";
      return false;
    }
  }
  if (made.kind == FaultKind::kOutOfRange && cJSON_GetObjectItemCaseSensitive(body, "value")) {
    if (!readText(body, "value", &made.value) || !isJsonNumber(made.value)) {
      *error = "value: a JSON number as text, such as 1e999 or -1";
      return false;
    }
  }
  *fault = std::move(made);
  return true;
}

void FaultTable::arm(Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string endpoint = fault.endpoint;
  armed_[endpoint] = std::move(fault);
}

bool FaultTable::clear(const std::string& endpoint) {
  std::lock_guard<std::mutex> lock(mutex_);
  return armed_.erase(endpoint) > 0;
}

size_t FaultTable::clearAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = armed_.size();
  armed_.clear();
  return count;
}

std::optional<Fault> FaultTable::take(const std::string& endpoint) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = armed_.find(endpoint);
  if (found == armed_.end()) return std::nullopt;
  Fault fault = found->second;
  if (found->second.remaining > 0 && --found->second.remaining == 0) armed_.erase(found);
  return fault;
}

Json FaultTable::list() {
  std::lock_guard<std::mutex> lock(mutex_);
  Json list(cJSON_CreateArray());
  for (const auto& [endpoint, fault] : armed_) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddStringToObject(item, "endpoint", endpoint.c_str());
    cJSON_AddStringToObject(item, "kind", fault.kindName());
    cJSON_AddBoolToObject(item, "apply", fault.apply);
    if (fault.remaining > 0) {
      cJSON_AddNumberToObject(item, "remaining", static_cast<double>(fault.remaining));
    } else {
      cJSON_AddNullToObject(item, "remaining");
    }
    if (fault.kind == FaultKind::kDelay) cJSON_AddNumberToObject(item, "delayMs", fault.delayMs);
    if (!fault.field.empty()) cJSON_AddStringToObject(item, "field", fault.field.c_str());
    if (fault.kind == FaultKind::kOutOfRange) cJSON_AddStringToObject(item, "value", fault.value.c_str());
    cJSON_AddStringToObject(item, "description", fault.describe().c_str());
    cJSON_AddItemToArray(list.get(), item);
  }
  return list;
}

HttpResponse FaultTable::unappliedReply() {
  HttpResponse response;
  response.body = R"({"code":500,"message":"服务器繁忙,请稍后再试","data":null})";
  return response;
}

void FaultTable::spoil(const Fault& fault, HttpResponse& response) {
  switch (fault.kind) {
    case FaultKind::kDelay: response.delayMs = fault.delayMs; return;
    case FaultKind::kReset: response.ending = HttpResponse::Ending::kReset; return;
    case FaultKind::kSilence: response.ending = HttpResponse::Ending::kSilence; return;
    case FaultKind::kHttp500:
      response = unappliedReply();
      response.status = 500;
      return;
    case FaultKind::kSessionEnded:
      response.status = 200;
      response.body = R"({"code":1002,"message":"登录已失效,请重新登录","data":null})";
      return;
    default: break;
  }
  Json envelope = parseObject(response.body);
  if (!envelope) return;  // every reply of ours is an envelope; nothing to spoil otherwise
  cJSON* root = envelope.get();
  cJSON* data = cJSON_GetObjectItemCaseSensitive(root, "data");
  switch (fault.kind) {
    case FaultKind::kNullData: cJSON_ReplaceItemInObjectCaseSensitive(root, "data", cJSON_CreateNull()); break;
    case FaultKind::kNoMessage: cJSON_DeleteItemFromObjectCaseSensitive(root, "message"); break;
    case FaultKind::kNullMessage:
      cJSON_ReplaceItemInObjectCaseSensitive(root, "message", cJSON_CreateNull());
      break;
    case FaultKind::kWrongType:
      if (fault.field == "*") {
        if (data && (cJSON_IsObject(data) || cJSON_IsArray(data))) {
          retypeAll(data);
        } else if (data) {
          retype(root, data);
        }
      } else {
        changeNamed(root, fault.field, [](cJSON* parent, cJSON* item) { retype(parent, item); });
      }
      break;
    case FaultKind::kOutOfRange:
      if (fault.field == "*") {
        if (data) renumberAll(data, fault.value);
      } else {
        changeNamed(root, fault.field, [&fault](cJSON* parent, cJSON* item) {
          if (cJSON_IsNumber(item)) replace(parent, item, cJSON_CreateRaw(fault.value.c_str()));
        });
      }
      break;
    default: break;
  }
  std::string text = printCompact(root);
  if (!text.empty()) response.body = std::move(text);
}

}  // namespace vkdev
