// The result of one backend operation: the reply envelope's "code", "message" and "data".
// Code 0 is success; every other code comes with a short message in the game's own words.
#pragma once

#include "devserver/Json.h"

#include <string>
#include <utility>

namespace vkdev {

// Envelope codes. 1002 is fixed by the client (it ends the session); the others are ours.
enum ReplyCode : int {
  kOk = 0,
  kBadRequest = 400,          // body not JSON, a member missing or of the wrong type
  kNotFound = 404,            // no such endpoint
  kMethodNotAllowed = 405,    // endpoint exists, other method
  kTooLarge = 413,            // body over the size limit
  kHeadTooLarge = 431,        // request head over its size or header-count limit
  kServerError = 500,         // storage failure
  kBusy = 503,                // every login hashing slot taken and the waiting line full
  kWrongPassword = 1001,      // unknown phone or wrong password (deliberately the same)
  kTokenInvalid = 1002,       // missing, unknown or expired f-token
  kLoginLocked = 1003,        // too many failed logins for the phone or the address
  kNotEnoughPoints = 2001,
  kNotEnoughFertilizer = 2002,
  kLandAlreadyOpen = 2003,
  kLandClosed = 2004,
  kParcelBusy = 2005,         // something already grows on the parcel
  kCropNotRipe = 2006,
  kNoSuchCrop = 2007,         // order number unknown to this player, or already harvested
  kNotEnoughFruit = 2008,
  kNoSuchRecovery = 2009,
  kAlreadyRecovered = 2010,
};

struct Outcome {
  int code = kOk;
  std::string message;
  Json data;             // null prints as JSON null
  std::string dataText;  // data already written as JSON text (JsonWriter); used instead when set

  static Outcome success(Json data) {
    Outcome outcome;
    outcome.message = "成功";
    outcome.data = std::move(data);
    return outcome;
  }
  static Outcome successText(std::string dataText) {
    Outcome outcome;
    outcome.message = "成功";
    outcome.dataText = std::move(dataText);
    return outcome;
  }
  static Outcome failure(int code, std::string message) {
    Outcome outcome;
    outcome.code = code;
    outcome.message = std::move(message);
    return outcome;
  }
};

}  // namespace vkdev
