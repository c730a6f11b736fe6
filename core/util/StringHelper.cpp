/*
 * Edits strings byte by byte, packs them with zlib and writes numbers with grouped digits. The
 * replace and trim functions change the caller's string in place, while the case, limit and number
 * functions return a new one. Both compression directions set up their own z_stream and hand it to
 * runZlib, which drives it to its end and releases it. The number overloads all finish in
 * groupDigits, the signed ones by way of groupSigned, which splits off the sign.
 */
#include "core/util/StringHelper.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAlphabetSize = 62;
// Output chunk of one deflate/inflate call.
constexpr size_t kChunkBytes = 132072;

// stream.msg is null when zlib has no text for the failure; the message then ends after the code.
std::string zlibFailure(const char* what, int code, const z_stream& stream) {
  std::string message = std::string("Exception during zlib ") + what + ": (" + std::to_string(code) + ") ";
  if (stream.msg) message += stream.msg;
  return message;
}

using ZlibStep = int (*)(z_streamp, int);
using ZlibEnd = int (*)(z_streamp);

// Runs `input` through `stream` (set up by deflateInit or inflateInit) with `step` and `flush`,
// one output chunk per call, then releases the stream with `end`. Throws the zlib failure,
// naming `what`, when the stream stops before its end.
std::string runZlib(z_stream& stream, const std::string& input, ZlibStep step, int flush, ZlibEnd end,
                    const char* what) {
  // zlib declares next_in without const but only reads through it, so the caller's string stays
  // unchanged.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  std::string result;
  std::vector<char> chunk(kChunkBytes);
  int code;
  // Z_OK means there is more to do. Empty or truncated input to inflate ends in Z_BUF_ERROR,
  // because a call that can make no progress reports that instead of Z_OK, so the loop cannot
  // spin.
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    code = step(&stream, flush);
    // total_out counts the bytes produced so far and result.size() those already copied, so the
    // difference is what this call left in the chunk: after a full 132072-byte chunk, a total of
    // 150000 appends 17928 bytes.
    if (result.size() < stream.total_out) result.append(chunk.data(), stream.total_out - result.size());
  } while (code == Z_OK);

  // The message is built while the stream still exists and thrown only after end() has released
  // zlib's memory.
  std::string failure = code == Z_STREAM_END ? std::string() : zlibFailure(what, code, stream);
  end(&stream);
  if (!failure.empty()) throw std::runtime_error(failure);
  return result;
}

// Digits of a magnitude grouped by three from the right, with the sign in front.
std::string groupDigits(uint64_t magnitude, bool negative) {
  // Digits come out lowest first, so the text is built backwards and reversed at the end: 45678
  // gives "876 54", then "45 678". The do-while makes 0 come out as "0".
  std::string reversed;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) reversed.push_back(' ');
    reversed.push_back(static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (negative) reversed.push_back('-');
  return std::string(reversed.rbegin(), reversed.rend());
}

// For -5 the unsigned cast gives 2^64 - 5, and subtracting that from 0 wraps round to 5.
std::string groupSigned(int64_t value) {
  // The magnitude of INT64_MIN does not fit in int64_t; compute it unsigned.
  uint64_t magnitude = value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return groupDigits(magnitude, value < 0);
}

}  // namespace

bool StringHelper::replaceString(std::string& s, const std::string& search, const std::string& replacement) {
  size_t at = s.find(search);
  if (at == std::string::npos) return false;
  s.replace(at, search.size(), replacement);
  return true;
}

void StringHelper::replace_all(std::string& s, const std::string& search, const std::string& replacement) {
  // An empty search matches at every position, so the loop below would never end.
  if (search.empty()) return;
  size_t at = 0;
  while ((at = s.find(search, at)) != std::string::npos) {
    s.replace(at, search.size(), replacement);
    at += replacement.size();
  }
}

std::string& StringHelper::ltrim(std::string& s) {
  // isspace is undefined for negative values other than EOF, hence the unsigned char parameter for
  // bytes above 0x7F.
  auto first = std::find_if(s.begin(), s.end(), [](unsigned char c) { return !std::isspace(c); });
  s.erase(s.begin(), first);
  return s;
}

std::string& StringHelper::rtrim(std::string& s) {
  auto last = std::find_if(s.rbegin(), s.rend(), [](unsigned char c) { return !std::isspace(c); });
  // base() points just past the last non-space byte; for an all-space string it equals begin(), so
  // everything is erased.
  s.erase(last.base(), s.end());
  return s;
}

std::string& StringHelper::trim(std::string& s) { return ltrim(rtrim(s)); }

// Pieces are appended; whatever `out` already held stays in front of them.
std::vector<std::string>& StringHelper::split(const std::string& text, char delimiter,
                                              std::vector<std::string>& out) {
  std::istringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, delimiter)) out.push_back(piece);
  return out;
}

std::vector<std::string> StringHelper::split(const std::string& text, char delimiter) {
  std::vector<std::string> out;
  split(text, delimiter, out);
  return out;
}

void StringHelper::genRandomString(char* buffer, int length) {
  if (!buffer || length < 1) return;
  // The loop fills the last slot too, and the terminator then overwrites it: length 8 gives 7
  // characters, length 1 an empty string.
  for (int i = 0; i < length; ++i) buffer[i] = kAlphabet[std::rand() % kAlphabetSize];
  buffer[length - 1] = '\0';
}

std::string StringHelper::compress_string(const std::string& text, int level) {
  // Zeroed allocator fields make zlib use its default memory functions; inflateInit below relies
  // on the same.
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) throw std::runtime_error("deflateInit failed while compressing.");
  return runZlib(stream, text, deflate, Z_FINISH, deflateEnd, "compression");
}

std::string StringHelper::decompress_string(const std::string& compressed) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit failed while decompressing.");
  return runZlib(stream, compressed, inflate, Z_NO_FLUSH, inflateEnd, "decompression");
}

std::string StringHelper::toUpper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string StringHelper::capitalize(std::string s) {
  if (s.empty()) return s;
  std::locale locale;
  s[0] = std::toupper(s[0], locale);
  for (size_t i = 1; i < s.size(); ++i) s[i] = std::tolower(s[i], locale);
  return s;
}

std::string StringHelper::createWithNumberFormat(uint32_t value) { return groupDigits(value, false); }

std::string StringHelper::createWithNumberFormat(int32_t value) { return groupSigned(value); }

std::string StringHelper::createWithNumberFormat(int64_t value) { return groupSigned(value); }

std::string StringHelper::createWithNumberFormat(const char* text) {
  int64_t value = 0;
  if (text) {
    // A failed read leaves 0 (no number) or the saturated limit (overflow), as streams do.
    std::istringstream stream(text);
    stream >> value;
  }
  return groupSigned(value);
}

std::string StringHelper::createWithNumberFormatWithSuffix(int64_t value, const char* suffix) {
  std::string result = groupSigned(value);
  if (suffix) result += suffix;
  return result;
}

std::string StringHelper::createWithLimitText(std::string text, int limit) {
  // Clamping comes before the cast, since a negative int would turn into a huge size_t and nothing
  // would be cut.
  size_t keep = limit < 0 ? 0 : static_cast<size_t>(limit);
  if (text.size() > keep) {
    // The dots come on top of the limit: "abcdefgh" with limit 5 becomes "abcde..", 7 bytes.
    text.resize(keep);
    text += "..";
  }
  return text;
}
