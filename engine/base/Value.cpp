/*
 * Stores one dynamically typed value as a type tag beside a number union, a string and two owned
 * containers, and converts it on reading. The tag decides which storage counts, so constructors,
 * moves and the mutable accessors keep the two in step. Numeric reads go through asDouble and are
 * then narrowed with saturation. The ForKey helpers look a key up in a map and apply the same
 * conversions.
 */
#include "engine/base/Value.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <strings.h>

#include "engine/base/NumberText.h"

namespace engine {
namespace {

// The const accessors return references, so the empty result for a value of another type needs
// storage that outlives the call.
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;

// Parses the leading number of `text` as strtod does ("12", " -3.5", "1e3", "7 apples");
// 0 for text that does not start with a number and for "nan".
double parseNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  double v = strtodC(begin, &end);
  if (end == begin || std::isnan(v)) return 0.0;
  return v;
}

int saturateToInt(double v) {
  if (std::isnan(v)) return 0;
  // The limits are tested before the cast because converting an out-of-range double to int is
  // undefined: 3e9 gives 2147483647, and -1.9 gives -1.
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);  // toward zero
}

float saturateToFloat(double v) {
  // Doubles beyond float range become infinities explicitly. NaN fails both comparisons and passes
  // through the cast as NaN.
  if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

template <class T>
std::string shortest(T v, int maxDigits) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buffer[64];
  // Precision grows until the text reads back as the same value. 0.1f stops at six digits with
  // "0.1"; 16777216.f needs eight. The callers' limits of 9 and 17 digits are enough to round-trip
  // any finite float or double.
  for (int digits = 6; digits <= maxDigits; ++digits) {
    snprintfC(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(v));
    if (static_cast<T>(strtodC(buffer, nullptr)) == v) break;
  }
  return buffer;
}

}  // namespace

const Value Value::Null;

Value::Value(bool v) : type_(Type::BOOLEAN) { num_.b = v; }
Value::Value(int v) : type_(Type::INTEGER) { num_.i = v; }
Value::Value(float v) : type_(Type::FLOAT) { num_.f = v; }
Value::Value(double v) : type_(Type::DOUBLE) { num_.d = v; }
Value::Value(const char* v) : type_(Type::STRING), str_(v ? v : "") {}
Value::Value(std::string v) : type_(Type::STRING), str_(std::move(v)) {}
// A VECTOR tag goes with a non-null vec_, and MAP with a non-null map_; the accessors and
// operator== dereference them without a check.
Value::Value(ValueVector v) : type_(Type::VECTOR), vec_(new ValueVector(std::move(v))) {}
Value::Value(ValueMap v) : type_(Type::MAP), map_(new ValueMap(std::move(v))) {}
Value::Value(const Value& o) { copyFrom(o); }
Value::Value(Value&& o) noexcept
    : type_(o.type_), num_(o.num_), str_(std::move(o.str_)), vec_(std::move(o.vec_)), map_(std::move(o.map_)) {
  // The moved-from value has lost its container, so its tag must drop to NONE or a later read
  // would dereference null.
  o.type_ = Type::NONE;
}
Value& Value::operator=(const Value& o) {
  if (this != &o) {
    // The copy is made first because `o` may sit inside this value's own vector or map, as in v =
    // v.asValueVector()[0], and would be destroyed by overwriting in place.
    Value copy(o);
    *this = std::move(copy);
  }
  return *this;
}
Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    type_ = o.type_;
    num_ = o.num_;
    str_ = std::move(o.str_);
    vec_ = std::move(o.vec_);
    map_ = std::move(o.map_);
    o.type_ = Type::NONE;
  }
  return *this;
}
Value::~Value() = default;

void Value::clear() {
  type_ = Type::NONE;
  num_.d = 0;
  str_.clear();
  vec_.reset();
  map_.reset();
}

void Value::copyFrom(const Value& o) {
  type_ = o.type_;
  num_ = o.num_;
  str_ = o.str_;
  // Containers are cloned, nested values included, so changing one copy leaves the other as it
  // was.
  vec_.reset(o.vec_ ? new ValueVector(*o.vec_) : nullptr);
  map_.reset(o.map_ ? new ValueMap(*o.map_) : nullptr);
}

double Value::asDouble() const {
  switch (type_) {
    case Type::BOOLEAN: return num_.b ? 1.0 : 0.0;
    case Type::INTEGER: return num_.i;
    case Type::FLOAT: return num_.f;
    case Type::DOUBLE: return num_.d;
    case Type::STRING: return parseNumber(str_);
    default: return 0.0;
  }
}

int Value::asInt() const {
  if (type_ == Type::INTEGER) return num_.i;
  return saturateToInt(asDouble());
}

float Value::asFloat() const {
  if (type_ == Type::FLOAT) return num_.f;
  return saturateToFloat(asDouble());
}

bool Value::asBool() const {
  switch (type_) {
    case Type::BOOLEAN: return num_.b;
    case Type::INTEGER: return num_.i != 0;
    case Type::FLOAT: return num_.f != 0.f;
    case Type::DOUBLE: return num_.d != 0.0;
    // Text is compared, not parsed: "0.0" and "no" are true, although both read as 0 through
    // asInt.
    case Type::STRING: return !(str_.empty() || str_ == "0" || strcasecmp(str_.c_str(), "false") == 0);
    default: return false;
  }
}

std::string Value::asString() const {
  switch (type_) {
    case Type::BOOLEAN: return num_.b ? "true" : "false";
    case Type::INTEGER: return std::to_string(num_.i);
    case Type::FLOAT: return shortest(num_.f, 9);
    case Type::DOUBLE: return shortest(num_.d, 17);
    case Type::STRING: return str_;
    default: return "";
  }
}

const ValueVector& Value::asValueVector() const { return type_ == Type::VECTOR ? *vec_ : kEmptyVector; }
const ValueMap& Value::asValueMap() const { return type_ == Type::MAP ? *map_ : kEmptyMap; }

ValueVector& Value::asValueVector() {
  // Asking for another type discards the current content, so read the old value before calling
  // this. The reference returned is the live storage, and edits through it change this value.
  if (type_ != Type::VECTOR) {
    clear();
    type_ = Type::VECTOR;
    vec_.reset(new ValueVector);
  }
  return *vec_;
}

ValueMap& Value::asValueMap() {
  if (type_ != Type::MAP) {
    clear();
    type_ = Type::MAP;
    map_.reset(new ValueMap);
  }
  return *map_;
}

bool Value::operator==(const Value& o) const {
  // No conversion takes place here: the int 1, the float 1 and the string "1" are all unequal. A
  // NaN is unequal even to itself.
  if (type_ != o.type_) return false;
  switch (type_) {
    case Type::NONE: return true;
    case Type::BOOLEAN: return num_.b == o.num_.b;
    case Type::INTEGER: return num_.i == o.num_.i;
    case Type::FLOAT: return num_.f == o.num_.f;
    case Type::DOUBLE: return num_.d == o.num_.d;
    case Type::STRING: return str_ == o.str_;
    case Type::VECTOR: return *vec_ == *o.vec_;
    case Type::MAP: return *map_ == *o.map_;
  }
  return false;
}

// The result refers to the map's entry or to `fallback` itself, so it must not be used after
// either is gone; a temporary passed as fallback lasts only until the end of the calling
// statement.
const Value& valueForKey(const ValueMap& map, const std::string& key, const Value& fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

int intForKey(const ValueMap& map, const std::string& key, int fallback) {
  auto it = map.find(key);
  // The fallback covers only a missing key. With a fallback of 5, a key holding "abc" or null
  // still gives 0.
  return it == map.end() ? fallback : it->second.asInt();
}

float floatForKey(const ValueMap& map, const std::string& key, float fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second.asFloat();
}

double doubleForKey(const ValueMap& map, const std::string& key, double fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second.asDouble();
}

bool boolForKey(const ValueMap& map, const std::string& key, bool fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second.asBool();
}

// Returning by value lets the default fallback be a temporary.
std::string stringForKey(const ValueMap& map, const std::string& key, const std::string& fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second.asString();
}

}  // namespace engine
