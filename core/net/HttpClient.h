// Network::Http::HttpClient: a general-purpose HTTP client on libcurl's multi interface, with
// one background worker thread. The game's own backend traffic goes through the engine's
// client (engine/io/HttpClient.h); this one is for the host or a later feature.
//
// Queued requests (addRequest, from any thread) run in batches on the worker: up to
// getMaxNumberOfThreads() of them start together, the worker waits until every transfer of the
// batch has finished, reports them in libcurl's order, and only then starts the next ones (a
// request added during a batch waits for the batch to end). A queued request whose status is in
// the 200s has its callback called on the worker thread with the body and the parsed headers;
// any other status, or a failed transfer, calls nothing and the request is forgotten.
// makeRequest runs one transfer on the calling thread and always calls back, whatever the status.
//
// Every transfer is bounded (setTimeouts): by default 30 s to connect, 30 s without a byte
// received, 300 s in all. A transfer that passes a bound fails; a queued one then prints one
// "tessel-http::HttpClient ERROR" line with the URL (query string left out) and libcurl's text,
// and its batch ends. So a stalled or trickling server holds the requests queued behind it for
// at most the whole-transfer bound, never forever.
//
// Transfers follow redirects, allow Basic, Digest and Negotiate authentication, verify the
// server's TLS certificate and host name (against setCaCertPath's bundle when one is set), and
// never use signals (safe on threads). Failures are printed as one "tessel-http::HttpClient"
// line on standard output.
//
// Lifetime: the destructor (or destroyThreads) stops the worker without waiting for transfers
// in flight. The transfers of the running batch that have already finished (their reply is
// complete, even if still unread in the socket) are reported as usual first; the others are
// abandoned, and they and the requests still queued are dropped without a callback. A callback may call addRequest and destroyThreads, but must not drop the last
// reference to the client (the destructor cannot join the thread it runs on).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/net/HttpRequest.h"
#include "core/net/HttpResult.h"

namespace Network {
namespace Http {

class HttpClient {
 public:
  // The process-wide client, made on the first call.
  static std::shared_ptr<HttpClient> make();

  // Starts the worker. The client is usable without make() (a private client of its own).
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Queues a copy of `request`. Any thread.
  void addRequest(const HttpRequest& request);
  // Requests still waiting to start (running ones are not counted).
  int getNumberOfRequests();
  // Transfers run at once, and connections kept by libcurl (8 at construction). Takes effect at
  // the worker's next batch. Values below 1 are taken as 1.
  void setMaxNumberOfThreads(int count);
  int getMaxNumberOfThreads();
  // A user agent holding a carriage return or a line feed is refused with a message and the
  // previous one kept.
  void setUserAgent(const std::string& userAgent);
  std::string getUserAgent();
  // PEM bundle of the certificate authorities to trust; empty for libcurl's default store.
  void setCaCertPath(std::string path);
  // Bounds of the transfers started afterwards (queued or synchronous); zero or less: none.
  //   connect: name lookup, TCP and TLS set-up (default 30 s, millisecond precision);
  //   stall: no byte received for this long (default 30 s; libcurl counts it in whole seconds,
  //          so it is rounded up to one; an upload counts as traffic, so a request body can
  //          delay it by libcurl's 5-second speed window);
  //   total: the whole transfer, from start to the last byte (default 300 s, milliseconds).
  void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall,
                   std::chrono::milliseconds total);
  // Stops the worker and waits for it (unless called from the worker itself, in a callback).
  // Transfers in flight are abandoned; queued requests stay queued but never start.
  void destroyThreads();

  // Runs `request` on the calling thread and returns its result (status 0 when it failed, the
  // body whatever the status); calls its callback first, whatever the status.
  HttpResult makeRequest(const HttpRequest& request);

  // "HTTP/1.1 404 Not Found" for the 42 statuses of HTTP/1.1 it knows (three spelled as the
  // shipped table spells them: 407, 416, 504); "" for any other code.
  static std::string checkHttpStatus(int code);
  // "DELETE", "PUT", "POST", "PATCH", "GET", "HEADERS"; "" for any other value.
  static std::string methodToString(const HttpMethod& method);
  // The pieces a line reader on `separator` yields: "a::b" gives a, "", b; "a:" gives a; ""
  // gives none.
  static std::vector<std::string> splitString(const std::string& text, char separator);
  // Trims white space at both ends (as isspace classifies it), then removes every "\n" and
  // "\r" anywhere.
  static void cleanupString(std::string& text);
  // "k1=v1&k2=v2" in key order, keys and values URL-encoded; "" for an empty map.
  static std::string mapToString(const std::map<std::string, std::string>& map);
  // URL-encodes `text` in place.
  static void makeStringSafe(std::string& text);
  // The response-header parser: lines split at "\n", each kept when it splits at ":" into
  // exactly two pieces, both cleaned up with cleanupString.
  static std::unordered_map<std::string, std::string> parseHeaders(const std::string& raw);

  // libcurl write callbacks; `userdata` is the target std::string or FILE.
  static size_t writeToMemory(char* data, size_t size, size_t count, void* userdata);
  static size_t writeToHeaders(char* data, size_t size, size_t count, void* userdata);
  static size_t writeToFile(char* data, size_t size, size_t count, void* userdata);

 private:
  void updateThreads();
  // Worker only, with queueMutex held.
  void loadRequest();
  // With queueMutex held. False when the request was refused (unknown method, a header line
  // with a line break, an output file that cannot be opened): the transfer then has no URL and
  // fails at once without sending anything.
  bool setOptions(CURL* transfer, const HttpRequest& request);
  // With queueMutex held.
  void cleanupRequest(CURL* transfer);
  // Reports the finished transfers of a batch (worker only).
  void reportFinished();
  // libcurl's error text of a transfer, or the text of `code` when the buffer is empty.
  // With queueMutex held.
  std::string errorText(CURL* transfer, CURLcode code);
  // Drops the transfers of an abandoned batch without callbacks (worker only).
  void abandonActive();
  static void checkForErrors(CURLcode code);
  static void checkForMultiErrors(CURLMcode code);

  CURLM* multiHandle = nullptr;
  int maxNumberOfThreads = 8;      // guarded by queueMutex
  bool maxConnectsChanged = false;  // guarded by queueMutex; applied by the worker
  int runningTransfers = 0;         // worker only
  std::atomic<bool> running{true};
  std::thread worker;
  std::mutex queueMutex;
  // Wakes an idle worker when a request is queued or the client stops.
  std::condition_variable queueChanged;
  std::string userAgent;   // guarded by queueMutex
  std::string caCertPath;  // guarded by queueMutex
  std::map<CURL*, HttpRequest> activeRequests;
  std::map<CURL*, std::string> responseBodies;
  std::map<CURL*, std::string> responseHeaders;
  std::map<CURL*, FILE*> outputFiles;  // save-to-file transfers whose file is open
  std::map<CURL*, struct curl_slist*> headerLists;  // freed with the transfer
  std::map<CURL*, std::vector<char>> errorTexts;     // libcurl's error buffer of each transfer
  // Guarded by queueMutex.
  std::chrono::milliseconds connectTimeout{30000};
  std::chrono::milliseconds stallTimeout{30000};
  std::chrono::milliseconds totalTimeout{300000};
  std::queue<HttpRequest> pendingRequests;
};

}  // namespace Http
}  // namespace Network
