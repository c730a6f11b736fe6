// Password hashing and session tokens (libsodium). Passwords are kept only as
// crypto_pwhash_str strings; tokens are handed to the client once and kept only as a digest.
#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>
#include <string>

namespace vkdev {

// Cost of a new password hash. The default is libsodium's interactive level; tests may lower
// it to the minimum to stay fast. Verification always uses the cost stored in the hash.
struct PasswordCost {
  unsigned long long opslimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  size_t memlimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  static PasswordCost minimum() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }
};

using TokenDigest = std::array<unsigned char, crypto_generichash_BYTES>;

// Initialises libsodium once; false when it cannot (no entropy source).
bool initCrypto();
// Empty text when hashing fails (out of memory).
std::string hashPassword(const std::string& password, const PasswordCost& cost);
bool verifyPassword(const std::string& hash, const std::string& password);
// 32 random bytes as 64 lowercase hex digits.
std::string newToken();
TokenDigest digestToken(const std::string& token);
// 16 random hex digits after a fixed prefix; uniqueness is enforced by the database too.
std::string newOrderNo();

}  // namespace vkdev
