// Compact JSON written straight into a string, for replies too hot to build as a cJSON tree
// (the land list). The text is byte for byte what cJSON_PrintUnformatted prints for the same
// tree: strings escaped the way cJSON escapes them (other bytes, UTF-8 included, pass through)
// and numbers in cJSON's format, so the two can be mixed and compared. One exception: near
// DBL_MAX cJSON's 15 digits read back as infinity; the writer then keeps 17. The writer checks
// no structure; callers pair begin and end and give every key a value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vkdev {

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // A member name; the next call writes its value.
  JsonWriter& key(std::string_view name);
  JsonWriter& text(std::string_view value);
  // NaN and infinities print as null, as cJSON prints them.
  JsonWriter& number(double value);
  JsonWriter& null();
  // An amount in hundredths, exactly: 8000 prints 80, 250 prints 2.5, 1 prints 0.01 (what
  // cJSON prints for the double nearest to it).
  JsonWriter& cents(int64_t hundredths);
  // Text that is already one JSON value (a printed cJSON tree); written unchanged.
  JsonWriter& raw(std::string_view json);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

  // The escaped, quoted form of value appended to out.
  static void appendText(std::string& out, std::string_view value);
  static void appendCents(std::string& out, int64_t hundredths);
  // cJSON's text of a number appended to out.
  static void appendNumber(std::string& out, double value);

 private:
  void separate();

  std::string out_;
  bool first_ = true;      // nothing written yet in the current array or object
  bool afterKey_ = false;  // a key was written; its value takes no comma
};

}  // namespace vkdev
