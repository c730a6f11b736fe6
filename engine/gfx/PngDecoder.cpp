// PngDecoder: chunk walk with CRC checks, one-shot inflate, unfiltering and premultiplication.
#include "engine/gfx/PngDecoder.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <vector>

namespace engine {

namespace {

// Cairo's image surfaces take at most this many pixels per side.
constexpr uint32_t kMaxSide = 32767;

uint32_t bigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool isType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// a * c / 255 rounded to nearest, the formula of cairo's PNG reader (bit for bit).
inline uint32_t multiplyAlpha(uint32_t alpha, uint32_t color) {
  const uint32_t t = alpha * color + 0x80;
  return (t + (t >> 8)) >> 8;
}

inline uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

#if defined(__SSE2__)
// The Paeth filter for 4-byte pixels, the four channels of a pixel at once in 16-bit lanes
// (each pixel depends on the one before it, so pixels go one by one). Same choice as paeth():
// a when its distance is the smallest, else b when b's is, else c.
void paeth4(uint8_t* row, const uint8_t* prior, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  for (size_t i = 0; i + 4 <= n; i += 4) {
    int32_t up, raw;
    std::memcpy(&up, prior + i, 4);
    std::memcpy(&raw, row + i, 4);
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(up), zero);
    const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(raw), zero);
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));  // |p - a| = |b - c|
    const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));  // |p - b| = |a - c|
    const __m128i abc = _mm_add_epi16(ac, bc);
    const __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));  // |p - c| = |a + b - 2c|
    const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i takeA = _mm_cmpeq_epi16(pa, least);
    const __m128i takeB = _mm_andnot_si128(takeA, _mm_cmpeq_epi16(pb, least));
    const __m128i takeC = _mm_andnot_si128(_mm_or_si128(takeA, takeB), _mm_set1_epi16(-1));
    const __m128i predicted = _mm_or_si128(_mm_or_si128(_mm_and_si128(takeA, a), _mm_and_si128(takeB, b)),
                                           _mm_and_si128(takeC, c));
    const __m128i out = _mm_and_si128(_mm_add_epi16(x, predicted), _mm_set1_epi16(0xff));
    const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(out, zero));
    std::memcpy(row + i, &packed, 4);
    a = out;
    c = b;
  }
}
#endif

// Reverses the row filter of `row` (n bytes, bpp bytes per pixel) against the row above it.
bool unfilter(uint8_t filter, uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prior[i]);
      return true;
    case 3:
      for (size_t i = 0; i < bpp; ++i) row[i] = uint8_t(row[i] + (prior[i] >> 1));
      for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + ((unsigned(row[i - bpp]) + prior[i]) >> 1));
      return true;
    case 4:
#if defined(__SSE2__)
      if (bpp == 4) {
        paeth4(row, prior, n);
        return true;
      }
#endif
      for (size_t i = 0; i < bpp; ++i) row[i] = uint8_t(row[i] + prior[i]);  // Paeth(0, b, 0) = b
      for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + paeth(row[i - bpp], prior[i], prior[i - bpp]));
      return true;
    default:
      return false;
  }
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

bool decodePngFast(const uint8_t* data, size_t length, Image& out) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!data || length < 8 || std::memcmp(data, kSignature, 8) != 0) return false;

  uint32_t width = 0, height = 0;
  size_t bpp = 0;
  bool seenHeader = false, seenEnd = false, idatDone = false;
  const uint8_t* firstIdat = nullptr;
  size_t firstIdatLength = 0;
  std::vector<uint8_t> joined;  // used only when the pixel stream is split over several chunks
  size_t pos = 8;
  while (pos < length && !seenEnd) {
    if (length - pos < 12) return false;
    const uint32_t chunkLength = bigEndian32(data + pos);
    if (chunkLength > 0x7fffffffu || length - pos - 12 < chunkLength) return false;
    const uint8_t* type = data + pos + 4;
    const uint8_t* body = type + 4;
    const uint32_t crc = bigEndian32(body + chunkLength);
    if (libdeflate_crc32(0, type, size_t(chunkLength) + 4) != crc) return false;
    pos += size_t(chunkLength) + 12;

    if (isType(type, "IHDR")) {
      if (seenHeader || chunkLength != 13) return false;
      seenHeader = true;
      width = bigEndian32(body);
      height = bigEndian32(body + 4);
      const uint8_t depth = body[8], colour = body[9];
      if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
      if (depth != 8 || (colour != 2 && colour != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0) return false;
      bpp = colour == 6 ? 4 : 3;
      continue;
    }
    if (!seenHeader) return false;
    if (isType(type, "IDAT")) {
      if (idatDone) return false;  // pixel data must be one run of chunks
      if (!firstIdat) {
        firstIdat = body;
        firstIdatLength = chunkLength;
      } else {
        if (joined.empty()) joined.assign(firstIdat, firstIdat + firstIdatLength);
        joined.insert(joined.end(), body, body + chunkLength);
      }
      continue;
    }
    if (firstIdat) idatDone = true;
    if (isType(type, "IEND")) {
      seenEnd = true;
    } else if (isType(type, "tRNS")) {
      return false;  // a transparent colour: cairo's reader turns it into alpha
    } else if (!(type[0] & 0x20) && !isType(type, "PLTE")) {
      return false;  // an unknown critical chunk
    }
  }
  if (!seenEnd || !firstIdat) return false;

  const size_t rowBytes = size_t(width) * bpp;
  const size_t rawSize = (rowBytes + 1) * size_t(height);
  const size_t pixelBytes = size_t(width) * 4 * size_t(height);
  // RGBA rows inflate straight into the picture's own memory and are converted in place: a
  // converted row (4 bytes a pixel from the row's start) never reaches the next filtered row,
  // which starts one byte per row further on, and the row above, needed to unfilter, is kept
  // aside. RGB rows are shorter than converted ones, so they inflate into a buffer of their own.
  const bool inPlace = bpp == 4;
  Image image;
  image.width = int(width);
  image.height = int(height);
  image.stride = int(width) * 4;
  std::unique_ptr<uint8_t[]> separate;
  uint8_t* raw = nullptr;
  try {
    // Every byte is written below (the inflated rows, or the converted pixels).
    image.pixels.resizeForOverwrite(inPlace ? rawSize : pixelBytes);
    if (!inPlace) separate.reset(new uint8_t[rawSize]);
  } catch (const std::bad_alloc&) {
    return false;
  }
  raw = inPlace ? image.pixels.data() : separate.get();
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
  if (!inflater) return false;
  const uint8_t* stream = joined.empty() ? firstIdat : joined.data();
  const size_t streamLength = joined.empty() ? firstIdatLength : joined.size();
  // A null "actual size" makes anything but exactly rawSize bytes a failure.
  if (libdeflate_zlib_decompress(inflater.get(), stream, streamLength, raw, rawSize, nullptr) != LIBDEFLATE_SUCCESS)
    return false;

  std::vector<uint8_t> above(rowBytes, 0);  // the row above, unfiltered (zeros above the first)
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* line = raw + size_t(y) * (rowBytes + 1);
    uint8_t* row = line + 1;
    if (!unfilter(line[0], row, above.data(), rowBytes, bpp)) return false;
    std::memcpy(above.data(), row, rowBytes);
    uint8_t* dest = image.pixels.data() + size_t(y) * size_t(image.stride);
    if (bpp == 4) {
      // Left to right, each pixel read whole before its (lower or equal) address is written.
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = row + size_t(x) * 4;
        const uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
        uint32_t v = 0;
        if (a == 255) v = 0xff000000u | (r << 16) | (g << 8) | b;
        else if (a != 0) v = (a << 24) | (multiplyAlpha(a, r) << 16) | (multiplyAlpha(a, g) << 8) | multiplyAlpha(a, b);
        storePixel(dest + size_t(x) * 4, v);
      }
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = row + size_t(x) * 3;
        storePixel(dest + size_t(x) * 4, 0xff000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
      }
    }
  }
  image.pixels.resize(pixelBytes);  // drops the filter bytes' tail; the capacity stays
  out = std::move(image);
  return true;
}

}  // namespace engine
