// PixelBuffer: the bytes of an Image. Either memory of its own (from the heap) or a private
// mapping of a file (a decoded picture kept across starts, see PixelCache): the mapping is made
// copy-on-write, so writing into a mapped buffer changes the process's copy of those pages and
// never the file. It behaves like the std::vector<uint8_t> it stands in for (data, size, resize
// with zeros, assign, comparison); a copy is always memory of its own.
// Not thread-safe (as a vector is not): one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(const PixelBuffer& other);
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(const PixelBuffer& other);
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  ~PixelBuffer();

  // `size` bytes at `data` inside a mapping that `keep` holds (and undoes when the last buffer
  // showing it is gone).
  static PixelBuffer mapped(std::shared_ptr<void> keep, uint8_t* data, size_t size);

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool isMapped() const { return mapping_ != nullptr; }
  uint8_t* begin() { return data_; }
  uint8_t* end() { return data_ + size_; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }

  // As std::vector's: new bytes are zero; shrinking keeps the memory. Throws std::bad_alloc.
  void resize(size_t size);
  // The same without clearing the new bytes, for a writer that fills every one of them.
  void resizeForOverwrite(size_t size);
  void assign(size_t size, uint8_t value);
  // A copy of the bytes [first, last), which must not lie in this buffer.
  void assign(const uint8_t* first, const uint8_t* last);
  void clear();

  bool operator==(const PixelBuffer& other) const;
  bool operator!=(const PixelBuffer& other) const { return !(*this == other); }

 private:
  // Memory of its own holding at least `size` bytes, the first `keep` of them kept.
  void reserveOwn(size_t size, size_t keep, bool zeroed);
  void release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;             // of memory of its own; 0 when mapped or empty
  std::shared_ptr<void> mapping_;   // set when the bytes lie in a mapping
};

}  // namespace engine
