#include "devserver/Accounts.h"

#include "devserver/Rules.h"

#include <cctype>
#include <iterator>

namespace vkdev {

namespace {

constexpr size_t kMaxPasswordBytes = 128;
constexpr size_t kMaxNicknameBytes = 64;

bool validPhone(const std::string& phone) {
  size_t start = (!phone.empty() && phone[0] == '+') ? 1 : 0;
  size_t digits = phone.size() - start;
  if (digits < 5 || digits > 20) return false;
  for (size_t i = start; i < phone.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(phone[i]))) return false;
  }
  return true;
}

}  // namespace

AddUserResult Accounts::addUser(const std::string& phone, const std::string& password, std::string nickname,
                                std::string* problem) {
  auto invalid = [&](const char* why) {
    if (problem) *problem = why;
    return AddUserResult::kInvalid;
  };
  if (!validPhone(phone)) return invalid("phone must be 5-20 digits, optionally after '+'");
  if (password.empty() || password.size() > kMaxPasswordBytes) return invalid("password must be 1-128 bytes");
  if (nickname.size() > kMaxNicknameBytes) return invalid("nickname must be at most 64 bytes");
  if (nickname.empty()) nickname = "村民" + phone.substr(phone.size() - 4);

  {
    Transaction tx(db_, Access::kRead);
    Statement find(tx, "SELECT 1 FROM users WHERE phone = ?");
    if (find.bind(1, phone).step()) return AddUserResult::kExists;
  }
  // Hashing is slow on purpose; it runs without holding the database.
  std::string hash = hashPassword(password, cost_);
  if (hash.empty()) return invalid("password hashing failed (out of memory)");

  Transaction tx(db_);
  Statement find(tx, "SELECT 1 FROM users WHERE phone = ?");
  if (find.bind(1, phone).step()) return AddUserResult::kExists;
  Statement insert(tx,
                   "INSERT INTO users(phone, password_hash, nickname, points, fertilizer, yuanbao) "
                   "VALUES(?, ?, ?, ?, ?, ?)");
  insert.bind(1, phone).bind(2, hash).bind(3, nickname).bind(4, kStartPoints).bind(5, kStartFertilizer);
  insert.bind(6, kStartYuanBao).step();
  int64_t userId = tx.lastInsertId();
  Statement land(tx, "INSERT INTO lands(user_id, grade, open) VALUES(?, ?, 0)");
  Statement parcel(tx, "INSERT INTO parcels(user_id, grade, sort) VALUES(?, ?, ?)");
  for (int grade = 1; grade <= kLandGrades; ++grade) {
    land.reset();
    land.bind(1, userId).bind(2, static_cast<int64_t>(grade)).step();
    for (int sort = 1; sort <= kParcelsPerLand; ++sort) {
      parcel.reset();
      parcel.bind(1, userId).bind(2, static_cast<int64_t>(grade)).bind(3, static_cast<int64_t>(sort)).step();
    }
  }
  tx.commit();
  return AddUserResult::kCreated;
}

Outcome Accounts::login(const std::string& phone, const std::string& password, int64_t nowMs) {
  int64_t userId = 0;
  std::string hash;
  {
    Transaction tx(db_, Access::kRead);
    Statement find(tx, "SELECT id, password_hash FROM users WHERE phone = ?");
    if (find.bind(1, phone).step()) {
      userId = find.integer(0);
      hash = find.text(1);
    }
  }
  if (hash.empty() || !verifyPassword(hash, password)) {
    return Outcome::failure(kWrongPassword, "手机号或密码错误");
  }
  std::string token = newToken();
  TokenDigest digest = digestToken(token);
  Transaction tx(db_);
  Statement purge(tx, "DELETE FROM tokens WHERE expires_ms <= ?");
  purge.bind(1, nowMs).step();
  tokens_.forgetExpired(nowMs);
  Statement insert(tx, "INSERT INTO tokens(digest, user_id, expires_ms) VALUES(?, ?, ?)");
  insert.bindBlob(1, digest.data(), digest.size()).bind(2, userId).bind(3, nowMs + tokenTtlMs_).step();
  tx.commit();
  Json data(cJSON_CreateObject());
  addText(data.get(), "token", token.c_str());
  sodium_memzero(token.data(), token.size());
  return Outcome::success(std::move(data));
}

std::optional<int64_t> Accounts::authenticate(const std::string& token, int64_t nowMs) {
  if (token.empty()) return std::nullopt;
  TokenDigest digest = digestToken(token);
  if (std::optional<int64_t> cached = tokens_.find(digest, nowMs)) return cached;
  Transaction tx(db_, Access::kSingleRead);
  Statement find(tx, "SELECT user_id, expires_ms FROM tokens WHERE digest = ? AND expires_ms > ?");
  if (!find.bindBlob(1, digest.data(), digest.size()).bind(2, nowMs).step()) return std::nullopt;
  int64_t userId = find.integer(0);
  tokens_.remember(digest, userId, find.integer(1), nowMs);
  return userId;
}

std::optional<int64_t> Accounts::TokenCache::find(const TokenDigest& digest, int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto entry = entries_.find(digest);
  // Same test as the query: valid while the expiry lies ahead, so a clock set back agrees too.
  if (entry == entries_.end() || entry->second.expiresMs <= nowMs) return std::nullopt;
  return entry->second.userId;
}

void Accounts::TokenCache::remember(const TokenDigest& digest, int64_t userId, int64_t expiresMs,
                                    int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.size() >= kMaxEntries && entries_.find(digest) == entries_.end()) {
    forgetExpiredLocked(nowMs);
    if (entries_.size() >= kMaxEntries) entries_.clear();
  }
  entries_[digest] = Entry{userId, expiresMs};
}

void Accounts::TokenCache::forgetExpired(int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  forgetExpiredLocked(nowMs);
}

void Accounts::TokenCache::forgetExpiredLocked(int64_t nowMs) {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    entry = entry->second.expiresMs <= nowMs ? entries_.erase(entry) : std::next(entry);
  }
}

Json Accounts::profile(int64_t userId) {
  Transaction tx(db_, Access::kSingleRead);  // profileIn is one statement
  return profileIn(tx, userId);
}

Json Accounts::profileIn(Transaction& tx, int64_t userId) {
  Statement find(tx,
                 "SELECT phone, gender, fertilizer, level, points, yuanbao, nickname, portrait "
                 "FROM users WHERE id = ?");
  if (!find.bind(1, userId).step()) return nullptr;
  Json data(cJSON_CreateObject());
  addText(data.get(), "phone", find.text(0).c_str());
  addNumber(data.get(), "gender", static_cast<double>(find.integer(1)));
  addNumber(data.get(), "villageFertilizer", find.real(2));
  addNumber(data.get(), "villageLevel", static_cast<double>(find.integer(3)));
  addNumber(data.get(), "villagePoint", find.real(4));
  addNumber(data.get(), "yuanBao", find.real(5));
  addText(data.get(), "nickName", find.text(6).c_str());
  addText(data.get(), "portrait", find.text(7).c_str());
  return data;
}

}  // namespace vkdev
