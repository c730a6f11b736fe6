// BaseModel: the interface of every record parsed from backend JSON.
// parseJson fills the record from one JSON object given as text: 0 when the text is JSON and
// the fields were read (missing or mistyped members read as 0 or empty text), -1 when it is not
// JSON, kUnusable (-2) when it is JSON but no usable record: not an object, or an amount (a
// cost, a yield) present as anything but a finite number, which would otherwise read as 0 and
// make an action free. On -1 and kUnusable the record is left as it was.
// Records are created and destroyed through their own types, never deleted through BaseModel.
#pragma once

#include <string>

class BaseModel {
 public:
  static constexpr int kUnusable = -2;

  virtual int parseJson(const std::string& json) = 0;

 protected:
  BaseModel() = default;
  BaseModel(const BaseModel&) = default;
  BaseModel& operator=(const BaseModel&) = default;
  ~BaseModel() = default;
};
