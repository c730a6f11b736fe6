#include "engine/io/HttpClient.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Stage.h"
#include "engine/io/HttpRequest.h"
#include "engine/io/HttpResponse.h"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// libcurl's global set-up is not safe to race with other threads; doing it while the program
// loads (static initialisation of this file) puts it before any thread exists.
bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}
const bool g_curlInitialisedAtLoad = curlReady();

std::atomic<engine::HttpClient*> g_instance{nullptr};

// A sleeping network thread with nothing due wakes once a minute at most.
constexpr milliseconds kIdleWait{60 * 1000};
// Easy handles kept for reuse (curl_easy_reset keeps their buffers); more are cleaned up.
constexpr size_t kSpareHandles = 16;
constexpr int kEventsPerWait = 32;

// Runs inside libcurl's C code, where an exception would end the process. A body that cannot
// be stored (out of memory) returns a short count instead: libcurl then fails the transfer with
// CURLE_WRITE_ERROR and the request is answered like any other failed exchange.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::vector<char>*>(user);
  const size_t bytes = size * count;
  try {
    body->insert(body->end(), data, data + bytes);
  } catch (...) {
    return 0;
  }
  return bytes;
}

bool holdsLineBreak(const std::string& line) { return line.find_first_of("\r\n") != std::string::npos; }

// libcurl reads "Name:" with nothing after it as "drop this header"; the backend needs such
// lines sent as empty headers, which libcurl spells "Name;".
std::string curlHeaderLine(const std::string& line) {
  size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return line;
  if (line.find_first_not_of(" \t", colon + 1) != std::string::npos) return line;
  return line.substr(0, colon) + ";";
}

// Milliseconds for epoll_wait until `until`, rounded up so a wait never ends before it.
int waitMs(Clock::time_point until) {
  const auto left = until - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::duration_cast<milliseconds>(left + milliseconds(1) - Clock::duration(1));
  return static_cast<int>(std::min<long long>(ms.count(), kIdleWait.count()));
}

}  // namespace

struct HttpClient::Impl {
  // What libcurl needs of a request: copied on the main thread in send(), so libcurl never
  // touches the request object or its reference count.
  struct Transfer {
    HttpRequest* request = nullptr;
    std::string url;
    HttpRequest::Type type = HttpRequest::Type::GET;
    bool sendOnce = false;
    std::vector<std::string> headers;
    std::vector<char> body;
    Timeouts timeouts;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<char> received;
    char error[CURL_ERROR_SIZE] = {0};
    // Times libcurl was about to send the request (its pre-request callback).
    int sends = 0;
    bool resendRefused = false;
    // Once the request is on its way: the last moment a byte moved on its connection.
    bool requestSent = false;
    Clock::time_point lastActivity;
    curl_off_t bytesSeen = 0;  // header and body bytes libcurl had taken in at the last look
  };
  // An answer waiting for the main thread.
  struct Finished {
    HttpRequest* request;
    long code;
    std::vector<char> body;
    std::string error;
  };
  enum class Watcher { None, Net, Main };

  explicit Impl(HttpClient* owner) : owner(owner) {}

  HttpClient* owner;
  std::atomic<long> connectMs{30000};
  std::atomic<long> readMs{60000};
  std::atomic<long> transferMs{60000};
  std::atomic<size_t> pending{0};

  // Guards libcurl (every call into the multi handle and its easy handles, so every libcurl
  // callback runs under it) and everything down to the done queue. Never held while sleeping.
  std::mutex mutex;
  CURLM* multi = nullptr;
  int epollFd = -1;  // libcurl's sockets and wakeFd
  int wakeFd = -1;   // eventfd: ends the watcher's epoll_wait
  struct Socket {
    uint32_t events = 0;
    Transfer* owner = nullptr;
  };
  std::unordered_map<curl_socket_t, Socket> sockets;
  // libcurl's next timer, read back after every call into libcurl (refreshDeadline).
  Clock::time_point curlDeadline = Clock::time_point::max();
  std::unordered_set<Transfer*> active;  // owned; added to the multi handle
  std::vector<CURL*> spareHandles;
  // The one thread in epoll_wait, and the moment it will wake by itself.
  Watcher watcher = Watcher::None;
  Clock::time_point watchUntil;
  bool mainWantsToWatch = false;
  std::condition_variable netCv;      // the network thread waits here for work to watch
  std::condition_variable handedOff;  // the main thread waits here for the network thread to step aside
  bool quit = false;
  bool stopped = false;  // the thread has been joined
  std::thread thread;
  // Requests whose transfer was abandoned at shutdown; kept so nothing dangles.
  std::vector<std::unique_ptr<Transfer>> abandoned;

  // → main thread
  std::mutex doneMutex;
  std::deque<Finished> done;
  std::atomic<bool> hasDone{false};  // done is not empty

  // All with `mutex` held.
  void start(std::unique_ptr<Transfer> transfer);
  void drive(const epoll_event* events, int count);
  void collect();
  void finish(Transfer* transfer, CURLcode result);
  void fail(Transfer* transfer, long code, std::string error);
  void release(Transfer* transfer);
  void recycle(CURL* easy);
  Clock::time_point nextDeadline() const;
  void refreshDeadline();
  void wakeWatcher();
  void drainWake();

  void run();
  void handOff();
  void postFinished(Finished finished);
  void postDeliver();
  void deliver();
  void answerUnsent(HttpRequest* request, const char* why);

  static int onSocket(CURL* easy, curl_socket_t socket, int what, void* user, void* socketData);
  static int onPreRequest(void* user, char* remoteIp, char* localIp, int remotePort, int localPort);
};

void HttpClient::Impl::postDeliver() {
  Stage::getInstance()->getScheduler()->performFunctionInMainThread([this] { deliver(); });
}

void HttpClient::Impl::postFinished(Finished finished) {
  {
    std::lock_guard<std::mutex> lock(doneMutex);
    done.push_back(std::move(finished));
    hasDone.store(true, std::memory_order_release);
  }
  postDeliver();
}

void HttpClient::Impl::deliver() {
  std::deque<Finished> batch;
  {
    std::lock_guard<std::mutex> lock(doneMutex);
    batch.swap(done);
    hasDone.store(false, std::memory_order_release);
  }
  for (Finished& f : batch) {
    auto* response = new HttpResponse(f.request);
    response->setResponseCode(f.code);
    response->setResponseData(std::move(f.body));
    response->setErrorBuffer(std::move(f.error));
    // A copy: the callback may replace the request's callback while it runs.
    HttpRequest::Callback callback = f.request->getResponseCallback();
    if (callback) callback(owner, response);
    response->release();
    f.request->release();
    pending.fetch_sub(1, std::memory_order_acq_rel);
  }
}

void HttpClient::Impl::answerUnsent(HttpRequest* request, const char* why) {
  log("HTTP", "request not sent: %s", why);
  postFinished(Finished{request, -1, {}, why});
}

int HttpClient::Impl::onSocket(CURL* easy, curl_socket_t socket, int what, void* user, void*) {
  auto* impl = static_cast<Impl*>(user);
  if (what == CURL_POLL_REMOVE) {
    // The socket may already be closed, which took it out of the epoll set by itself.
    epoll_ctl(impl->epollFd, EPOLL_CTL_DEL, socket, nullptr);
    impl->sockets.erase(socket);
    return 0;
  }
  uint32_t events = 0;
  if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= EPOLLIN;
  if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= EPOLLOUT;
  Transfer* owner = nullptr;
  curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&owner));
  epoll_event event{};
  event.events = events;
  event.data.fd = socket;
  auto known = impl->sockets.find(socket);
  int rc = epoll_ctl(impl->epollFd, known == impl->sockets.end() ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, socket, &event);
  // A descriptor number reused after a close the table did not see, or the other way round.
  if (rc != 0 && errno == ENOENT) rc = epoll_ctl(impl->epollFd, EPOLL_CTL_ADD, socket, &event);
  if (rc != 0 && errno == EEXIST) rc = epoll_ctl(impl->epollFd, EPOLL_CTL_MOD, socket, &event);
  if (rc != 0) log("HTTP", "cannot watch a socket: errno %d", errno);
  impl->sockets[socket] = Socket{events, owner};
  return 0;
}

void HttpClient::Impl::refreshDeadline() {
  long ms = -1;
  curl_multi_timeout(multi, &ms);
  curlDeadline = ms < 0 ? Clock::time_point::max() : Clock::now() + milliseconds(ms);
}

int HttpClient::Impl::onPreRequest(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  ++t->sends;
  // A second call means libcurl is about to send the request again on another connection,
  // after the first copy may have reached the server.
  if (t->sends > 1 && t->sendOnce) {
    t->resendRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  t->requestSent = true;
  t->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

void HttpClient::Impl::start(std::unique_ptr<Transfer> t) {
  CURL* easy = nullptr;
  if (!spareHandles.empty()) {
    easy = spareHandles.back();
    spareHandles.pop_back();
    curl_easy_reset(easy);
  } else {
    easy = curl_easy_init();
  }
  if (!easy) {
    postFinished(Finished{t->request, -static_cast<long>(CURLE_OUT_OF_MEMORY), {}, "out of memory"});
    return;
  }
  t->easy = easy;
  curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t->received);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Impl::onPreRequest);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, t.get());
  if (t->timeouts.connect.count() > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t->timeouts.connect.count()));
  if (t->timeouts.transfer.count() > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t->timeouts.transfer.count()));
  // The read bound is ours (nextDeadline, drive): libcurl's low-speed check averages over
  // several seconds, and the bytes of a request body keep that average up, so a POST would
  // wait about six seconds longer than a GET.

  for (const std::string& line : t->headers) {
    curl_slist* grown = curl_slist_append(t->headerList, curlHeaderLine(line).c_str());
    if (grown) t->headerList = grown;
  }
  if (t->type != HttpRequest::Type::GET && !t->body.empty()) {
    // No "Expect: 100-continue" round trip before large bodies.
    curl_slist* grown = curl_slist_append(t->headerList, "Expect:");
    if (grown) t->headerList = grown;
  }
  if (t->headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);

  // The body is sent as POST data; PUT and DELETE only rename the method.
  auto sendBody = [easy, &body = t->body]() {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  };
  switch (t->type) {
    case HttpRequest::Type::GET:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    case HttpRequest::Type::POST:
      sendBody();
      break;
    case HttpRequest::Type::PUT:
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
      sendBody();
      break;
    case HttpRequest::Type::DELETE_:
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
      if (!t->body.empty()) sendBody();
      break;
    case HttpRequest::Type::UNKNOWN:
      break;  // refused in send()
  }

  CURLMcode rc = curl_multi_add_handle(multi, easy);
  if (rc != CURLM_OK) {
    std::string why = curl_multi_strerror(rc);
    curl_slist_free_all(t->headerList);
    t->headerList = nullptr;
    recycle(easy);
    postFinished(Finished{t->request, -static_cast<long>(CURLE_FAILED_INIT), {}, why});
    return;
  }
  active.insert(t.release());
}

void HttpClient::Impl::recycle(CURL* easy) {
  if (spareHandles.size() < kSpareHandles) {
    spareHandles.push_back(easy);
  } else {
    curl_easy_cleanup(easy);
  }
}

void HttpClient::Impl::release(Transfer* t) {
  active.erase(t);
  curl_multi_remove_handle(multi, t->easy);
  curl_slist_free_all(t->headerList);
  t->headerList = nullptr;
  recycle(t->easy);
  t->easy = nullptr;
}

void HttpClient::Impl::fail(Transfer* raw, long code, std::string error) {
  std::unique_ptr<Transfer> t(raw);
  release(raw);
  postFinished(Finished{t->request, code, std::move(t->received), std::move(error)});
}

void HttpClient::Impl::finish(Transfer* raw, CURLcode result) {
  long code = 0;
  std::string error;
  if (raw->resendRefused) {
    code = -static_cast<long>(CURLE_GOT_NOTHING);
    error = "the connection closed before a reply; the request is not sent again";
  } else if (result == CURLE_OK) {
    curl_easy_getinfo(raw->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code <= 0) {
      code = -static_cast<long>(CURLE_WEIRD_SERVER_REPLY);
      error = "no HTTP status in the reply";
    }
  } else {
    code = -static_cast<long>(result);
    error = raw->error[0] ? raw->error : curl_easy_strerror(result);
  }
  fail(raw, code, std::move(error));
}

void HttpClient::Impl::collect() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    // `message` is invalid once its handle is removed: read the result first.
    CURLcode result = message->data.result;
    if (t) finish(t, result);
  }
}

Clock::time_point HttpClient::Impl::nextDeadline() const {
  Clock::time_point next = curlDeadline;
  for (const Transfer* t : active) {
    if (t->requestSent && t->timeouts.read.count() > 0) next = std::min(next, t->lastActivity + t->timeouts.read);
  }
  return next;
}

void HttpClient::Impl::wakeWatcher() {
  const uint64_t one = 1;
  (void)!::write(wakeFd, &one, sizeof one);
}

void HttpClient::Impl::drainWake() {
  uint64_t count = 0;
  (void)!::read(wakeFd, &count, sizeof count);
}

void HttpClient::Impl::drive(const epoll_event* events, int count) {
  int running = 0;
  const Clock::time_point now = Clock::now();
  for (int i = 0; i < count; ++i) {
    const int fd = events[i].data.fd;
    if (fd == wakeFd) {
      drainWake();
      continue;
    }
    auto socket = sockets.find(fd);
    if (socket == sockets.end()) continue;
    if (socket->second.owner && active.count(socket->second.owner)) socket->second.owner->lastActivity = now;
    int mask = 0;
    if (events[i].events & EPOLLIN) mask |= CURL_CSELECT_IN;
    if (events[i].events & EPOLLOUT) mask |= CURL_CSELECT_OUT;
    if (events[i].events & (EPOLLERR | EPOLLHUP)) mask |= CURL_CSELECT_ERR;
    curl_multi_socket_action(multi, fd, mask, &running);
  }
  if (Clock::now() >= curlDeadline) curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
  collect();
  // Read bound, after the sockets had their say: a byte that came in time was counted above.
  // The byte counts back up the socket events, whose owner libcurl names per socket.
  const Clock::time_point later = Clock::now();
  std::vector<Transfer*> silent;
  for (Transfer* t : active) {
    if (!t->requestSent || t->timeouts.read.count() <= 0) continue;
    curl_off_t body = 0;
    long head = 0;
    curl_easy_getinfo(t->easy, CURLINFO_SIZE_DOWNLOAD_T, &body);
    curl_easy_getinfo(t->easy, CURLINFO_HEADER_SIZE, &head);
    if (body + head != t->bytesSeen) {
      t->bytesSeen = body + head;
      t->lastActivity = now;
    }
    if (later >= t->lastActivity + t->timeouts.read) silent.push_back(t);
  }
  for (Transfer* t : silent) {
    const long ms = static_cast<long>(t->timeouts.read.count());
    fail(t, -static_cast<long>(CURLE_OPERATION_TIMEDOUT), "no byte received for " + std::to_string(ms) + " ms");
  }
  refreshDeadline();
}

void HttpClient::Impl::run() {
  epoll_event events[kEventsPerWait];
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    netCv.wait(lock, [this] { return quit || (!active.empty() && !mainWantsToWatch); });
    if (quit) break;
    watcher = Watcher::Net;
    watchUntil = std::min(nextDeadline(), Clock::now() + kIdleWait);
    const int timeout = waitMs(watchUntil);
    lock.unlock();
    int n = epoll_wait(epollFd, events, kEventsPerWait, timeout);
    lock.lock();
    watcher = Watcher::None;
    drive(events, n > 0 ? n : 0);
    if (mainWantsToWatch) handedOff.notify_all();
  }

  // Shutdown: abandon what is in flight. The requests stay referenced from `abandoned`.
  for (Transfer* t : active) {
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    curl_slist_free_all(t->headerList);
    t->headerList = nullptr;
    t->easy = nullptr;
    abandoned.emplace_back(t);
  }
  active.clear();
  for (CURL* easy : spareHandles) curl_easy_cleanup(easy);
  spareHandles.clear();
}

void HttpClient::Impl::handOff() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!active.empty() && watcher == Watcher::None && !mainWantsToWatch) netCv.notify_one();
}

HttpClient* HttpClient::getInstance() {
  // Never destroyed: completions may still be queued while statics are torn down.
  static HttpClient* instance = [] {
    auto* client = new HttpClient;
    g_instance.store(client, std::memory_order_release);
    return client;
  }();
  return instance;
}

HttpClient* HttpClient::peekInstance() { return g_instance.load(std::memory_order_acquire); }

HttpClient::HttpClient() : impl_(new Impl(this)) {
  // The stage exists before the exit handler is registered, so at exit the network thread
  // stops before anything it posts to could go away.
  Stage::getInstance();
  Impl& impl = *impl_;
  if (!curlReady()) {
    log("HTTP", "libcurl could not be initialised; every request will fail");
  } else {
    impl.multi = curl_multi_init();
    impl.epollFd = epoll_create1(EPOLL_CLOEXEC);
    impl.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.fd = impl.wakeFd;
  if (impl.multi && impl.epollFd >= 0 && impl.wakeFd >= 0 &&
      epoll_ctl(impl.epollFd, EPOLL_CTL_ADD, impl.wakeFd, &wake) == 0) {
    // At most 8 connections to one host, as browsers do; more requests queue inside libcurl and
    // reuse those connections instead of opening hundreds of sockets at once.
    curl_multi_setopt(impl.multi, CURLMOPT_MAX_HOST_CONNECTIONS, 8L);
    curl_multi_setopt(impl.multi, CURLMOPT_MAXCONNECTS, 64L);
    curl_multi_setopt(impl.multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
    curl_multi_setopt(impl.multi, CURLMOPT_SOCKETDATA, impl_.get());
    impl.thread = std::thread([this] { impl_->run(); });
    // Named for debuggers, top and the tests that watch it sleep.
    pthread_setname_np(impl.thread.native_handle(), "vk-http");
  } else {
    log("HTTP", "cannot set up the transfer loop; every request will fail");
    impl.stopped = true;
  }
  std::atexit([] {
    if (HttpClient* client = peekInstance()) client->shutdown();
  });
}

HttpClient::~HttpClient() { shutdown(); }

void HttpClient::shutdown() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->quit = true;
    impl_->stopped = true;
    impl_->wakeWatcher();
    impl_->netCv.notify_all();
  }
  if (impl_->thread.joinable()) impl_->thread.join();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  curl_multi_cleanup(impl_->multi);
  impl_->multi = nullptr;
}

void HttpClient::send(HttpRequest* request) {
  if (!request) return;
  request->retain();
  impl_->pending.fetch_add(1, std::memory_order_acq_rel);
  // Completions left behind by Stage::reset (which drops queued work) get a new chance.
  if (impl_->hasDone.load(std::memory_order_acquire)) impl_->postDeliver();
  if (request->getRequestType() == HttpRequest::Type::UNKNOWN) {
    impl_->answerUnsent(request, "the request has no method");
    return;
  }
  if (request->getUrl().empty()) {
    impl_->answerUnsent(request, "the request has no URL");
    return;
  }
  for (const std::string& line : request->getHeaders()) {
    if (holdsLineBreak(line)) {
      impl_->answerUnsent(request, "a header line holds a line break");
      return;
    }
  }
  auto t = std::make_unique<Impl::Transfer>();
  t->request = request;
  t->url = request->getUrl();
  t->type = request->getRequestType();
  t->sendOnce = request->isSendOnce();
  t->headers = request->getHeaders();
  t->body = request->getRequestData();
  t->timeouts = getTimeouts();
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->stopped) {
      impl_->start(std::move(t));
      // libcurl starts it now: on a reused connection the request is written before this
      // returns. What is left is watched by whoever waits next (see the header).
      int running = 0;
      curl_multi_socket_action(impl_->multi, CURL_SOCKET_TIMEOUT, 0, &running);
      impl_->collect();
      impl_->refreshDeadline();
      if (impl_->watcher == Impl::Watcher::Net && impl_->nextDeadline() < impl_->watchUntil) impl_->wakeWatcher();
    }
  }
  if (t) {
    impl_->answerUnsent(request, "the HTTP client has been shut down");
    return;
  }
  // If no one waits for it before the next frame step, the network thread takes it then.
  Stage::getInstance()->getScheduler()->performFunctionInMainThread([impl = impl_.get()] { impl->handOff(); });
}

void HttpClient::setTimeoutForConnect(int seconds) { impl_->connectMs.store(seconds * 1000L); }
int HttpClient::getTimeoutForConnect() const { return static_cast<int>(impl_->connectMs.load() / 1000); }
void HttpClient::setTimeoutForRead(int seconds) { impl_->readMs.store(seconds * 1000L); }
int HttpClient::getTimeoutForRead() const { return static_cast<int>(impl_->readMs.load() / 1000); }
void HttpClient::setTimeoutForTransfer(int seconds) { impl_->transferMs.store(seconds * 1000L); }
int HttpClient::getTimeoutForTransfer() const { return static_cast<int>(impl_->transferMs.load() / 1000); }

void HttpClient::setTimeouts(const Timeouts& timeouts) {
  impl_->connectMs.store(static_cast<long>(timeouts.connect.count()));
  impl_->readMs.store(static_cast<long>(timeouts.read.count()));
  impl_->transferMs.store(static_cast<long>(timeouts.transfer.count()));
}

HttpClient::Timeouts HttpClient::getTimeouts() const {
  Timeouts timeouts;
  timeouts.connect = milliseconds(impl_->connectMs.load());
  timeouts.read = milliseconds(impl_->readMs.load());
  timeouts.transfer = milliseconds(impl_->transferMs.load());
  return timeouts;
}

size_t HttpClient::pendingCount() const { return impl_->pending.load(std::memory_order_acquire); }

bool HttpClient::waitForCompletion(std::chrono::microseconds timeout) {
  Impl& impl = *impl_;
  const Clock::time_point until = Clock::now() + timeout;
  epoll_event events[kEventsPerWait];
  std::unique_lock<std::mutex> lock(impl.mutex);
  if (impl.stopped) {
    // Only requests answered without being sent can still complete, and they already have.
    const bool waiting = impl.hasDone.load(std::memory_order_acquire);
    lock.unlock();
    if (waiting) impl.postDeliver();
    return waiting;
  }
  impl.mainWantsToWatch = true;
  while (!impl.hasDone.load(std::memory_order_acquire)) {
    if (impl.watcher == Impl::Watcher::Net) {
      // Asks the network thread out of its wait; whatever it has read meanwhile it handles.
      impl.wakeWatcher();
      impl.handedOff.wait_until(lock, until, [&] {
        return impl.watcher != Impl::Watcher::Net || impl.hasDone.load(std::memory_order_acquire);
      });
      if (Clock::now() >= until) break;
      continue;
    }
    if (Clock::now() >= until) break;
    impl.watcher = Impl::Watcher::Main;
    impl.watchUntil = std::min(until, impl.nextDeadline());
    const int ms = waitMs(impl.watchUntil);
    lock.unlock();
    int n = epoll_wait(impl.epollFd, events, kEventsPerWait, ms);
    lock.lock();
    impl.watcher = Impl::Watcher::None;
    impl.drive(events, n > 0 ? n : 0);
  }
  impl.mainWantsToWatch = false;
  // Transfers still running are the network thread's from here on.
  if (!impl.active.empty()) impl.netCv.notify_one();
  const bool waiting = impl.hasDone.load(std::memory_order_acquire);
  lock.unlock();
  if (waiting) impl.postDeliver();
  return waiting;
}

}  // namespace engine
