// SHA-256 through OpenSSL's EVP one-shot digest.
#include "engine/io/Digest.h"

#include <openssl/evp.h>

#include "engine/base/Log.h"

namespace engine {

std::string Digest::sha256Hex(const void* data, size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // EVP_Digest returns 1 on success. The size test guarantees that a non-empty result has exactly
  // 64 characters.
  if (EVP_Digest(data, length, digest, &size, EVP_sha256(), nullptr) != 1 || size != 32) {
    log("io", "DIGEST: SHA-256 is not available from the crypto library");
    return "";
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High four bits first, the usual hex order: byte 0xA7 gives 'a' and then '7'.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace engine
