/*
 * Makes requests owned by the autorelease pool and copies body bytes into them; null or zero
 * length empties the body.
 */
#include "engine/io/HttpRequest.h"

namespace engine {

HttpRequest* HttpRequest::create() {
  auto* request = new HttpRequest;
  request->autorelease();
  return request;
}

void HttpRequest::setRequestData(const char* data, size_t length) {
  if (data && length > 0) {
    data_.assign(data, data + length);
  } else {
    data_.clear();
  }
}

}  // namespace engine
