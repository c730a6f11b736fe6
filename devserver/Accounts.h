// Player accounts and sessions: creating an account (with its four closed lands), logging in
// with phone and password, checking the f-token of a request, and the profile record.
#pragma once

#include "devserver/Crypto.h"
#include "devserver/Database.h"
#include "devserver/Outcome.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vkdev {

enum class AddUserResult { kCreated, kExists, kInvalid };

class Accounts {
 public:
  // Borrowed database; times are milliseconds since the epoch supplied by the caller.
  Accounts(Database& db, PasswordCost cost, int64_t tokenTtlMs)
      : db_(db), cost_(cost), tokenTtlMs_(tokenTtlMs) {}

  // Phone: 5–20 digits with an optional leading '+'; password: 1–128 bytes; nickname at most
  // 64 bytes (empty: "村民" plus the phone's last four digits). *problem explains kInvalid.
  AddUserResult addUser(const std::string& phone, const std::string& password, std::string nickname,
                        std::string* problem = nullptr);
  // data {"token": hex} on success; the same failure for an unknown phone and a wrong password.
  Outcome login(const std::string& phone, const std::string& password, int64_t nowMs);
  // The account a token belongs to, when it is known and not expired. A token once found is
  // answered from memory until its expiry (see TokenCache); unknown ones always ask the database.
  std::optional<int64_t> authenticate(const std::string& token, int64_t nowMs);
  // The profile object of the user (phone, gender, balances, nickName, portrait).
  Json profile(int64_t userId);
  static Json profileIn(Transaction& tx, int64_t userId);

 private:
  // Tokens already found in the database, by digest, with their owner and expiry. Exact because
  // a token row never changes once written and is deleted only after it has expired; code that
  // ends a session early (a logout) must drop the digest here as it deletes the row. Bounded:
  // when full, expired entries go, and everything goes if that frees nothing.
  class TokenCache {
   public:
    std::optional<int64_t> find(const TokenDigest& digest, int64_t nowMs);
    void remember(const TokenDigest& digest, int64_t userId, int64_t expiresMs, int64_t nowMs);
    void forgetExpired(int64_t nowMs);

   private:
    void forgetExpiredLocked(int64_t nowMs);

    struct Entry {
      int64_t userId;
      int64_t expiresMs;
    };
    struct DigestHash {
      // The digest is uniformly random already; its first bytes make a fine hash.
      size_t operator()(const TokenDigest& digest) const {
        size_t value = 0;
        std::memcpy(&value, digest.data(), sizeof value);
        return value;
      }
    };
    static constexpr size_t kMaxEntries = 16384;
    std::mutex mutex_;
    std::unordered_map<TokenDigest, Entry, DigestHash> entries_;
  };

  Database& db_;
  PasswordCost cost_;
  int64_t tokenTtlMs_;
  TokenCache tokens_;
};

}  // namespace vkdev
