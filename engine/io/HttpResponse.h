// HttpResponse: the answer to one HttpRequest, handed to its completion on the main thread.
// The response code is the HTTP status, or negative when the exchange did not complete:
//   -1              the request was never sent (method UNKNOWN, empty URL, client shut down);
//   -(curl error)   libcurl's error number, e.g. -7 connection refused, -28 a bound passed
//                   (connect, read silence or whole transfer), -18 body cut short, -56
//                   connection reset, -60 TLS peer not trusted, -52 the connection closed
//                   after a POST, PUT or DELETE went out and before any reply (it is not sent
//                   again: the server may have acted on it).
// A transfer that fails after the status line arrived (a cut-short body, a read timeout in the
// middle) also gets a negative code: a partial body is never reported as a success.
// The body holds every byte received, also on failure (then only for diagnosis).
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/io/HttpRequest.h"

namespace engine {

class HttpResponse : public Ref {
 public:
  // Retains the request.
  explicit HttpResponse(HttpRequest* request);
  ~HttpResponse() override;

  HttpRequest* getHttpRequest() const { return request_; }
  long getResponseCode() const { return code_; }
  const std::vector<char>& getResponseData() const { return data_; }
  // libcurl's text for a failed exchange; empty otherwise.
  const std::string& getErrorBuffer() const { return error_; }
  // The exchange completed with a status in 200..299.
  bool isSucceed() const { return code_ >= 200 && code_ <= 299; }

  void setResponseCode(long code) { code_ = code; }
  void setResponseData(std::vector<char> data) { data_ = std::move(data); }
  void setErrorBuffer(std::string error) { error_ = std::move(error); }

 private:
  HttpRequest* request_;
  long code_ = -1;
  std::vector<char> data_;
  std::string error_;
};

}  // namespace engine
