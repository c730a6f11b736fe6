// PixelCache: entry files (header page, then the rows), read through a private mapping.
#include "engine/gfx/PixelCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {

// Raised whenever the pixels a source gives change (a decoder or a layer composition that
// rounds otherwise): entries of another version are misses.
constexpr uint32_t kVersion = 1;
constexpr char kMagic[8] = {'V', 'K', 'P', 'I', 'X', 'E', 'L', 'S'};
constexpr uint32_t kByteOrder = 0x01020304u;
// The rows start on a page of their own, so they are mapped in at their place in the file.
constexpr size_t kHeaderBytes = 4096;
constexpr int kMaxSide = 32767;

struct Header {
  char magic[8];
  uint32_t version;
  uint32_t byteOrder;
  int32_t width;
  int32_t height;
  int32_t stride;
  uint32_t pixelChecksum;  // crc32 of the rows
  uint64_t pixelBytes;
  uint8_t digest[32];
  uint32_t headerChecksum;  // crc32 of everything above
};

// A digest that failed to be made is all zeros, and matches nothing.
bool usable(const PixelCache::Digest& digest) {
  for (uint8_t b : digest)
    if (b) return true;
  return false;
}

uint32_t headerChecksum(const Header& h) { return libdeflate_crc32(0, &h, offsetof(Header, headerChecksum)); }

std::string hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

bool writeAll(int fd, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// crc32 of mapped bytes, each part's pages brought in at once by the thread that sums it
// (MADV_POPULATE_READ: the file's pages are mapped as they are, not copied; where the kernel
// lacks it, reading them brings them in). The pages a part touches lie within the mapping.
uint32_t crcOfMapped(const uint8_t* data, size_t size) {
#ifdef MADV_POPULATE_READ
  const size_t page = 4096;
  const uintptr_t from = reinterpret_cast<uintptr_t>(data) & ~uintptr_t(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size + page - 1) & ~uintptr_t(page - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
#endif
  return uint32_t(libdeflate_crc32(0, data, size));
}

// crc32 of the bytes of a mapping; a large picture's parts are summed on up to `threads` threads
// at once and their sums combined (zlib's crc32_combine takes libdeflate's standard CRC-32 sums).
uint32_t checksumOf(const uint8_t* data, size_t size, unsigned threads) {
  constexpr size_t kPartBytes = size_t(4) << 20;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t parts = std::min<size_t>({size_t(threads), size_t(cores), size / kPartBytes});
  if (parts < 2) return crcOfMapped(data, size);
  const size_t each = size / parts;
  std::vector<std::future<uint32_t>> others;
  try {
    for (size_t i = 1; i < parts; ++i) {
      const size_t begin = i * each, length = i + 1 == parts ? size - begin : each;
      others.push_back(
          std::async(std::launch::async, [=] { return crcOfMapped(data + begin, length); }));
    }
  } catch (const std::system_error&) {
    for (std::future<uint32_t>& f : others) f.wait();
    return crcOfMapped(data, size);
  }
  uLong sum = crcOfMapped(data, each);
  for (size_t i = 1; i < parts; ++i) {
    const size_t length = i + 1 == parts ? size - i * each : each;
    sum = crc32_combine(sum, others[i - 1].get(), z_off_t(length));
  }
  return uint32_t(sum);
}

// Undoes the mapping when the last picture showing it is gone.
class Mapping {
 public:
  Mapping(void* base, size_t size) : base_(base), size_(size) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { ::munmap(base_, size_); }
  void* base() const { return base_; }

 private:
  void* base_;
  size_t size_;
};

}  // namespace

PixelCache* PixelCache::getInstance() {
  static PixelCache* instance = new PixelCache();
  return instance;
}

void PixelCache::setFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folder_ = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string PixelCache::folder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return folder_;
}

void PixelCache::setMaxBytes(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxBytes_ = bytes;
}

uint64_t PixelCache::maxBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxBytes_;
}

void PixelCache::prune(const std::string& dir, const std::string& kept) const {
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  struct Kept {
    std::string path;
    uint64_t bytes;
    struct timespec used;
  };
  std::vector<Kept> entries;
  uint64_t total = 0;
  static const std::string kEntry = ".pixels", kPart = ".pixels.tmp";
  while (const struct dirent* e = ::readdir(folder)) {
    const std::string name = e->d_name, path = dir + name;
    const size_t part = name.find(kPart);
    if (part != std::string::npos) {
      // NAME.pixels.tmpPID-SERIAL: left by a writer that is no longer running, it is never renamed.
      char* end = nullptr;
      const long pid = std::strtol(name.c_str() + part + kPart.size(), &end, 10);
      if (pid > 0 && end && *end == '-' && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) ::unlink(path.c_str());
      continue;
    }
    if (name.size() <= kEntry.size() || name.compare(name.size() - kEntry.size(), kEntry.size(), kEntry) != 0) continue;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    total += uint64_t(st.st_size);
    if (path != kept) entries.push_back({path, uint64_t(st.st_size), st.st_mtim});
  }
  ::closedir(folder);
  const uint64_t budget = maxBytes();
  if (total <= budget) return;
  std::sort(entries.begin(), entries.end(), [](const Kept& a, const Kept& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec : a.used.tv_nsec < b.used.tv_nsec;
  });
  for (const Kept& entry : entries) {
    if (total <= budget) break;
    if (::unlink(entry.path.c_str()) == 0 || errno == ENOENT) total -= std::min(total, entry.bytes);
  }
}

std::string PixelCache::pathFor(const std::string& slot) const {
  const std::string dir = folder();
  if (dir.empty()) return "";
  const Digest name = digestOf(slot.data(), slot.size());
  return dir + hex(name.data(), 16) + ".pixels";
}

bool PixelCache::load(const std::string& slot, const Digest& digest, Image& out, unsigned threads) const {
  const std::string path = pathFor(slot);
  if (path.empty() || !usable(digest)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Header h;
  struct stat st;
  const bool headerOk = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        ::pread(fd, &h, sizeof h, 0) == ssize_t(sizeof h) &&
                        std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 && h.version == kVersion &&
                        h.byteOrder == kByteOrder && h.headerChecksum == headerChecksum(h) &&
                        std::memcmp(h.digest, digest.data(), digest.size()) == 0 && h.width > 0 &&
                        h.height > 0 && h.width <= kMaxSide && h.height <= kMaxSide && h.stride == h.width * 4 &&
                        h.pixelBytes == uint64_t(h.stride) * uint64_t(h.height) &&
                        uint64_t(st.st_size) == kHeaderBytes + h.pixelBytes;
  if (!headerOk) {
    ::close(fd);
    return false;
  }
  // Used now: the folder's budget removes the entries used longest ago first.
  ::futimens(fd, nullptr);
  const size_t size = size_t(st.st_size);
  // Private: a write copies that page, the file stays as it is. The pages are brought in by the
  // checksum's threads, each its own part (MAP_POPULATE would do it all on this thread, and on a
  // writable private mapping copy every page).
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (base == MAP_FAILED) return false;
  auto mapping = std::make_shared<Mapping>(base, size);
  uint8_t* pixels = static_cast<uint8_t*>(base) + kHeaderBytes;
  if (checksumOf(pixels, size_t(h.pixelBytes), threads) != h.pixelChecksum) {
    log("gfx", "PIXELS: the kept pixels of %s are damaged; making them again", slot.c_str());
    return false;
  }
  Image image;
  image.width = h.width;
  image.height = h.height;
  image.stride = h.stride;
  image.pixels = PixelBuffer::mapped(std::shared_ptr<void>(mapping, mapping->base()), pixels, size_t(h.pixelBytes));
  out = std::move(image);
  return true;
}

bool PixelCache::store(const std::string& slot, const Digest& digest, const Image& image) const {
  const std::string path = pathFor(slot);
  if (path.empty() || !usable(digest) || image.empty() || image.pixels.size() < kMinBytes || image.stride != image.width * 4 ||
      image.pixels.size() != size_t(image.stride) * size_t(image.height) ||
      kHeaderBytes + uint64_t(image.pixels.size()) > maxBytes())
    return false;
  const std::string dir = folder();
  if (!FileUtils::getInstance()->createDirectory(dir)) return false;
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.byteOrder = kByteOrder;
  h.width = image.width;
  h.height = image.height;
  h.stride = image.stride;
  h.pixelBytes = image.pixels.size();
  h.pixelChecksum = libdeflate_crc32(0, image.pixels.data(), image.pixels.size());
  std::memcpy(h.digest, digest.data(), digest.size());
  h.headerChecksum = headerChecksum(h);
  std::vector<uint8_t> page(kHeaderBytes, 0);
  std::memcpy(page.data(), &h, sizeof h);

  // A name of its own per writer: two starts (or two threads) may store the same slot at once.
  static std::atomic<unsigned> serial{0};
  const std::string temporary = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  ok = ok && writeAll(fd, page.data(), page.size()) && writeAll(fd, image.pixels.data(), image.pixels.size());
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    log("gfx", "PIXELS: cannot keep the pixels of %s in %s: %s", slot.c_str(), dir.c_str(), std::strerror(errno));
    ::unlink(temporary.c_str());
    return false;
  }
  prune(dir, path);
  return true;
}

PixelCache::Digest PixelCache::digestOf(const void* data, size_t size) {
  Hasher hasher;
  hasher.add(data, size);
  return hasher.finish();
}

PixelCache::Hasher::Hasher() : context_(EVP_MD_CTX_new()) {
  if (context_) EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr);
}

PixelCache::Hasher::~Hasher() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void PixelCache::Hasher::add(const void* data, size_t size) {
  if (context_ && size > 0) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size);
}

PixelCache::Digest PixelCache::Hasher::finish() {
  Digest out{};
  unsigned int length = 0;
  if (!context_ || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), out.data(), &length) != 1 ||
      length != out.size())
    out.fill(0);
  return out;
}

}  // namespace engine
