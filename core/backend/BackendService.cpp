/*
 * Sends API requests to the backend in turn. send queues a request and passes the head of the
 * queue to the HTTP client only while waitingRequests is empty; onResponded matches the reply to
 * its request by name, lets it run its callbacks, then calls send(nullptr) to start the next.
 * Those callbacks may retry or cancel the very request being handled, so handling and handlingFate
 * put off its deletion until they have returned.
 */
#include "core/backend/BackendService.h"

#include <algorithm>

#include "core/backend/BaseApi.h"
#include "core/services/GameControllerService.h"
#include "engine/base/Log.h"
#include "engine/io/HttpClient.h"
#include "engine/io/HttpRequest.h"
#include "engine/io/HttpResponse.h"
#include "vk/BuildSettings.h"

namespace {

constexpr int kTimeoutSeconds = 20;

engine::HttpRequest::Type toHttpType(int method) {
  // The cast keeps the number, so the two enums must agree value for value from GET to NONE.
  if (method < BaseApi::GET || method > BaseApi::NONE) return engine::HttpRequest::Type::UNKNOWN;
  return static_cast<engine::HttpRequest::Type>(method);
}

}  // namespace

// Never deleted, so the `this` captured by the response callbacks stays valid.
BackendService* BackendService::getInstance() {
  static BackendService* instance = new BackendService();
  return instance;
}

BackendService::BackendService() : baseUrl(vk::build::kBackendUrl), probeUrl(vk::build::kProbeUrl) {
  engine::HttpClient::getInstance()->setTimeoutForConnect(kTimeoutSeconds);
  engine::HttpClient::getInstance()->setTimeoutForRead(kTimeoutSeconds);
}

// A null request just starts the next queued one. True means that some request went out, not
// necessarily the one passed in: with A waiting, send(B) queues B and returns false, and B leaves
// after A's reply.
bool BackendService::send(BaseApi* request) {
  if (request) requestQueue.push_back(request);
  if (requestQueue.empty() || !waitingRequests.empty()) {
    _doActiveCallback();
    return false;
  }
  BaseApi* head = requestQueue.front();
  std::string path = head->name();
  std::string body = head->getRequestData();

  auto* http = new engine::HttpRequest();
  http->setUrl(baseUrl + path);
  http->setRequestType(toHttpType(head->getRequestType()));
  http->setSendOnce(head->changesBackend());
  http->setHeaders(head->getHeaders());
  http->setRequestData(body.data(), body.size());
  // onResponded finds the request by comparing this tag with name(), so name() must not change
  // while the request waits.
  http->setTag(path);
  http->setResponseCallback(
      [this](engine::HttpClient* client, engine::HttpResponse* response) { onResponded(client, response); });
  engine::HttpClient::getInstance()->send(http);
  http->release();

  // Counts sends, the first included: a request starting at 3 holds 2, 1 and 0 after its sends,
  // and a retry needs at least 1, so it goes out three times at most.
  head->retryCount -= 1;
  waitingRequests.push_back(head);
  requestQueue.pop_front();
  _doActiveCallback();
  return true;
}

void BackendService::onResponded(engine::HttpClient* /*client*/, engine::HttpResponse* response) {
  if (!response) return;
  engine::HttpRequest* http = response->getHttpRequest();
  std::string tag = http ? http->getTag() : std::string();
  auto found = std::find_if(waitingRequests.begin(), waitingRequests.end(),
                            [&tag](BaseApi* request) { return request->name() == tag; });
  if (found == waitingRequests.end()) {
    // Reached, for example, when cancelAllRequests removed the request while its HTTP call was
    // still running. The queue is still moved on.
    engine::log("main", "BACKEND: reply for no waiting request (%s)", tag.c_str());
    send(nullptr);
    return;
  }

  BaseApi* request = *found;
  handling = request;
  handlingFate = HandlingFate::kAnswered;
  long code = response->getResponseCode();
  // Negative codes mean that no reply came. Any other code, an HTTP error such as 404 included,
  // goes to the request with its body.
  if (code < 0) {
    engine::log("main", "BACKEND: %s failed without a reply (%ld)", tag.c_str(), code);
    request->reportError(static_cast<int>(code), BaseApi::kConnectionFailedMessage);
  } else {
    const std::vector<char>& data = response->getResponseData();
    request->onResponded(std::string(data.begin(), data.end()));
  }
  handling = nullptr;

  // The callbacks may have cancelled the request or sent it again (retry).
  if (handlingFate == HandlingFate::kAnswered) {
    // Searched again because callbacks may have changed the list and made `found` invalid. The
    // fate kAnswered means the request is still in it.
    waitingRequests.erase(std::find(waitingRequests.begin(), waitingRequests.end(), request));
    if (request->autoreleaseFlag) delete request;
  } else if (handlingFate == HandlingFate::kCancelled) {
    // A cancelled request is deleted whatever its autoreleaseFlag. One sent again is in a list
    // once more and must live on.
    delete request;
  }
  send(nullptr);
}

// Takes the request off the waiting list first, since send starts nothing while that list has an
// entry. The retry joins the back of the queue: with B queued, a retried A goes out after B. True
// also covers a request given up for lack of retries.
bool BackendService::retryRequestOrCheckInternet() {
  if (waitingRequests.empty()) return false;
  BaseApi* request = waitingRequests.front();
  waitingRequests.pop_front();
  if (request->retryCount >= 1) {
    if (request == handling) handlingFate = HandlingFate::kSentAgain;
    send(request);
  } else {
    internetCheck();
    deleteRequest(request);
  }
  return true;
}

// The probe goes straight to the client, past both lists, so it neither waits for API requests nor
// holds them up. The flag stays false until a reply with a body arrives.
void BackendService::internetCheck() {
  internetAvailable = false;
  auto* http = new engine::HttpRequest();
  http->setUrl(probeUrl);
  http->setRequestType(engine::HttpRequest::Type::GET);
  http->setTag(probeUrl);
  http->setResponseCallback([this](engine::HttpClient* client, engine::HttpResponse* response) {
    _callback_internet_check(client, response);
  });
  engine::HttpClient::getInstance()->send(http);
  http->release();
}

void BackendService::_callback_internet_check(engine::HttpClient* /*client*/, engine::HttpResponse* response) {
  if (response && !response->getResponseData().empty()) internetAvailable = true;
  GameControllerService::getInstance()->toast_short("Connection failed!");
}

// The request being handled still has its own method on the call stack, so it is only marked here
// and onResponded deletes it.
void BackendService::deleteRequest(BaseApi* request) {
  if (request == handling) {
    handlingFate = HandlingFate::kCancelled;
  } else {
    delete request;
  }
}

void BackendService::cancelAllRequestsInQueue() {
  while (!requestQueue.empty()) {
    BaseApi* request = requestQueue.back();
    requestQueue.pop_back();
    deleteRequest(request);
  }
}

// The HTTP call itself is not stopped.
void BackendService::cancelAllRequests() {
  while (!waitingRequests.empty()) {
    BaseApi* request = waitingRequests.back();
    waitingRequests.pop_back();
    deleteRequest(request);
  }
}

void BackendService::clearAllRequests() {
  cancelAllRequestsInQueue();
  cancelAllRequests();
}

// There is one slot, so a second call replaces the first. `data` must stay valid until it is unset
// or replaced, as send passes it on at every call.
void BackendService::setActiveCallback(void* data, void (*fn)(void*)) {
  activeCallbackData = data;
  activeCallback = fn;
}

void BackendService::unsetActiveCallback() {
  activeCallbackData = nullptr;
  activeCallback = nullptr;
}

void BackendService::_doActiveCallback() const {
  if (activeCallback) activeCallback(activeCallbackData);
}
