// Digest: cryptographic digests of bytes, for names that must not collide (cache files named
// after a URL). Backed by OpenSSL's EVP interface; the engine's only use of it.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

class Digest {
 public:
  Digest() = delete;

  // Lower-case hex of the SHA-256 digest of `length` bytes at `data` (64 characters); empty,
  // with one log line, when the crypto library cannot compute it.
  static std::string sha256Hex(const void* data, size_t length);
  static std::string sha256Hex(const std::string& text) { return sha256Hex(text.data(), text.size()); }
};

}  // namespace engine
