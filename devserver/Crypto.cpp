/*
 * Wraps libsodium's password hashing, random bytes and generic hash; initCrypto() must have
 * succeeded before the other functions are called.
 */
#include "devserver/Crypto.h"

namespace vkdev {

namespace {

std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  // sodium_bin2hex also writes a terminating NUL, so 8 bytes need 17 chars; pop_back() then leaves
  // the 16 digits.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  sodium_memzero(raw.data(), raw.size());
  return hex;
}

}  // namespace

bool initCrypto() { return sodium_init() >= 0; }

std::string hashPassword(const std::string& password, const PasswordCost& cost) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), cost.opslimit, cost.memlimit) != 0) {
    return std::string();
  }
  return std::string(out);
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string newToken() { return randomHex(32); }

TokenDigest digestToken(const std::string& token) {
  TokenDigest digest{};
  // Uses no key and no salt, so the same token gives the same digest each time and can be looked
  // up by it.
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return digest;
}

std::string newOrderNo() { return "VK" + randomHex(8); }

}  // namespace vkdev
