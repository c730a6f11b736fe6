// Faults on demand for the game's endpoints: what the admin console arms so a tester can see
// how a client meets a broken backend. One fault per endpoint at a time, for its next `count`
// requests or until cleared. A fault either lets the game action run and spoils its reply
// (`apply`), or answers without running it; a reset or no reply after an applied action is what
// shows a client's at-most-once handling. Thread-safe.
//
// What each kind does (apply's default in brackets):
//   delay         the reply waits delayMs [applied]
//   reset         the connection is reset (RST) before any byte of the reply [not applied]
//   silence       no byte is ever written; closed when the client gives up [not applied]
//   http500       HTTP 500 with the server-error envelope [not applied]
//   null-data     "data" becomes null [applied]
//   no-message    the envelope has no "message" [applied]
//   null-message  "message" becomes null [applied]
//   wrong-type    each member named in `field` (anywhere in the envelope) gets another type: a
//                 text becomes a number, a number, true or false a text, an object or array
//                 the text "wrong"; `field` "*" does that to every value inside "data" (arrays
//                 and objects keep their shape) [applied]
//   out-of-range  each number named in `field` ("*": every number inside "data") becomes
//                 `value`, a JSON number written as given (default 1e999, past any double)
//                 [applied]
//   session-ended the envelope code 1002 of an ended session [not applied]
// An unapplied action's reply, before the kind spoils it, is the server-error envelope
// {"code":500,"message":...,"data":null}.
#pragma once

#include "devserver/HttpServer.h"
#include "devserver/Json.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vkdev {

enum class FaultKind { kDelay, kReset, kSilence, kHttp500, kNullData, kNoMessage, kNullMessage, kWrongType,
                       kOutOfRange, kSessionEnded };

struct Fault {
  std::string endpoint;  // the path after "/dz/bteu/"
  FaultKind kind = FaultKind::kHttp500;
  bool apply = false;
  int64_t remaining = -1;  // requests left; -1 until cleared
  int delayMs = 0;
  std::string field;
  std::string value = "1e999";

  const char* kindName() const;
  // "reset", "null-data (action applied)": how the log names it.
  std::string describe() const;
};

class FaultTable {
 public:
  static constexpr int kMaxDelayMs = 120'000;

  // A fault from the console's JSON ({"endpoint","kind","count","apply","delayMs","field",
  // "value"}); false with *error when a member is missing or wrong.
  static bool parse(const cJSON* body, Fault* fault, std::string* error);
  // Replaces any fault armed on the same endpoint.
  void arm(Fault fault);
  // False when none was armed there. clearAll returns how many went.
  bool clear(const std::string& endpoint);
  size_t clearAll();
  // The fault for a request of that endpoint (the path after "/dz/bteu/"), counted as used.
  std::optional<Fault> take(const std::string& endpoint);
  // Array of the armed faults.
  Json list();

  // The reply to send instead of running the action (apply false).
  static HttpResponse unappliedReply();
  // Spoils a reply as the fault says (the reply of the action, or unappliedReply()).
  static void spoil(const Fault& fault, HttpResponse& response);

 private:
  std::mutex mutex_;
  std::map<std::string, Fault> armed_;
};

}  // namespace vkdev
