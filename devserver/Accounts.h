// Player accounts and sessions: creating an account (with its four closed lands), logging in
// with phone and password, checking the f-token of a request, and the profile record.
#pragma once

#include "devserver/Crypto.h"
#include "devserver/Database.h"
#include "devserver/Outcome.h"

#include <cstdint>
#include <optional>
#include <string>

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
  // The account a token belongs to, when it is known and not expired.
  std::optional<int64_t> authenticate(const std::string& token, int64_t nowMs);
  // The profile object of the user (phone, gender, balances, nickName, portrait).
  Json profile(int64_t userId);
  static Json profileIn(Transaction& tx, int64_t userId);

 private:
  Database& db_;
  PasswordCost cost_;
  int64_t tokenTtlMs_;
};

}  // namespace vkdev
