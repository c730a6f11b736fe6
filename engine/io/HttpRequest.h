// HttpRequest: one request for the HttpClient — URL, method, header lines, body, a tag for the
// caller and the completion callback. Reference counted; HttpClient::send retains it until the
// completion has run. Main thread only (the client copies what it sends).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
 public:
  // The numeric values are the method codes of the backend protocol.
  enum class Type { GET = 0, POST = 1, PUT = 2, DELETE_ = 3, UNKNOWN = 4 };
  // The response is borrowed for the call; retain it to keep it.
  using Callback = std::function<void(HttpClient*, HttpResponse*)>;

  HttpRequest() = default;
  // A new request with one reference owned by the autorelease pool.
  static HttpRequest* create();

  void setUrl(const std::string& url) { url_ = url; }
  const std::string& getUrl() const { return url_; }
  // UNKNOWN (the default) is never sent: the completion gets a negative code.
  void setRequestType(Type type) { type_ = type; }
  Type getRequestType() const { return type_; }
  // Whole header lines ("Name:value"), sent in this order after libcurl's own Host/Accept.
  void setHeaders(const std::vector<std::string>& headers) { headers_ = headers; }
  const std::vector<std::string>& getHeaders() const { return headers_; }
  // Body bytes, copied; may hold zero bytes. Sent for POST, PUT and DELETE; a GET sends none.
  void setRequestData(const char* data, size_t length);
  const std::vector<char>& getRequestData() const { return data_; }
  // A request that changes something on the server must reach it at most once. When a kept-alive
  // connection dies after the request went out, libcurl would send it again on a new one; for
  // such a request that second send is refused and the request fails instead. POST, PUT and
  // DELETE are always treated so; a GET only when marked (a GET may still change the server).
  void setSendOnce(bool sendOnce) { sendOnce_ = sendOnce; }
  bool isSendOnce() const { return sendOnce_ || (type_ != Type::GET && type_ != Type::UNKNOWN); }
  void setTag(const std::string& tag) { tag_ = tag; }
  const std::string& getTag() const { return tag_; }
  void setResponseCallback(Callback callback) { callback_ = std::move(callback); }
  const Callback& getResponseCallback() const { return callback_; }

 private:
  std::string url_;
  Type type_ = Type::UNKNOWN;
  bool sendOnce_ = false;
  std::vector<std::string> headers_;
  std::vector<char> data_;
  std::string tag_;
  Callback callback_;
};

}  // namespace engine
