/*
 * Runs HTTP transfers with libcurl, either queued on a worker thread or directly on the calling
 * thread. A queued request passes from pendingRequests into a libcurl transfer, is driven with its
 * batch, and is reported, called back and released on the worker. Both routes share setOptions,
 * cleanupRequest and the maps keyed by transfer handle, so these maps are touched under
 * queueMutex. Callbacks and network waits run with that mutex released, because it is not
 * recursive and other threads need it meanwhile. The multi handle belongs to the worker while it
 * runs; other threads only wake it.
 */
#include "core/net/HttpClient.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <utility>

namespace Network {
namespace Http {

namespace {

// Sent by transfers that start before setUserAgent has replaced it.
constexpr const char* kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)";
// Upper bound of one wait for transfer activity; a stop wakes the wait at once.
constexpr int kWaitMilliseconds = 30000;

// Either character alone counts, not just the pair.
bool holdsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Integer division keeps the hundreds: 204 / 100 is 2 and passes, 404 gives 4 and does not. The 0
// that stands for a failed transfer does not pass either.
bool isSuccess(long code) { return (code / 100) % 10 == 2; }

// The URL without its query string, which may carry a token.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

// The local static is initialised once even when several threads make the first call, and its own
// reference keeps the client alive until static destruction.
std::shared_ptr<HttpClient> HttpClient::make() {
  static std::shared_ptr<HttpClient> instance = std::make_shared<HttpClient>();
  return instance;
}

HttpClient::HttpClient() {
  checkForErrors(curl_global_init(CURL_GLOBAL_ALL));
  multiHandle = curl_multi_init();
  userAgent = kDefaultUserAgent;
  caCertPath.clear();
  if (!multiHandle) {
    std::printf("tessel-http::HttpClient ERROR: Cannot create the transfer pool\n");
    // No worker exists from here on, so queued requests stay queued. makeRequest does not depend
    // on the pool or the worker.
    running = false;
    return;
  }
  checkForMultiErrors(curl_multi_setopt(multiHandle, CURLMOPT_MAXCONNECTS, static_cast<long>(maxNumberOfThreads)));
  // Set before the thread starts, since updateThreads tests it first and would return at once on
  // false. The thread comes last because it reads the members set above.
  running = true;
  worker = std::thread(&HttpClient::updateThreads, this);
}

HttpClient::~HttpClient() {
  // The worker must have ended before the pool is freed, as it uses multiHandle until its last
  // step. Its abandonActive has by then taken the remaining queued transfers out of the pool.
  destroyThreads();
  if (multiHandle) checkForMultiErrors(curl_multi_cleanup(multiHandle));
  curl_global_cleanup();
}

void HttpClient::addRequest(const HttpRequest& request) {
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    pendingRequests.push(request);
  }
  // Notified after the lock is released, so the woken worker can take the mutex at once. While a
  // batch runs nobody waits here; the worker finds the request when it next tests the queue.
  queueChanged.notify_one();
}

int HttpClient::getNumberOfRequests() {
  std::lock_guard<std::mutex> lock(queueMutex);
  return static_cast<int>(pendingRequests.size());
}

void HttpClient::setMaxNumberOfThreads(int count) {
  std::lock_guard<std::mutex> lock(queueMutex);
  // A limit of 0 would let updateThreads start nothing while its wait condition stays true, so it
  // would spin. A count of 0 or -3 becomes 1.
  maxNumberOfThreads = count < 1 ? 1 : count;
  // Only a flag, because libcurl's multi handle must not be changed from another thread while the
  // worker uses it.
  maxConnectsChanged = true;
}

int HttpClient::getMaxNumberOfThreads() {
  std::lock_guard<std::mutex> lock(queueMutex);
  return maxNumberOfThreads;
}

void HttpClient::setUserAgent(const std::string& agent) {
  if (holdsLineBreak(agent)) {
    std::printf("tessel-http::HttpClient ERROR: User agent holds a line break\n");
    return;
  }
  std::lock_guard<std::mutex> lock(queueMutex);
  userAgent = agent;
}

std::string HttpClient::getUserAgent() {
  std::lock_guard<std::mutex> lock(queueMutex);
  return userAgent;
}

void HttpClient::setCaCertPath(std::string path) {
  std::lock_guard<std::mutex> lock(queueMutex);
  caCertPath = std::move(path);
}

void HttpClient::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall,
                             std::chrono::milliseconds total) {
  // One lock for all three, so a starting transfer never mixes bounds from two calls.
  std::lock_guard<std::mutex> lock(queueMutex);
  connectTimeout = connect;
  stallTimeout = stall;
  totalTimeout = total;
}

void HttpClient::destroyThreads() {
  {
    // Under the lock, so an idle worker cannot miss the change between its test and its wait.
    std::lock_guard<std::mutex> lock(queueMutex);
    running = false;
  }
  queueChanged.notify_all();
  // Interrupts a wait on transfers in flight (a stalled server would otherwise hold it).
  if (multiHandle) curl_multi_wakeup(multiHandle);
  // Called from a callback, this runs on the worker, which cannot join itself; the thread then
  // stays joinable for a later call from another thread or the destructor. A repeated call after a
  // join finds nothing to join.
  if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

// Each round of the outer loop is one batch: wait for work, start up to the limit, drive the
// transfers, report. With a limit of 8 and 10 requests queued, 8 start and the other 2 wait for
// the next round.
void HttpClient::updateThreads() {
  while (running) {
    {
      std::unique_lock<std::mutex> lock(queueMutex);
      // The wait releases the mutex, so addRequest and the setters can proceed while the worker is
      // idle. The condition is tested before sleeping, which catches requests queued during the
      // previous batch.
      if (runningTransfers == 0)
        queueChanged.wait(lock, [this] { return !running || !pendingRequests.empty(); });
      if (!running) break;
      if (maxConnectsChanged) {
        checkForMultiErrors(
            curl_multi_setopt(multiHandle, CURLMOPT_MAXCONNECTS, static_cast<long>(maxNumberOfThreads)));
        maxConnectsChanged = false;
      }
      while (runningTransfers < maxNumberOfThreads && !pendingRequests.empty()) loadRequest();
    }
    while (running && runningTransfers > 0) {
      int activity = 0;
      // Sleeps until a socket is ready, a libcurl timer is due, or destroyThreads wakes it. The
      // mutex is not held here, so requests can be queued during a batch.
      checkForMultiErrors(curl_multi_poll(multiHandle, nullptr, 0, kWaitMilliseconds, &activity));
      // Overwrites runningTransfers with the number still unfinished, so the inner loop ends when
      // it reaches 0.
      const CURLMcode performed = curl_multi_perform(multiHandle, &runningTransfers);
      checkForMultiErrors(performed);
      if (performed != CURLM_OK) break;
    }
    // A stop skips the normal report and goes to the final pass below, which reads once more
    // before reporting.
    if (!running) break;
    reportFinished();
  }
  // Stopped inside a batch: one last pass reads replies that have fully arrived, and what has
  // finished is reported before the rest is abandoned.
  if (multiHandle && runningTransfers > 0) checkForMultiErrors(curl_multi_perform(multiHandle, &runningTransfers));
  // Must precede abandonActive, which releases the stored request and reply of every transfer
  // left, finished or not.
  reportFinished();
  abandonActive();
}

void HttpClient::loadRequest() {
  // Copied out before the pop destroys the queued one.
  HttpRequest request = pendingRequests.front();
  pendingRequests.pop();
  CURL* transfer = curl_easy_init();
  if (!transfer) {
    std::printf("tessel-http::HttpClient ERROR: Cannot create a transfer for %s\n", request.url.c_str());
    return;
  }
  // The result is not needed here: a refused transfer still joins the batch, fails there, and is
  // reported and released like other failures.
  setOptions(transfer, request);
  // Moving the request after setOptions is fine because libcurl keeps its own copies of the URL,
  // the header lines and the body.
  activeRequests[transfer] = std::move(request);
  const CURLMcode added = curl_multi_add_handle(multiHandle, transfer);
  checkForMultiErrors(added);
  if (added != CURLM_OK) {
    // The transfer never joined the pool, so reportFinished would not see it; its map entries and
    // handle are released here.
    cleanupRequest(transfer);
    curl_easy_cleanup(transfer);
    return;
  }
  // Counts this transfer against the limit until the first curl_multi_perform replaces the number.
  ++runningTransfers;
}

bool HttpClient::setOptions(CURL* transfer, const HttpRequest& request) {
  bool accepted = true;

  struct curl_slist* lines = nullptr;
  for (const std::string& line : request.headers) {
    if (holdsLineBreak(line)) {
      // A line break would let the text end this header and start others of its own.
      std::printf("tessel-http::HttpClient ERROR: Header line holds a line break\n");
      accepted = false;
      continue;
    }
    lines = curl_slist_append(lines, line.c_str());
  }
  // Suppresses libcurl's "Expect: 100-continue" and its wait for the server's go-ahead.
  lines = curl_slist_append(lines, "Expect:");
  // libcurl uses the list without copying it, so it is kept until cleanupRequest frees it.
  headerLists[transfer] = lines;
  checkForErrors(curl_easy_setopt(transfer, CURLOPT_HTTPHEADER, lines));

  checkForErrors(curl_easy_setopt(transfer, CURLOPT_HEADER, 0L));
  checkForErrors(curl_easy_setopt(transfer, CURLOPT_FOLLOWLOCATION, 1L));
  checkForErrors(curl_easy_setopt(transfer, CURLOPT_USERAGENT, userAgent.c_str()));
  // Name lookups time out by alarm signals unless told otherwise, which is unsafe on threads.
  checkForErrors(curl_easy_setopt(transfer, CURLOPT_NOSIGNAL, 1L));

  checkForErrors(curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYPEER, 1L));
  // With 2 the certificate must name the host that was asked for.
  checkForErrors(curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYHOST, 2L));
  if (!caCertPath.empty()) checkForErrors(curl_easy_setopt(transfer, CURLOPT_CAINFO, caCertPath.c_str()));

  // The mask lets libcurl choose among these methods by what the server offers.
  checkForErrors(curl_easy_setopt(transfer, CURLOPT_HTTPAUTH,
                                  static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NEGOTIATE)));

  std::vector<char>& errorText = errorTexts[transfer];
  // libcurl writes into this buffer during the transfer, so the vector must not be resized while
  // it runs. The zero fill lets errorText recognise a buffer nothing was written to.
  errorText.assign(CURL_ERROR_SIZE, '\0');
  checkForErrors(curl_easy_setopt(transfer, CURLOPT_ERRORBUFFER, errorText.data()));
  if (connectTimeout.count() > 0)
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count())));
  if (stallTimeout.count() > 0) {
    // Rounds up to whole seconds: 30000 ms gives 30, 1500 ms gives 2 and 1 ms gives 1. Plain
    // division would turn 500 ms into 0, which switches the check off.
    const long seconds = static_cast<long>((stallTimeout.count() + 999) / 1000);
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_LOW_SPEED_LIMIT, 1L));
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_LOW_SPEED_TIME, seconds));
  }
  if (totalTimeout.count() > 0)
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout.count())));

  if (request.outputKind == 1) {
    // Replaces the 0 set above, so the response headers are written to the file ahead of the body.
    // Nothing is collected in memory for this kind, and the result's body and headers stay empty.
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_HEADER, 1L));
    FILE* file = std::fopen(request.filePath.c_str(), "w");
    if (!file) {
      std::printf("tessel-http::HttpClient ERROR: Cannot open file %s\n", request.filePath.c_str());
      accepted = false;
    } else {
      outputFiles[transfer] = file;
      checkForErrors(curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, &HttpClient::writeToFile));
      checkForErrors(curl_easy_setopt(transfer, CURLOPT_WRITEDATA, file));
    }
  } else if (request.outputKind == 0) {
    // Entries of a std::map keep their address while others come and go, so the transfer
    // writes into its own strings without the lock.
    std::string& body = responseBodies[transfer];
    std::string& headerText = responseHeaders[transfer];
    body.clear();
    headerText.clear();
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, &HttpClient::writeToMemory));
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_WRITEDATA, &body));
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_HEADERFUNCTION, &HttpClient::writeToHeaders));
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_HEADERDATA, &headerText));
  } else {
    // Without a write function libcurl would print the body on standard output.
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, &HttpClient::writeToMemory));
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_WRITEDATA, nullptr));
  }

  bool withBody = false;
  switch (request.method) {
    case DELETE:
    case PUT:
    case PATCH:
      // This changes only the verb; the body is attached further down. The temporary string may
      // die after the call, as libcurl copies it.
      checkForErrors(curl_easy_setopt(transfer, CURLOPT_CUSTOMREQUEST,
                                      methodToString(static_cast<HttpMethod>(request.method)).c_str()));
      withBody = true;
      break;
    case POST:
      checkForErrors(curl_easy_setopt(transfer, CURLOPT_POST, 1L));
      withBody = true;
      break;
    case GET:
      withBody = !request.data.empty();
      break;
    case HEADERS:
      break;
    default:
      std::printf("tessel-http::HttpClient Http Method not implemented.\n");
      accepted = false;
      break;
  }
  // A refused request gets no URL, so libcurl fails it before anything is sent.
  if (accepted) checkForErrors(curl_easy_setopt(transfer, CURLOPT_URL, request.url.c_str()));
  if (withBody) {
    // The whole body, zero bytes included; the size must be set before the copy.
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.data.size())));
    // Copies the bytes, because the request is moved or may go away while the transfer still needs
    // them.
    checkForErrors(curl_easy_setopt(transfer, CURLOPT_COPYPOSTFIELDS, request.data.data()));
  }
  return accepted;
}

// Call it only once the transfer is over, out of the pool or never added, since libcurl uses the
// header list, strings and file while it runs. Entries that were never made are simply not found.
// The handle itself is left to the caller.
void HttpClient::cleanupRequest(CURL* transfer) {
  auto file = outputFiles.find(transfer);
  if (file != outputFiles.end()) {
    std::fclose(file->second);
    outputFiles.erase(file);
  }
  responseBodies.erase(transfer);
  responseHeaders.erase(transfer);
  activeRequests.erase(transfer);
  errorTexts.erase(transfer);
  auto lines = headerLists.find(transfer);
  if (lines != headerLists.end()) {
    curl_slist_free_all(lines->second);
    headerLists.erase(lines);
  }
}

// Takes each finished transfer through the same steps: collect the result under the lock, call
// back without it, then release.
void HttpClient::reportFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multiHandle, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // The handle and outcome are copied out now because the message is no longer valid once the
    // handle is removed from the pool.
    CURL* transfer = message->easy_handle;
    const CURLcode outcome = message->data.result;
    checkForErrors(outcome);

    HttpResult result;
    long code = 0;
    checkForErrors(curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &code));
    // A transfer that broke after its status line arrived did not succeed.
    result.code = outcome == CURLE_OK ? code : 0;
    std::string rawHeaders;
    {
      // makeRequest adds and erases entries in the same maps from other threads, so even lookups
      // need the lock.
      std::lock_guard<std::mutex> lock(queueMutex);
      auto request = activeRequests.find(transfer);
      if (request != activeRequests.end()) result.request = request->second;
      auto headerText = responseHeaders.find(transfer);
      if (headerText != responseHeaders.end()) rawHeaders = headerText->second;
      if (isSuccess(result.code)) {
        auto body = responseBodies.find(transfer);
        // Moved rather than copied, as cleanupRequest erases the entry anyway. Other statuses get
        // no callback, so their body is left behind.
        if (body != responseBodies.end()) result.body = std::move(body->second);
      }
      auto file = outputFiles.find(transfer);
      // The file stays open until cleanupRequest, after the callback; without the flush the
      // callback could miss buffered bytes.
      if (file != outputFiles.end()) std::fflush(file->second);
      if (outcome != CURLE_OK) result.error = errorText(transfer, outcome);
    }
    result.headers = parseHeaders(rawHeaders);
    // No callback tells the caller of a queued request that its transfer failed: say it here.
    if (outcome != CURLE_OK)
      std::printf("tessel-http::HttpClient ERROR: %s: %s\n", withoutQuery(result.request.url).c_str(),
                  result.error.c_str());
    // A copy: the callback may change the result it is given, its own request included.
    const HttpCallback callback = result.request.callback;
    // The mutex is free here, so the callback can call addRequest or destroyThreads, which lock
    // it. The worker does nothing else until the callback returns, so a slow one delays the next
    // batch.
    if (isSuccess(result.code) && callback) callback(&result, this);
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      cleanupRequest(transfer);
    }
    // libcurl requires a handle to leave the pool before it is cleaned up.
    checkForMultiErrors(curl_multi_remove_handle(multiHandle, transfer));
    curl_easy_cleanup(transfer);
  }
}

std::string HttpClient::errorText(CURL* transfer, CURLcode code) {
  auto text = errorTexts.find(transfer);
  // A first byte of zero means libcurl left no detail, and the general text of the code is used.
  // The returned string is a copy, so it outlives the buffer.
  if (text != errorTexts.end() && !text->second.empty() && text->second[0] != '\0') return text->second.data();
  return curl_easy_strerror(code);
}

void HttpClient::abandonActive() {
  std::lock_guard<std::mutex> lock(queueMutex);
  // cleanupRequest erases the entry, so taking the first one each time empties the map. Transfers
  // of makeRequest are not listed in activeRequests and are left alone.
  while (!activeRequests.empty()) {
    CURL* transfer = activeRequests.begin()->first;
    if (multiHandle) checkForMultiErrors(curl_multi_remove_handle(multiHandle, transfer));
    cleanupRequest(transfer);
    curl_easy_cleanup(transfer);
  }
  runningTransfers = 0;
}

// Needs neither the worker nor the queue, so it also works after destroyThreads. The calling
// thread blocks until the transfer ends.
HttpResult HttpClient::makeRequest(const HttpRequest& request) {
  HttpResult result;
  result.request = request;
  CURL* transfer = curl_easy_init();
  if (!transfer) {
    std::printf("tessel-http::HttpClient ERROR: Cannot create a transfer for %s\n", request.url.c_str());
    result.error = "Cannot create a transfer";
    if (request.callback) request.callback(&result, this);
    return result;
  }
  {
    // Held for the set-up only: keeping it during curl_easy_perform would block the queue for the
    // whole transfer.
    std::lock_guard<std::mutex> lock(queueMutex);
    setOptions(transfer, request);
  }
  const CURLcode outcome = curl_easy_perform(transfer);
  checkForErrors(outcome);
  long code = 0;
  checkForErrors(curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &code));
  result.code = outcome == CURLE_OK ? code : 0;
  std::string rawHeaders;
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    auto body = responseBodies.find(transfer);
    if (body != responseBodies.end()) result.body = body->second;
    auto headerText = responseHeaders.find(transfer);
    if (headerText != responseHeaders.end()) rawHeaders = headerText->second;
    // So a callback that reads the saved file finds all of it.
    auto file = outputFiles.find(transfer);
    if (file != outputFiles.end()) std::fflush(file->second);
    if (outcome != CURLE_OK) result.error = errorText(transfer, outcome);
  }
  result.headers = parseHeaders(rawHeaders);
  const HttpCallback callback = request.callback;
  // Changes the callback makes to the result are seen by the caller, since the same object is
  // returned below.
  if (callback) callback(&result, this);
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    cleanupRequest(transfer);
  }
  curl_easy_cleanup(transfer);
  return result;
}

// The table is built on the first call and then reused. The prefix is fixed, whatever protocol
// version the server spoke; a code outside the table, such as 429, gives an empty text.
std::string HttpClient::checkHttpStatus(int code) {
  static const std::map<int, const char*> kReasons = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authenication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request-URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Rrange Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {426, "Upgrade Required"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gate Timeout"},
      {505, "HTTP Version Not Supported"},
  };
  auto found = kReasons.find(code);
  if (found == kReasons.end()) return std::string();
  return "HTTP/1.1 " + std::to_string(code) + " " + found->second;
}

std::string HttpClient::methodToString(const HttpMethod& method) {
  switch (method) {
    case DELETE: return "DELETE";
    case PUT: return "PUT";
    case POST: return "POST";
    case PATCH: return "PATCH";
    case GET: return "GET";
    case HEADERS: return "HEADERS";
  }
  // Reached by values cast from a number that matches no enumerator.
  return std::string();
}

// A trailing separator yields no empty last piece, so a header block ending in a line feed gives
// parseHeaders no extra line.
std::vector<std::string> HttpClient::splitString(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::istringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, separator)) pieces.push_back(piece);
  return pieces;
}

// For a space, "a", a carriage return, a line feed, "b" and a space, begin is 1 and end is 5, and
// the inner breaks are dropped to leave "ab". Text of white space alone becomes empty. The casts
// matter because isspace is undefined for negative char values.
void HttpClient::cleanupString(std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  size_t end = text.size();
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::string kept;
  kept.reserve(end - begin);
  for (size_t i = begin; i < end; ++i)
    if (text[i] != '\n' && text[i] != '\r') kept.push_back(text[i]);
  text.swap(kept);
}

std::string HttpClient::mapToString(const std::map<std::string, std::string>& map) {
  std::string out;
  bool first = true;
  for (const auto& entry : map) {
    // Encoding works in place and map keys are const, hence the copies. It keeps a "&" or "="
    // inside the data from looking like a separator: key "a b" with value "1&2" gives
    // "a%20b=1%262".
    std::string key = entry.first;
    std::string value = entry.second;
    makeStringSafe(key);
    makeStringSafe(value);
    if (!first) out += '&';
    first = false;
    out += key;
    out += '=';
    out += value;
  }
  return out;
}

void HttpClient::makeStringSafe(std::string& text) {
  // The handle argument is ignored by libcurl since 7.82.
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!escaped) return;
  // Copied before the buffer is released; libcurl allocated it, so it must go back through
  // curl_free.
  text = escaped;
  curl_free(escaped);
}

// "Content-Type: text/html" gives two pieces and is stored with the space trimmed. A status line
// has no colon, and a value with a colon of its own, such as a time of day, gives more than two
// pieces; both are skipped. A repeated name keeps its last value, which matters after redirects
// because the headers of each response are collected in one text.
std::unordered_map<std::string, std::string> HttpClient::parseHeaders(const std::string& raw) {
  std::unordered_map<std::string, std::string> headers;
  for (const std::string& line : splitString(raw, '\n')) {
    std::vector<std::string> pieces = splitString(line, ':');
    if (pieces.size() != 2) continue;
    cleanupString(pieces[0]);
    cleanupString(pieces[1]);
    headers[pieces[0]] = pieces[1];
  }
  return headers;
}

// libcurl compares the returned count with what it delivered and fails the transfer if they
// differ. A null target therefore still returns the full count, which discards the data without an
// error.
size_t HttpClient::writeToMemory(char* data, size_t size, size_t count, void* userdata) {
  const size_t bytes = size * count;
  if (userdata) static_cast<std::string*>(userdata)->append(data, bytes);
  return bytes;
}

size_t HttpClient::writeToHeaders(char* data, size_t size, size_t count, void* userdata) {
  return writeToMemory(data, size, count, userdata);
}

size_t HttpClient::writeToFile(char* data, size_t size, size_t count, void* userdata) {
  if (!userdata) return 0;
  // fwrite counts elements, so the product is in bytes. If only 1000 of 4096 one-byte elements fit
  // on the disk, 1000 is returned and libcurl fails the transfer.
  return std::fwrite(data, size, count, static_cast<FILE*>(userdata)) * size;
}

void HttpClient::checkForErrors(CURLcode code) {
  if (code != CURLE_OK) (void)curl_easy_strerror(code);
}

void HttpClient::checkForMultiErrors(CURLMcode code) {
  if (code != CURLM_OK) (void)curl_multi_strerror(code);
}

}  // namespace Http
}  // namespace Network
