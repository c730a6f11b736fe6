/*
 * Keeps a bounded in-memory log of requests and streams each new one to the subscribed writers. An
 * entry passes through record(): login secrets are blanked, bodies shortened, then under mutex_ it
 * gets its id, goes to the watchers and joins entries_. A reader catches up with entries() and
 * follows with subscribe(), which replays nothing recorded earlier. One mutex guards ids, deque
 * and watchers, so stream order and log order agree.
 */
#include "devserver/AdminLog.h"

#include <string.h>

#include <algorithm>

namespace vkdev {

namespace {

constexpr const char* kLoginPath = "/dz/bteu/member/account/pwdPhoneLogin";

std::string shortened(std::string text) {
  if (text.size() <= AdminLog::kMaxBodyBytes) return text;
  size_t total = text.size();
  // text[cut] is the first byte dropped. When a 3-byte character starts at 16383, text[16384] is a
  // continuation byte, so cut steps back to 16383 and the whole character goes.
  size_t cut = AdminLog::kMaxBodyBytes;
  // Never in the middle of a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "... (" + std::to_string(total) + " bytes)";
}

// Replaces the value of `name` at any depth; true when one was found.
bool blank(cJSON* node, const char* name) {
  bool found = false;
  for (cJSON* child = node->child; child; child = child->next) {
    if (child->string && std::string(child->string) == name) {
      if (cJSON_IsString(child)) {
        cJSON_SetValuestring(child, "***");
      } else {
        cJSON* hidden = cJSON_CreateString("***");
        hidden->string = strdup(child->string);  // cJSON_ReplaceItemViaPointer keeps no name
        cJSON_ReplaceItemViaPointer(node, child, hidden);
      }
      // The replacement frees child, so its next pointer cannot be followed after this.
      return true;
    }
    // The recursive call stands first so that it runs even when found is already true.
    if (cJSON_IsObject(child) || cJSON_IsArray(child)) found = blank(child, name) || found;
  }
  return found;
}

}  // namespace

std::string AdminLog::redactLogin(const std::string& body, const char* secret) {
  if (body.empty()) return body;
  Json parsed = parseObject(body);
  // A body that does not parse cannot be searched for the secret, so just its size is kept.
  if (!parsed) return "(" + std::to_string(body.size()) + " bytes, not shown: not a JSON object)";
  blank(parsed.get(), secret);
  std::string text = printCompact(parsed.get());
  return text.empty() ? "(not shown)" : text;
}

void AdminLog::record(LoggedRequest entry) {
  // Redaction comes before shortening: a body cut at 16 KB would no longer parse as JSON.
  if (entry.path == kLoginPath) {
    entry.requestBody = redactLogin(entry.requestBody, "pwd");
    entry.replyBody = redactLogin(entry.replyBody, "token");
  }
  entry.requestBody = shortened(std::move(entry.requestBody));
  entry.replyBody = shortened(std::move(entry.replyBody));
  std::lock_guard<std::mutex> lock(mutex_);
  entry.id = nextId_++;
  if (!watchers_.empty()) {
    Json json = toJson(entry);
    std::string event = "id: " + std::to_string(entry.id) + "\nevent: request\ndata: " + printCompact(json.get()) + "\n\n";
    // A writer that returns false is dropped. The writers run with mutex_ held, so they must not
    // call back into this log.
    watchers_.erase(std::remove_if(watchers_.begin(), watchers_.end(),
                                   [&event](const HttpStreamWriter& write) { return !write(event); }),
                    watchers_.end());
  }
  entries_.push_back(std::move(entry));
  if (entries_.size() > kCapacity) entries_.pop_front();
}

Json AdminLog::entries(int64_t sinceId, size_t limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Ids rise through the deque, so everything after the first match qualifies. With ids 5 to 14,
  // sinceId 7 and limit 3, seven are available, four are skipped and 12, 13, 14 remain.
  auto first = std::find_if(entries_.begin(), entries_.end(),
                            [sinceId](const LoggedRequest& e) { return e.id > sinceId; });
  size_t available = static_cast<size_t>(entries_.end() - first);
  if (available > limit) first += static_cast<std::ptrdiff_t>(available - limit);
  Json list(cJSON_CreateArray());
  for (auto it = first; it != entries_.end(); ++it) cJSON_AddItemToArray(list.get(), toJson(*it).release());
  return list;
}

void AdminLog::subscribe(HttpStreamWriter writer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (writer(": watching\n\n")) watchers_.push_back(std::move(writer));
}

Json AdminLog::toJson(const LoggedRequest& e) {
  Json item(cJSON_CreateObject());
  cJSON* o = item.get();
  cJSON_AddNumberToObject(o, "id", static_cast<double>(e.id));
  cJSON_AddNumberToObject(o, "timeMs", static_cast<double>(e.timeMs));
  cJSON_AddStringToObject(o, "method", e.method.c_str());
  cJSON_AddStringToObject(o, "path", e.path.c_str());
  cJSON_AddStringToObject(o, "query", e.query.c_str());
  cJSON_AddNumberToObject(o, "sequence", e.sequence);
  cJSON_AddStringToObject(o, "requestBody", e.requestBody.c_str());
  cJSON_AddNumberToObject(o, "status", e.status);
  cJSON_AddStringToObject(o, "replyBody", e.replyBody.c_str());
  cJSON_AddStringToObject(o, "ending", e.ending.c_str());
  cJSON_AddNumberToObject(o, "ms", e.ms);
  if (e.fault.empty()) {
    cJSON_AddNullToObject(o, "fault");
  } else {
    cJSON_AddStringToObject(o, "fault", e.fault.c_str());
  }
  return item;
}

}  // namespace vkdev
