// HttpResult: what one finished transfer of the threaded HTTP client produced.
#pragma once

#include <string>
#include <unordered_map>

#include "core/net/HttpRequest.h"

namespace Network {
namespace Http {

struct HttpResult {
  // The HTTP status of the last response; 0 when the transfer failed (no connection, a reply
  // cut short, a refused request, an output file that could not be opened).
  long code = 0;
  // The response body (empty for a save-to-file request, and for a queued request whose status
  // is not in the 200s).
  std::string body;
  // Response header name → value, names as sent; a later line replaces an earlier one of the
  // same name. Lines without exactly one colon (the status line, a Date with a time of day) are
  // not kept. Empty for a save-to-file request, whose headers went into the file.
  std::unordered_map<std::string, std::string> headers;
  // A copy of the request.
  HttpRequest request;
  // libcurl's text for a transfer that failed (no connection, a bound passed, a reply cut
  // short, a refused request), e.g. "Operation timed out after 200 milliseconds with 0 bytes
  // received"; empty when a response arrived whole.
  std::string error;
};

}  // namespace Http
}  // namespace Network
