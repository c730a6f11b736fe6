/*
 * Builds JSON by appending to one string as the calls arrive, with no tree in between. Keys and
 * values first go through separate(), which uses two flags to decide whether a comma is due, so no
 * stack of open containers is kept. Nesting is not checked: the caller must balance begin and end
 * calls and follow each key with one value. The append functions do the formatting and change only
 * the string they are given.
 */
#include "devserver/JsonWriter.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace vkdev {

// For {"a":1,"b":2}, key a finds first_ set and writes no comma, the value 1 uses up afterKey_,
// and key b then gets the comma.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_) out_.push_back(',');
  first_ = false;
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  out_.push_back('{');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  out_.push_back('}');
  // The closed container, even an empty one, is now an element of its parent, so whatever follows
  // it needs a comma.
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  separate();
  out_.push_back('[');
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_.push_back(']');
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  appendText(out_, name);
  out_.push_back(':');
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::text(std::string_view value) {
  separate();
  appendText(out_, value);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  separate();
  appendNumber(out_, value);
  return *this;
}

JsonWriter& JsonWriter::cents(int64_t hundredths) {
  separate();
  appendCents(out_, hundredths);
  return *this;
}

// Drops trailing zeros of the fraction: 1200 gives 12, 1250 gives 12.5, 1205 gives 12.05 and -5
// gives -0.05. Negating as unsigned keeps the smallest int64_t from overflowing.
void JsonWriter::appendCents(std::string& out, int64_t hundredths) {
  // Digits by to_chars: no locale can turn the point into a comma.
  uint64_t magnitude = hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
  if (hundredths < 0) out.push_back('-');
  char text[24];
  char* end = std::to_chars(text, text + sizeof text, magnitude / 100).ptr;
  out.append(text, static_cast<size_t>(end - text));
  unsigned fraction = static_cast<unsigned>(magnitude % 100);
  if (fraction == 0) return;
  out.push_back('.');
  out.push_back(static_cast<char>('0' + fraction / 10));
  if (fraction % 10 != 0) out.push_back(static_cast<char>('0' + fraction % 10));
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

// The text goes in unescaped and unchecked, so it must be exactly one complete JSON value; an
// empty one would leave a comma or key with nothing after it.
JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  return *this;
}

void JsonWriter::appendText(std::string& out, std::string_view value) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t plain = 0;  // start of the run of bytes that need no escape
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    // Being unsigned, bytes from 0x80 up do not count as control characters, so UTF-8 passes
    // through unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(value.data() + plain, i - plain);
    plain = i + 1;
    out.push_back('\\');
    switch (c) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '\b': out.push_back('b'); break;
      case '\f': out.push_back('f'); break;
      case '\n': out.push_back('n'); break;
      case '\r': out.push_back('r'); break;
      case '\t': out.push_back('t'); break;
      default:
        out += "u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
    }
  }
  out.append(value.data() + plain, value.size() - plain);
  out.push_back('"');
}

void JsonWriter::appendNumber(std::string& out, double value) {
  if (std::isnan(value) || std::isinf(value)) {
    out += "null";
    return;
  }
  char text[32];
  // Whole numbers below 1e15 are what "%1.15g" prints without an exponent: their digits.
  // Negative zero is left to the general path, which keeps its sign as cJSON does.
  if (std::fabs(value) < 1e15 && std::floor(value) == value && !(value == 0 && std::signbit(value))) {
    char* end = std::to_chars(text, text + sizeof text, static_cast<int64_t>(value)).ptr;
    out.append(text, static_cast<size_t>(end - text));
    return;
  }
  // cJSON: 15 significant digits when they read back within one epsilon, else 17.
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
  double back = 0;
  std::from_chars(text, end, back);
  double larger = std::fmax(std::fabs(back), std::fabs(value));
  // 0.1 + 0.2 prints as 0.3, which is within the tolerance; a third misses it at 15 digits and is
  // printed with 17.
  if (!(std::fabs(back - value) <= larger * DBL_EPSILON)) {
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17).ptr;
  }
  out.append(text, static_cast<size_t>(end - text));
}

}  // namespace vkdev
