// Value: a small dynamic value as map and sheet loaders deliver it (TMX properties, plist
// dictionaries). Conversions are lenient the way those files need: the string "12" reads as the
// int 12, "1.9" as the int 1 (toward zero), "2.5" as the float 2.5; text that is not a number
// reads as 0; numbers beyond int range saturate instead of overflowing.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Value;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueVector = std::vector<Value>;

class Value {
 public:
  enum class Type { NONE, BOOLEAN, INTEGER, FLOAT, DOUBLE, STRING, VECTOR, MAP };

  Value() = default;
  explicit Value(bool v);
  explicit Value(int v);
  explicit Value(float v);
  explicit Value(double v);
  explicit Value(const char* v);
  explicit Value(std::string v);
  explicit Value(ValueVector v);
  explicit Value(ValueMap v);
  Value(const Value& o);
  Value(Value&& o) noexcept;
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept;
  ~Value();

  static const Value Null;

  Type getType() const { return type_; }
  bool isNull() const { return type_ == Type::NONE; }

  // Numbers: bool reads as 0/1, strings are parsed ("12", "1.9", " 3 ", "1e3"); null, vector,
  // map and unparsable text read as 0.
  int asInt() const;
  float asFloat() const;
  double asDouble() const;
  // true for non-zero numbers and for text other than "", "0" and "false" (any case).
  bool asBool() const;
  // Numbers in their shortest form that reads back the same ("2.5", "12"); bools as
  // "true"/"false"; null, vector and map as "".
  std::string asString() const;
  // The contained vector or map; an empty one for other types.
  const ValueVector& asValueVector() const;
  const ValueMap& asValueMap() const;
  ValueVector& asValueVector();  // converts this value into an empty vector if it holds another type
  ValueMap& asValueMap();        // likewise for a map

  bool operator==(const Value& o) const;
  bool operator!=(const Value& o) const { return !(*this == o); }

 private:
  void clear();
  void copyFrom(const Value& o);

  Type type_ = Type::NONE;
  union {
    bool b;
    int i;
    float f;
    double d;
  } num_{};
  std::string str_;
  std::unique_ptr<ValueVector> vec_;
  std::unique_ptr<ValueMap> map_;
};

// Reads `key` from `map`; a missing key gives the caller's fallback. Present keys convert as
// the Value conversions above.
const Value& valueForKey(const ValueMap& map, const std::string& key, const Value& fallback = Value::Null);
int intForKey(const ValueMap& map, const std::string& key, int fallback = 0);
float floatForKey(const ValueMap& map, const std::string& key, float fallback = 0.f);
double doubleForKey(const ValueMap& map, const std::string& key, double fallback = 0.0);
bool boolForKey(const ValueMap& map, const std::string& key, bool fallback = false);
std::string stringForKey(const ValueMap& map, const std::string& key, const std::string& fallback = "");

}  // namespace engine
