/*
 * Both directions work one code point at a time: the loop decodes and checks a unit or byte
 * sequence, then an append helper writes it in the other encoding. The helpers check no ranges
 * themselves, so the loops must pass them only legal code points or U+FFFD. No state is kept
 * between calls, and a null pointer gives an empty result.
 */
#include "engine/jni/Utf16Conversion.h"

namespace engine {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void appendUtf16(std::vector<uint16_t>& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<uint16_t>(cp));
  } else {
    // The 20 bits left split into two halves of ten: U+1F600 leaves 0xF600, giving 0xD800 + 0x3D =
    // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

bool isHighSurrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::string utf16ToUtf8(const uint16_t* units, size_t count) {
  std::string out;
  if (!units) return out;
  // Worst case: a lone unit needs up to three bytes, a surrogate pair four for its two units.
  out.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) {
    uint16_t u = units[i];
    if (isHighSurrogate(u) && i + 1 < count && isLowSurrogate(units[i + 1])) {
      char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      appendUtf8(out, cp);
      ++i;
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

std::vector<uint16_t> utf8ToUtf16(const char* bytes, size_t count) {
  std::vector<uint16_t> out;
  if (!bytes) return out;
  out.reserve(count);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < count) {
    unsigned char lead = b[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    size_t length;
    char32_t cp;
    // Smallest code point that needs this length; a lower result is overlong, as E0 80 80 would be
    // for 0.
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
      appendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < length && i + k < count && isContinuation(b[i + k]); ++k) cp = (cp << 6) | (b[i + k] & 0x3F);
    // A short sequence is replaced once and the scan resumes at the byte that broke it.
    if (k < length || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      appendUtf16(out, kReplacement);
      // E2 82 41 stops at k = 2: one U+FFFD stands for E2 82, and 41 is then read as 'A'. A
      // complete but illegal sequence, such as ED A0 80, is skipped whole.
      i += (k < length) ? k : length;
      continue;
    }
    appendUtf16(out, cp);
    i += length;
  }
  return out;
}

}  // namespace engine
