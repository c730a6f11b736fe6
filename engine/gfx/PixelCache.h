// PixelCache: decoded pictures kept in files across starts, so that a start maps the pixels of
// its sheets and composed map layers in instead of decoding them again.
//
// An entry is one file in the cache folder (set by the game, off until then): a header, then the
// premultiplied ARGB32 rows. It is named after its slot (a picture's full path, a map layer's
// name) and carries the digest of what the pixels were made from (a sheet's PNG bytes, a layer's
// tiles and tile-set pixels) and a checksum of the pixels. A load hands out the pixels only when
// the header is this version's, the digest is the one asked for, the file has exactly the
// header's size and the pixels match their checksum; anything else (a changed source, another
// version, a truncated or damaged file) is a miss, and the caller makes the picture as before.
// A store writes a new file beside the old one and renames it over: a reader sees the old entry
// or the new one. One entry per slot, and the folder keeps to a budget (kMaxFolderBytes): a store
// that takes it past the budget removes the entries loaded or stored longest ago (a load marks
// its entry's time), so entries of slots the game no longer asks for (the other art folder, a
// content folder that moved) do not pile up; it also removes what a writer that is no longer
// running left half written.
//
// Loaded pixels are a private copy-on-write mapping of the file (PixelBuffer::mapped): the file
// is never written through it, and only the pages a frame reads are brought in.
// Thread-safe (sheets load on several threads at once).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/gfx/Image.h"

namespace engine {

class PixelCache {
 public:
  using Digest = std::array<uint8_t, 32>;  // SHA-256

  static PixelCache* getInstance();

  // The folder of the entries (created on the first store); "" turns the cache off.
  void setFolder(const std::string& folder);
  std::string folder() const;
  bool enabled() const { return !folder().empty(); }

  // Pictures smaller than this are made again rather than kept: a file per small picture costs
  // more than decoding it.
  static constexpr size_t kMinBytes = size_t(1) << 20;
  // The folder's budget: a 1080x1920 start keeps about 90 MB, a 414x736 one about 20 MB.
  static constexpr uint64_t kMaxFolderBytes = uint64_t(256) << 20;
  void setMaxBytes(uint64_t bytes);

  // The picture of `slot` made from what `digest` names; false (and `out` untouched) on a miss.
  // The pixels' checksum is summed on up to `threads` threads (for a caller that has the
  // cores to itself; sheets already load on threads of their own, one each).
  bool load(const std::string& slot, const Digest& digest, Image& out, unsigned threads = 1) const;
  // Keeps `image` as the picture of `slot`; false when it is not kept (cache off, a picture
  // below kMinBytes or above the folder's budget, or the file could not be written: one log
  // line).
  bool store(const std::string& slot, const Digest& digest, const Image& image) const;

  // SHA-256 of bytes, for digests; a Hasher for a digest of several parts. A digest that could
  // not be made is all zeros: load and store refuse it.
  static Digest digestOf(const void* data, size_t size);
  class Hasher {
   public:
    Hasher();
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;
    void add(const void* data, size_t size);
    template <typename T>
    void addValue(const T& value) {
      add(&value, sizeof value);
    }
    Digest finish();

   private:
    void* context_;
  };

  // The file that holds `slot`'s entry (for tests that damage it).
  std::string pathFor(const std::string& slot) const;

 private:
  PixelCache() = default;
  // Removes half-written files of writers that are gone, then the least recently used entries
  // (never `kept`) while the folder holds more than the budget.
  void prune(const std::string& dir, const std::string& kept) const;
  uint64_t maxBytes() const;
  mutable std::mutex mutex_;
  std::string folder_;
  uint64_t maxBytes_ = kMaxFolderBytes;
};

}  // namespace engine
