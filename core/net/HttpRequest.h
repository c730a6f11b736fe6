// HttpRequest: one request for the threaded HTTP client (HttpClient.h), a plain value that is
// copied into the client's queue, and HttpMethod, the six methods the client knows.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Network {
namespace Http {

class HttpClient;
struct HttpResult;

// The numbers are part of the interface: HttpRequest::method holds them as an int.
enum HttpMethod {
  DELETE = 1,   // custom method "DELETE", with the body
  PUT = 2,      // custom method "PUT", with the body
  POST = 3,     // a POST, with the body
  PATCH = 4,    // custom method "PATCH", with the body
  GET = 5,      // a GET; a non-empty body turns it into a POST of that body
  HEADERS = 6,  // the URL only (a plain GET; any body is ignored)
};

// What a request does when it has finished. The result and the client are borrowed for the
// call. Queued requests are called back on the client's worker thread, makeRequest's on the
// calling thread.
using HttpCallback = std::function<void(HttpResult*, HttpClient*)>;

struct HttpRequest {
  // Carried along with the request for the caller; the client never reads it.
  std::string label;
  // An HttpMethod; 0 (none of them) after default construction, which makes the transfer fail.
  int method = 0;
  // The full URL, scheme included.
  std::string url;
  // The request body, sent whole (zero bytes included).
  std::string data;
  // 0: collect the body and the response headers in memory; 1: save the response, header lines
  // first, to `filePath`. Any other value keeps no output at all.
  int outputKind = 0;
  // Output file for outputKind 1, opened with mode "w" (created or truncated) by the transfer.
  std::string filePath;
  // Request header lines as "Name: value", in the order they are sent. A line that holds a
  // carriage return or a line feed makes the client refuse the whole request.
  std::vector<std::string> headers;
  // May be empty: nothing is called.
  HttpCallback callback;
};

}  // namespace Http
}  // namespace Network
