// Player accounts and sessions: creating an account (with its four closed lands), logging in
// with phone and password, checking the f-token of a request, and the profile record.
#pragma once

#include "devserver/Crypto.h"
#include "devserver/Database.h"
#include "devserver/DelayQueue.h"
#include "devserver/LoginThrottle.h"
#include "devserver/Outcome.h"
#include "devserver/WorkerPool.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vkdev {

enum class AddUserResult { kCreated, kExists, kInvalid };

// What a login may cost. A password check takes tens of MiB and about 100 ms (libsodium's
// interactive cost), so checks run on a pool of at most hashThreads at once; up to maxWaiting
// more wait their turn and the rest are told the server is busy (503 "登录人数过多,请稍后再试").
// Guessing is throttled as LoginThrottle.h describes: a phone locked for one address
// (1003 "登录失败次数过多,请N分钟后再试"), an address past its attempts slowed down.
struct LoginLimits {
  unsigned hashThreads = 0;  // 0: the cores, at most 4
  size_t maxWaiting = 64;
  ThrottleLimits throttle;
  // Runs a slowed login's check after delayMs, false when it cannot (the login is then
  // answered busy). Empty: a timer thread of the Accounts' own. Tests hold or run them by hand.
  std::function<bool(int64_t delayMs, std::function<void()> check)> delay;
};

// Live tokens a user may hold; a login beyond it revokes the oldest.
inline constexpr int kMaxTokensPerUser = 5;

class Accounts {
 public:
  // Borrowed database; times are milliseconds since the epoch supplied by the caller.
  // log, when given, receives one line per real password check ("password check 98.20ms").
  Accounts(Database& db, PasswordCost cost, int64_t tokenTtlMs, LoginLimits limits = {},
           std::function<void(const std::string&)> log = {});
  ~Accounts();

  // Phone: 5–20 digits with an optional leading '+'; password: 1–128 bytes; nickname at most
  // 64 bytes (empty: "村民" plus the phone's last four digits). *problem explains kInvalid.
  AddUserResult addUser(const std::string& phone, const std::string& password, std::string nickname,
                        std::string* problem = nullptr);
  // data {"token": hex} on success; the same failure, after the same work, for an unknown phone
  // and a wrong password. Answers through done, usually from a hashing thread; address may be
  // empty (not throttled). Each login leaves at most kMaxTokensPerUser live tokens for the user.
  void login(const std::string& phone, std::string password, const std::string& address, int64_t nowMs,
             std::function<void(Outcome)> done);
  // The same, waiting for the answer.
  Outcome login(const std::string& phone, const std::string& password, int64_t nowMs,
                const std::string& address = std::string());
  // Password checks really run (hashes computed) since the start; refused logins run none.
  uint64_t passwordChecks() const { return passwordChecks_.load(); }
  // Counts and locks of failed logins; clear(phone) lifts a phone's locks.
  LoginThrottle& loginThrottle() { return throttle_; }
  // Deletes expired token rows (logins do it too).
  void purgeExpiredTokens(int64_t nowMs);
  // Stops the hashing pool; logins still waiting are answered busy. Needed before the
  // receivers of their answers go away.
  void stopLogins();
  // The account a token belongs to, when it is known and not expired. A token once found is
  // answered from memory for up to a second before the database is asked again (see
  // TokenCache), so a revocation by another server counts within that; unknown ones always
  // ask the database.
  std::optional<int64_t> authenticate(const std::string& token, int64_t nowMs);
  // Deletes every token of the user (the admin console's revoke); returns how many went.
  int revokeTokens(int64_t userId);
  // The profile object of the user (phone, gender, balances, nickName, portrait).
  Json profile(int64_t userId);
  static Json profileIn(Transaction& tx, int64_t userId);

 private:
  // Tokens already found in the database, by digest, with their owner and expiry. A token row
  // never changes once written, but another server on the same database may delete it (a
  // login there revokes its user's oldest token), so an entry is trusted for kRecheckMs after
  // the database last confirmed it and looked up again after that. A revocation by this
  // process is forgotten here at once, and the generation keeps a lookup that read the
  // database before it from remembering the token after it. Bounded: when full, expired
  // entries go, and everything goes if that frees nothing.
  class TokenCache {
   public:
    std::optional<int64_t> find(const TokenDigest& digest, int64_t nowMs);
    uint64_t generation();
    // Ignored when a revocation happened since `generation` was read.
    void remember(const TokenDigest& digest, int64_t userId, int64_t expiresMs, int64_t nowMs, uint64_t generation);
    void forget(const std::vector<TokenDigest>& digests);
    // The database no longer has it (another server revoked it).
    void drop(const TokenDigest& digest);
    void forgetExpired(int64_t nowMs);

   private:
    void forgetExpiredLocked(int64_t nowMs);
    uint64_t generation_ = 0;

    struct Entry {
      int64_t userId;
      int64_t expiresMs;
      int64_t checkedMs;  // when the database last had the row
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
    static constexpr int64_t kRecheckMs = 1000;
    std::mutex mutex_;
    std::unordered_map<TokenDigest, Entry, DigestHash> entries_;
  };

  Outcome issueToken(int64_t userId, int64_t nowMs);
  // On a hashing thread: looks the phone up, checks the password and answers.
  void checkPassword(const std::string& phone, std::string& password, const std::string& address, int64_t nowMs,
                     const std::function<void(Outcome)>& answer);
  const std::string& dummyHash();

  Database& db_;
  PasswordCost cost_;
  int64_t tokenTtlMs_;
  TokenCache tokens_;
  LoginThrottle throttle_;
  std::function<bool(int64_t, std::function<void()>)> delay_;
  std::unique_ptr<DelayQueue> delays_;  // when no delay was given
  std::function<void(const std::string&)> log_;
  std::atomic<uint64_t> passwordChecks_{0};
  std::once_flag dummyOnce_;
  std::string dummyHash_;  // checked for unknown phones, so they cost what known ones do
  std::unique_ptr<WorkerPool> hashing_;
};

}  // namespace vkdev
