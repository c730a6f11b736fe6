// PixelBuffer: heap memory through malloc/calloc (so a cleared picture of many pages comes from
// the kernel's zero pages, with no pass of its own), or a shared mapping.
#include "engine/gfx/PixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace engine {

// Holds one run of bytes that is either a malloc block or part of a shared mapping, and mapping_
// decides which: when it is set, capacity_ is 0 and data_ must not be freed. Growth that does not
// fit goes through reserveOwn, which moves the bytes to the heap, so a mapped buffer stops being
// mapped once it grows. It leaves size_ at 0 after a move, and the callers set it afterwards.
PixelBuffer::PixelBuffer(const PixelBuffer& other) {
  if (other.size_ == 0) return;
  reserveOwn(other.size_, 0, false);
  std::memcpy(data_, other.data_, other.size_);
  size_ = other.size_;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_), mapping_(std::move(other.mapping_)) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
  if (this != &other) {
    // The copy is made first, so a bad_alloc here leaves this buffer as it was.
    PixelBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    mapping_ = std::move(other.mapping_);
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

PixelBuffer::~PixelBuffer() { release(); }

PixelBuffer PixelBuffer::mapped(std::shared_ptr<void> keep, uint8_t* data, size_t size) {
  PixelBuffer out;
  if (!keep || !data || size == 0) return out;
  out.data_ = data;
  out.size_ = size;
  out.mapping_ = std::move(keep);
  return out;
}

void PixelBuffer::release() {
  // Must be tested before the reset below, which would make mapped bytes look like a heap block.
  if (!mapping_) std::free(data_);
  mapping_.reset();
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void PixelBuffer::reserveOwn(size_t size, size_t keep, bool zeroed) {
  if (!mapping_ && size <= capacity_) return;
  // Fresh memory when nothing is kept: calloc hands out large blocks as zero pages untouched.
  uint8_t* fresh = static_cast<uint8_t*>(zeroed && keep == 0 ? std::calloc(size, 1) : std::malloc(size));
  if (!fresh) throw std::bad_alloc();
  if (keep > 0) std::memcpy(fresh, data_, keep);
  if (zeroed && keep > 0) std::memset(fresh + keep, 0, size - keep);
  // Only now, since the old bytes were the source of the copy and must survive a failed
  // allocation.
  release();
  data_ = fresh;
  capacity_ = size;
}

void PixelBuffer::resize(size_t size) {
  if (size <= size_) {
    size_ = size;
    return;
  }
  if (mapping_ || size > capacity_) {
    reserveOwn(size, size_, true);
  } else {
    // Shrinking leaves old bytes behind: going from 10 to 4 and back to 10 clears bytes 4 to 9.
    std::memset(data_ + size_, 0, size - size_);
  }
  // reserveOwn released and reset the size along with the old memory.
  size_ = size;
}

void PixelBuffer::resizeForOverwrite(size_t size) {
  if (size <= size_) {
    size_ = size;
    return;
  }
  if (mapping_ || size > capacity_) reserveOwn(size, size_, false);
  size_ = size;
}

void PixelBuffer::assign(size_t size, uint8_t value) {
  if (value == 0 && (mapping_ || size > capacity_)) {
    // Released before allocating, so both blocks never coexist; if the allocation throws, the
    // buffer is left empty.
    release();
    if (size > 0) reserveOwn(size, 0, true);
  } else {
    if (mapping_ || size > capacity_) {
      release();
      reserveOwn(size, 0, false);
    }
    if (size > 0) std::memset(data_, value, size);
  }
  size_ = size;
}

void PixelBuffer::assign(const uint8_t* first, const uint8_t* last) {
  const size_t size = size_t(last - first);
  // With size_ at 0, growing copies none of the old bytes.
  resizeForOverwrite(0);
  resizeForOverwrite(size);
  if (size > 0) std::memcpy(data_, first, size);
}

void PixelBuffer::clear() { size_ = 0; }

bool PixelBuffer::operator==(const PixelBuffer& other) const {
  // Empty buffers may have null data_, which memcmp must not be given.
  return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
}

}  // namespace engine
