/*
 * Creates accounts, runs logins and checks session tokens. A login is first admitted by the
 * throttle, then runs as a job on the hashing pool, if need be after a delay; the job looks the
 * phone up, verifies the password and stores a new token, and an Answer object carries the outcome
 * back. Requests then prove themselves through authenticate, which asks an in-memory token cache
 * before the database. The throttle, the cache and the database are shared between threads. Code
 * that revokes tokens commits first and updates the cache afterwards, and no transaction is open
 * while a password is hashed.
 */
#include "devserver/Accounts.h"

#include "devserver/Rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <future>
#include <iterator>
#include <thread>

namespace vkdev {

namespace {

constexpr size_t kMaxPasswordBytes = 128;
// Counted in bytes, not characters: a nickname of three-byte Chinese characters fits 21 of them.
constexpr size_t kMaxNicknameBytes = 64;
constexpr unsigned kMaxHashThreads = 4;  // 4 x 64 MiB at the interactive cost
constexpr size_t kMaxSlowedLogins = 1024;  // waiting out their delay at once; beyond: busy

// The '+' is left out of the count: "+12345" has size 6 and start 1, so 5 digits, and passes. An
// empty string or a lone '+' has 0 digits and fails.
bool validPhone(const std::string& phone) {
  size_t start = (!phone.empty() && phone[0] == '+') ? 1 : 0;
  size_t digits = phone.size() - start;
  if (digits < 5 || digits > 20) return false;
  for (size_t i = start; i < phone.size(); ++i) {
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold for bytes above 0x7f.
    if (!std::isdigit(static_cast<unsigned char>(phone[i]))) return false;
  }
  return true;
}

// Well-formed UTF-8 as JSON text needs it: no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short.
bool validUtf8(const std::string& text) {
  // Each multi-byte lead sets how many bytes follow, the smallest code point that needs that
  // length, and the payload bits of the lead itself.
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t more = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      more = 1, min = 0x80, code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      more = 2, min = 0x800, code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      more = 3, min = 0x10000, code = lead & 0x07;
    } else {
      return false;  // a continuation byte first, c0/c1 (always overlong) or f5 and up
    }
    // The lead and its followers need more + 1 bytes, so text[i + k] below stays in range. A
    // two-byte lead as the last byte gives 1 <= 1 and is refused.
    if (text.size() - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    // Examples: e0 80 af decodes to 0x2f, below 0x800, so it is overlong; ed a0 80 gives the
    // surrogate 0xd800; f4 90 80 80 gives 0x110000, past the end.
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += more + 1;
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
  if (!validUtf8(nickname)) return invalid("nickname must be UTF-8 text");
  // validPhone has ensured at least five digits, so the subtraction cannot wrap and the '+' is
  // never among the four: "+12345" yields "2345".
  if (nickname.empty()) nickname = "村民" + phone.substr(phone.size() - 4);

  {
    // A phone already taken is refused here before a hash is paid for. The inner scope ends this
    // read transaction before the hashing starts.
    Transaction tx(db_, Access::kRead);
    Statement find(tx, "SELECT 1 FROM users WHERE phone = ?");
    if (find.bind(1, phone).step()) return AddUserResult::kExists;
  }
  // Hashing is slow on purpose; it runs without holding the database.
  std::string hash = hashPassword(password, cost_);
  if (hash.empty()) return invalid("password hashing failed (out of memory)");

  // The phone is looked up again because another caller may have added it during the hashing. From
  // here the check and the inserts share one transaction.
  Transaction tx(db_);
  Statement find(tx, "SELECT 1 FROM users WHERE phone = ?");
  if (find.bind(1, phone).step()) return AddUserResult::kExists;
  Statement insert(tx,
                   "INSERT INTO users(phone, password_hash, nickname, points, fertilizer, yuanbao) "
                   "VALUES(?, ?, ?, ?, ?, ?)");
  insert.bind(1, phone).bind(2, hash).bind(3, nickname).bind(4, kStartPoints).bind(5, kStartFertilizer);
  insert.bind(6, kStartYuanBao).step();
  // Read before the land and parcel inserts, which add rows of their own.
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
  // The user, the lands and their parcels are committed together, so an error thrown on the way
  // leaves no account with only part of its land.
  tx.commit();
  return AddUserResult::kCreated;
}

Accounts::Accounts(Database& db, PasswordCost cost, int64_t tokenTtlMs, LoginLimits limits,
                   std::function<void(const std::string&)> log)
    : db_(db),
      cost_(cost),
      tokenTtlMs_(tokenTtlMs),
      throttle_(limits.throttle),
      delay_(std::move(limits.delay)),
      log_(std::move(log)) {
  // A request up to the core count is taken as given, even above kMaxHashThreads. On 8 cores, 6
  // stays 6, while 0 or 16 becomes min(8, 4) = 4.
  unsigned threads = limits.hashThreads;
  // hardware_concurrency may return 0 when the count is unknown; the pool still needs one thread.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (threads == 0 || threads > cores) threads = std::min(cores, kMaxHashThreads);
  hashing_ = std::make_unique<WorkerPool>(threads, limits.maxWaiting);
  if (!delay_) {
    delays_ = std::make_unique<DelayQueue>(kMaxSlowedLogins);
    delay_ = [this](int64_t ms, std::function<void()> check) { return delays_->post(ms, std::move(check)); };
  }
}

// Jobs on the pool and the delay queue capture this, so both are stopped before any member is
// destroyed.
Accounts::~Accounts() { stopLogins(); }

void Accounts::stopLogins() {
  if (delays_) delays_->stop();  // first: a delayed login ends on the hashing pool
  hashing_->stop();
}

// Computed on first use. Several hashing threads may arrive together; call_once lets one compute
// while the others wait, after which the string is only read.
const std::string& Accounts::dummyHash() {
  std::call_once(dummyOnce_, [this] { dummyHash_ = hashPassword("no account has this password", cost_); });
  return dummyHash_;
}

namespace {

// Rounds up to whole minutes: 60'000 ms gives 1 and 60'001 ms gives 2. The max keeps a wait of 0
// from reading as "0 minutes".
std::string lockedMessage(int64_t lockedMs) {
  int64_t minutes = std::max<int64_t>(1, (lockedMs + 59'999) / 60'000);
  return "登录失败次数过多,请" + std::to_string(minutes) + "分钟后再试";
}

// Calls done exactly once: with the job's outcome, or busy when the job is dropped unrun.
class Answer {
 public:
  explicit Answer(std::function<void(Outcome)> done) : done_(std::move(done)) {}
  ~Answer() {
    if (done_) done_(Outcome::failure(kBusy, "登录人数过多,请稍后再试"));
  }
  // done_ is emptied before the call, so the destructor finds nothing left to answer. The explicit
  // null is needed because a moved-from std::function is in an unspecified state.
  void operator()(Outcome outcome) {
    auto done = std::move(done_);
    done_ = nullptr;
    done(std::move(outcome));
  }

 private:
  std::function<void(Outcome)> done_;
};

}  // namespace

// Either answers at once on the caller's thread when the phone is locked, or hands a job to the
// pool, directly or after the throttle's delay.
void Accounts::login(const std::string& phone, std::string password, const std::string& address, int64_t nowMs,
                     std::function<void(Outcome)> done) {
  // Counted now, before any hashing: a burst sent at once is admitted no more than a slow run.
  LoginThrottle::Admission admission = throttle_.admit(phone, address, nowMs);
  if (admission.lockedMs > 0) {
    sodium_memzero(password.data(), password.size());
    return done(Outcome::failure(kLoginLocked, lockedMessage(admission.lockedMs)));
  }
  // Shared because std::function needs a copyable closure: all copies of the job refer to one
  // Answer, and its busy reply comes only when the last copy goes unrun.
  auto answer = std::make_shared<Answer>(std::move(done));
  // nowMs is the time of the request, so a token's lifetime counts from there, not from the end of
  // the delay or the queue. The lambda is mutable because checkPassword wipes the captured
  // password.
  auto check = [this, phone, password = std::move(password), address, nowMs, answer]() mutable {
    checkPassword(phone, password, address, nowMs, [&answer](Outcome outcome) { (*answer)(std::move(outcome)); });
  };
  // A refused job is destroyed at once: its Answer says busy.
  if (admission.delayMs <= 0) {
    hashing_->post(std::move(check));
    return;
  }
  // Busy can arise twice here: when the delay is refused, and when the pool is full once the delay
  // is over. Both drop the job and so its Answer.
  delay_(admission.delayMs, [this, check = std::move(check)]() mutable { hashing_->post(std::move(check)); });
}

void Accounts::checkPassword(const std::string& phone, std::string& password, const std::string& address,
                             int64_t nowMs, const std::function<void(Outcome)>& answer) {
  int64_t userId = 0;
  std::string hash;
  try {
    // The transaction ends with the try block, so the hash below is computed without it.
    Transaction tx(db_, Access::kSingleRead);
    Statement find(tx, "SELECT id, password_hash FROM users WHERE phone = ?");
    if (find.bind(1, phone).step()) {
      userId = find.integer(0);
      hash = find.text(1);
    }
  } catch (const DatabaseError&) {
    sodium_memzero(password.data(), password.size());
    return answer(Outcome::failure(kServerError, "服务器繁忙,请稍后再试"));
  }
  // Also combined into the result below: a phone without a row fails even with the very text
  // dummyHash was made from, so userId 0 never gets a token.
  bool known = !hash.empty();
  auto started = std::chrono::steady_clock::now();
  passwordChecks_.fetch_add(1);
  // An unknown phone is checked against a hash of the same cost, so both take as long.
  bool right = verifyPassword(known ? hash : dummyHash(), password) && known;
  sodium_memzero(password.data(), password.size());
  if (log_) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char number[32];
    // to_chars writes no terminating zero, so the string is built from the returned end pointer.
    char* end = std::to_chars(number, number + sizeof number, ms, std::chars_format::fixed, 2).ptr;
    log_("password check " + std::string(number, end) + "ms");
  }
  if (!right) return answer(Outcome::failure(kWrongPassword, "手机号或密码错误"));
  // Told before the token is issued: the password was right, even if storing the token then fails.
  throttle_.succeeded(phone, address);
  try {
    answer(issueToken(userId, nowMs));
  } catch (const DatabaseError&) {
    answer(Outcome::failure(kServerError, "服务器繁忙,请稍后再试"));
  }
}

// Blocks until the callback has run. The promise can be set only once, which Answer's single call
// guarantees. Do not call it from a hashing thread, which would wait for the pool it occupies.
Outcome Accounts::login(const std::string& phone, const std::string& password, int64_t nowMs,
                        const std::string& address) {
  auto result = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> future = result->get_future();
  login(phone, password, address, nowMs, [result](Outcome outcome) { result->set_value(std::move(outcome)); });
  return future.get();
}

void Accounts::purgeExpiredTokens(int64_t nowMs) {
  Transaction tx(db_);
  // A token expiring exactly at nowMs counts as expired, here as in authenticate and the cache.
  Statement purge(tx, "DELETE FROM tokens WHERE expires_ms <= ?");
  purge.bind(1, nowMs).step();
  tx.commit();
  tokens_.forgetExpired(nowMs);
}

Outcome Accounts::issueToken(int64_t userId, int64_t nowMs) {
  std::string token = newToken();
  TokenDigest digest = digestToken(token);
  std::vector<TokenDigest> revoked;
  Transaction tx(db_);
  Statement purge(tx, "DELETE FROM tokens WHERE expires_ms <= ?");
  purge.bind(1, nowMs).step();
  Statement insert(tx, "INSERT INTO tokens(digest, user_id, expires_ms) VALUES(?, ?, ?)");
  // The table receives only the digest; the token itself goes into the reply.
  insert.bindBlob(1, digest.data(), digest.size()).bind(2, userId).bind(3, nowMs + tokenTtlMs_).step();
  // The newest kMaxTokensPerUser stay (rowids grow with each insert); older ones are revoked.
  Statement old(tx, "SELECT digest FROM tokens WHERE user_id = ? ORDER BY rowid DESC LIMIT -1 OFFSET ?");
  // With five tokens stored earlier, the new row makes six; skipping the newest five leaves the
  // oldest to revoke. In SQLite, OFFSET needs a LIMIT, and -1 means no limit.
  old.bind(1, userId).bind(2, static_cast<int64_t>(kMaxTokensPerUser));
  while (old.step()) {
    std::string_view blob = old.textView(0);
    TokenDigest gone{};
    // The copy fills a fixed-size array, so a blob of another length is passed over.
    if (blob.size() == gone.size()) {
      std::memcpy(gone.data(), blob.data(), gone.size());
      revoked.push_back(gone);
    }
  }
  if (!revoked.empty()) {
    Statement revoke(tx,
                     "DELETE FROM tokens WHERE user_id = ? AND rowid NOT IN "
                     "(SELECT rowid FROM tokens WHERE user_id = ? ORDER BY rowid DESC LIMIT ?)");
    revoke.bind(1, userId).bind(2, userId).bind(3, static_cast<int64_t>(kMaxTokensPerUser)).step();
  }
  tx.commit();
  tokens_.forgetExpired(nowMs);
  // Must follow the commit. Were the generation raised earlier, a lookup could read the new
  // generation, still see the old row and remember a token that is about to be revoked.
  tokens_.forget(revoked);
  Json data(cJSON_CreateObject());
  addText(data.get(), "token", token.c_str());
  sodium_memzero(token.data(), token.size());
  return Outcome::success(std::move(data));
}

std::optional<int64_t> Accounts::authenticate(const std::string& token, int64_t nowMs) {
  if (token.empty()) return std::nullopt;
  TokenDigest digest = digestToken(token);
  if (std::optional<int64_t> cached = tokens_.find(digest, nowMs)) return cached;
  // Read before the transaction opens, so a revocation at any later point makes remember discard
  // what this lookup found.
  uint64_t generation = tokens_.generation();
  Transaction tx(db_, Access::kSingleRead);
  Statement find(tx, "SELECT user_id, expires_ms FROM tokens WHERE digest = ? AND expires_ms > ?");
  if (!find.bindBlob(1, digest.data(), digest.size()).bind(2, nowMs).step()) {
    // An entry too old to be trusted may still be in the cache; the database has just disowned it.
    tokens_.drop(digest);
    return std::nullopt;
  }
  int64_t userId = find.integer(0);
  tokens_.remember(digest, userId, find.integer(1), nowMs, generation);
  return userId;
}

uint64_t Accounts::TokenCache::generation() {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

void Accounts::TokenCache::forget(const std::vector<TokenDigest>& digests) {
  // Returning early leaves the generation alone, so a login that revoked nothing does not void
  // lookups in progress.
  if (digests.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++generation_;
  for (const TokenDigest& digest : digests) entries_.erase(digest);
}

void Accounts::TokenCache::drop(const TokenDigest& digest) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The generation is not raised, so lookups of other tokens can still be remembered.
  entries_.erase(digest);
}

// An empty result means "ask the database", not "invalid token". An entry checked at 10'000
// answers from 10'000 to 10'999; at 11'000 or at 9'999 it is passed over.
std::optional<int64_t> Accounts::TokenCache::find(const TokenDigest& digest, int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto entry = entries_.find(digest);
  // Same test as the query: valid while the expiry lies ahead, so a clock set back agrees too.
  if (entry == entries_.end() || entry->second.expiresMs <= nowMs) return std::nullopt;
  // Confirmed too long ago (or the clock went back): the database has the last word.
  if (nowMs - entry->second.checkedMs >= kRecheckMs || nowMs < entry->second.checkedMs) return std::nullopt;
  return entry->second.userId;
}

void Accounts::TokenCache::remember(const TokenDigest& digest, int64_t userId, int64_t expiresMs, int64_t nowMs,
                                    uint64_t generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (generation != generation_) return;
  // Refreshing a digest already present does not grow the map, so it evicts nothing even when the
  // map is full.
  if (entries_.size() >= kMaxEntries && entries_.find(digest) == entries_.end()) {
    forgetExpiredLocked(nowMs);
    // Losing every entry costs only fresh database lookups, as the rows themselves stay.
    if (entries_.size() >= kMaxEntries) entries_.clear();
  }
  entries_[digest] = Entry{userId, expiresMs, nowMs};
}

void Accounts::TokenCache::forgetExpired(int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  forgetExpiredLocked(nowMs);
}

// The caller must hold mutex_. It is not recursive, so remember, which already holds it, calls
// this instead of forgetExpired.
void Accounts::TokenCache::forgetExpiredLocked(int64_t nowMs) {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    // erase returns the following iterator; advancing an erased one would be undefined.
    entry = entry->second.expiresMs <= nowMs ? entries_.erase(entry) : std::next(entry);
  }
}

int Accounts::revokeTokens(int64_t userId) {
  std::vector<TokenDigest> revoked;
  Transaction tx(db_);
  // The digests are collected before the delete, since the cache is keyed by them and the rows are
  // gone afterwards.
  Statement all(tx, "SELECT digest FROM tokens WHERE user_id = ?");
  all.bind(1, userId);
  while (all.step()) {
    std::string_view blob = all.textView(0);
    TokenDigest gone{};
    if (blob.size() == gone.size()) {
      std::memcpy(gone.data(), blob.data(), gone.size());
      revoked.push_back(gone);
    }
  }
  Statement revoke(tx, "DELETE FROM tokens WHERE user_id = ?");
  revoke.bind(1, userId).step();
  int count = tx.changes();
  tx.commit();
  tokens_.forget(revoked);
  return count;
}

Json Accounts::profile(int64_t userId) {
  Transaction tx(db_, Access::kSingleRead);  // profileIn is one statement
  return profileIn(tx, userId);
}

// Works in the caller's transaction, so the profile can be read together with other changes made
// there. Returns a null Json when the user does not exist.
Json Accounts::profileIn(Transaction& tx, int64_t userId) {
  Statement find(tx,
                 "SELECT phone, gender, fertilizer, level, points, yuanbao, nickname, portrait "
                 "FROM users WHERE id = ?");
  if (!find.bind(1, userId).step()) return nullptr;
  Json data(cJSON_CreateObject());
  addText(data.get(), "phone", find.text(0).c_str());
  addNumber(data.get(), "gender", static_cast<double>(find.integer(1)));
  // Hundredths as the nearest double, which cJSON prints with exactly those two decimals.
  addNumber(data.get(), "villageFertilizer", static_cast<double>(find.integer(2)) / kCentsPerUnit);
  addNumber(data.get(), "villageLevel", static_cast<double>(find.integer(3)));
  // The cast makes this a floating-point division: 1234 hundredths become 12.34, not 12.
  addNumber(data.get(), "villagePoint", static_cast<double>(find.integer(4)) / kCentsPerUnit);
  addNumber(data.get(), "yuanBao", static_cast<double>(find.integer(5)) / kCentsPerUnit);
  addText(data.get(), "nickName", find.text(6).c_str());
  addText(data.get(), "portrait", find.text(7).c_str());
  return data;
}

}  // namespace vkdev
