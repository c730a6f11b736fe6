// BackendService: the one queue through which every backend request goes.
//
// send(request) takes ownership of the request, appends it to the queue and dispatches the
// head of the queue when nothing is in flight: strictly one request at a time, in the order
// of send. The next request leaves only after the reply to the previous one has been handled,
// so a callback that sends a request only queues it. A reply is matched to the waiting request
// by its tag (the request's name()); then:
//   negative response code (no connection, timeout, method 4): errorCallback(code,
//     BaseApi::kConnectionFailedMessage); the envelope is not consulted;
//   any HTTP status: the body goes through the request's envelope (BaseApi::onResponded).
// Afterwards the request is deleted and the next one dispatched. Nothing is retried
// automatically.
//
// URLs: base URL + name(). The base URL is the build setting vk::build::kBackendUrl; tests
// and hosts that talk to another backend call setBaseUrl once, before the first send.
//
// Main thread only (replies arrive there through the engine HTTP client); no locks. The
// instance is created on first use (setting the HTTP client's connect and read timeouts to 20
// seconds) and never destroyed.
#pragma once

#include <deque>
#include <string>

class BaseApi;

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

class BackendService {
 public:
  static BackendService* getInstance();

  // Queues `request` (owned from now on; null only dispatches) and dispatches the head of the
  // queue when nothing is in flight. True when a request was dispatched.
  bool send(BaseApi* request);
  // The completion of every request the service sends.
  void onResponded(engine::HttpClient* client, engine::HttpResponse* response);

  // Moves the oldest waiting request back to the queue while it has sends left, otherwise
  // starts the connectivity probe (the request is then dropped unanswered). False when nothing
  // waits. Nothing in the game calls it.
  bool retryRequestOrCheckInternet();
  // GET of the probe URL outside the queue; its reply sets internetAvailable (a non-empty
  // body) and toasts "Connection failed!".
  void internetCheck();
  void _callback_internet_check(engine::HttpClient* client, engine::HttpResponse* response);
  bool isInternetAvailable() const { return internetAvailable; }

  // Deletion without any callback; a later reply for a deleted request finds nothing waiting.
  void cancelAllRequestsInQueue();
  void cancelAllRequests();
  void clearAllRequests();
  bool isWaitingForQueue() const { return !requestQueue.empty(); }
  bool isWaitingForResponse() const { return !waitingRequests.empty(); }

  // Called (with `data`) after every send attempt; for an embedder's activity indicator.
  void setActiveCallback(void* data, void (*fn)(void*));
  void unsetActiveCallback();
  void _doActiveCallback() const;

  // Scheme and host, no trailing slash (every path begins with "/").
  void setBaseUrl(std::string url) { baseUrl = std::move(url); }
  const std::string& getBaseUrl() const { return baseUrl; }
  void setProbeUrl(std::string url) { probeUrl = std::move(url); }
  const std::string& getVersion() const { return version; }

 private:
  BackendService();
  void deleteRequest(BaseApi* request);

  std::string baseUrl;
  std::string version = "1.0.23";
  bool internetAvailable = false;
  std::deque<BaseApi*> requestQueue;     // not yet sent, oldest first
  std::deque<BaseApi*> waitingRequests;  // sent, awaiting a reply, in sending order
  void* activeCallbackData = nullptr;
  void (*activeCallback)(void*) = nullptr;

  std::string probeUrl;
  // The request whose reply is being handled. Its callbacks may cancel it or send it again;
  // it is deleted only when its handling is over, and only if it is not queued again.
  enum class HandlingFate { kAnswered, kCancelled, kSentAgain };
  BaseApi* handling = nullptr;
  HandlingFate handlingFate = HandlingFate::kAnswered;
};
