#include "engine/io/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Stage.h"
#include "engine/io/HttpRequest.h"
#include "engine/io/HttpResponse.h"

namespace engine {
namespace {

// libcurl's global set-up is not safe to race with other threads; doing it while the program
// loads (static initialisation of this file) puts it before any thread exists.
bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}
const bool g_curlInitialisedAtLoad = curlReady();

std::atomic<engine::HttpClient*> g_instance{nullptr};

// A loopback or LAN reply often comes within a few hundred microseconds, and a game often sends
// its next request from a completion: watching a flag that long costs less latency than a
// sleep and a wake-up through the kernel (tens of microseconds on a busy machine).
constexpr std::chrono::microseconds kMainSpinBeforeSleep{300};    // waitForCompletion
constexpr std::chrono::microseconds kNetSpinAfterCompletion{200};  // network thread, when idle
constexpr long kIdlePollMs = 60 * 1000;  // a sleeping thread wakes once a minute, or when woken
// Easy handles kept for reuse (curl_easy_reset keeps their buffers); more are cleaned up.
constexpr size_t kSpareHandles = 16;

// Tells the core (and a hyperthread sibling) that this is a spin-wait.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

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

}  // namespace

struct HttpClient::Impl {
  // What the network thread needs of a request: copied on the main thread in send(), so the
  // network thread never touches the request object or its reference count.
  struct Transfer {
    HttpRequest* request = nullptr;
    std::string url;
    HttpRequest::Type type = HttpRequest::Type::GET;
    std::vector<std::string> headers;
    std::vector<char> body;
    long connectTimeout = 0;
    long readTimeout = 0;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<char> received;
    char error[CURL_ERROR_SIZE] = {0};
  };
  // An answer waiting for the main thread.
  struct Finished {
    HttpRequest* request;
    long code;
    std::vector<char> body;
    std::string error;
  };

  explicit Impl(HttpClient* owner) : owner(owner) {}

  HttpClient* owner;
  std::atomic<int> connectTimeout{30};
  std::atomic<int> readTimeout{60};
  std::atomic<size_t> pending{0};

  // main → network thread
  std::mutex inMutex;
  std::vector<std::unique_ptr<Transfer>> incoming;
  std::atomic<bool> hasIncoming{false};  // incoming is not empty; set and cleared under inMutex
  // The network thread is in (or about to enter) curl_multi_poll and needs curl_multi_wakeup to
  // see new work. Both flags are seq_cst: the thread sets this one and then reads hasIncoming,
  // send() sets hasIncoming and then reads this one, so at least one of them sees the other.
  std::atomic<bool> netSleeping{true};
  bool quit = false;
  bool stopped = false;  // the thread has been joined
  CURLM* multi = nullptr;
  std::thread thread;

  // network thread → main thread
  std::mutex doneMutex;
  std::condition_variable doneCv;
  std::deque<Finished> done;
  std::atomic<bool> hasDone{false};  // done is not empty; read without the lock while spinning

  // network thread only
  std::vector<CURL*> spareHandles;
  std::unordered_set<Transfer*> active;  // owned; added to the multi handle
  // Requests whose transfer was abandoned at shutdown; kept so nothing dangles.
  std::vector<std::unique_ptr<Transfer>> abandoned;

  void run();
  void start(std::unique_ptr<Transfer> transfer);
  bool collect();
  void finish(Transfer* transfer, CURLcode result);
  void recycle(CURL* easy);
  void postFinished(Finished finished);
  void postDeliver();
  void deliver();
  void answerUnsent(HttpRequest* request, const char* why);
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
  doneCv.notify_all();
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
  if (t->connectTimeout > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, t->connectTimeout);
  if (t->readTimeout > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, t->readTimeout);
  }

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

void HttpClient::Impl::finish(Transfer* raw, CURLcode result) {
  std::unique_ptr<Transfer> t(raw);
  active.erase(raw);
  long code = 0;
  std::string error;
  if (result == CURLE_OK) {
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code <= 0) {
      code = -static_cast<long>(CURLE_WEIRD_SERVER_REPLY);
      error = "no HTTP status in the reply";
    }
  } else {
    code = -static_cast<long>(result);
    error = t->error[0] ? t->error : curl_easy_strerror(result);
  }
  curl_multi_remove_handle(multi, t->easy);
  curl_slist_free_all(t->headerList);
  t->headerList = nullptr;
  recycle(t->easy);
  t->easy = nullptr;
  postFinished(Finished{t->request, code, std::move(t->received), std::move(error)});
}

bool HttpClient::Impl::collect() {
  bool any = false;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    // `message` is invalid once its handle is removed: read the result first.
    CURLcode result = message->data.result;
    if (t) finish(t, result);
    any = true;
  }
  return any;
}

void HttpClient::Impl::run() {
  std::vector<std::unique_ptr<Transfer>> batch;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(inMutex);
      if (quit) break;
      batch.swap(incoming);
      hasIncoming.store(false, std::memory_order_relaxed);
    }
    for (auto& t : batch) start(std::move(t));
    batch.clear();
    int running = 0;
    curl_multi_perform(multi, &running);
    const bool finished = collect();
    if (finished && active.empty()) {
      // Nothing in flight: the next request may be sent from the completion just posted.
      const auto until = std::chrono::steady_clock::now() + kNetSpinAfterCompletion;
      while (!hasIncoming.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) cpuRelax();
      if (hasIncoming.load(std::memory_order_acquire)) continue;
    }
    // As long as libcurl's next timer (a connect or low-speed deadline, a retry) and no more.
    long waitMs = -1;
    curl_multi_timeout(multi, &waitMs);
    if (waitMs < 0 || waitMs > kIdlePollMs) waitMs = kIdlePollMs;
    if (waitMs == 0) continue;
    netSleeping.store(true, std::memory_order_seq_cst);
    if (!hasIncoming.load(std::memory_order_seq_cst)) {
      // Returns early when a socket is ready, when libcurl's timers are due, or on wakeup.
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
    netSleeping.store(false, std::memory_order_seq_cst);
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
  if (!curlReady()) {
    log("HTTP", "libcurl could not be initialised; every request will fail");
  } else {
    impl_->multi = curl_multi_init();
  }
  if (impl_->multi) {
    // At most 8 connections to one host, as browsers do; more requests queue inside libcurl and
    // reuse those connections instead of opening hundreds of sockets at once.
    curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, 8L);
    curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, 64L);
    impl_->thread = std::thread([this] { impl_->run(); });
  } else {
    impl_->stopped = true;
  }
  std::atexit([] {
    if (HttpClient* client = peekInstance()) client->shutdown();
  });
}

HttpClient::~HttpClient() { shutdown(); }

void HttpClient::shutdown() {
  {
    std::lock_guard<std::mutex> lock(impl_->inMutex);
    if (impl_->stopped) return;
    impl_->quit = true;
    impl_->stopped = true;
  }
  curl_multi_wakeup(impl_->multi);
  if (impl_->thread.joinable()) impl_->thread.join();
  curl_multi_cleanup(impl_->multi);
  impl_->multi = nullptr;
  // What never started stays with its retained request in `abandoned` (never answered).
  for (auto& t : impl_->incoming) impl_->abandoned.push_back(std::move(t));
  impl_->incoming.clear();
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
  t->headers = request->getHeaders();
  t->body = request->getRequestData();
  t->connectTimeout = impl_->connectTimeout.load();
  t->readTimeout = impl_->readTimeout.load();
  {
    std::lock_guard<std::mutex> lock(impl_->inMutex);
    if (!impl_->stopped) {
      impl_->incoming.push_back(std::move(t));
      impl_->hasIncoming.store(true, std::memory_order_seq_cst);
      // A thread that is awake looks at `incoming` before it sleeps; waking it would cost a
      // write here and a read there.
      if (impl_->netSleeping.load(std::memory_order_seq_cst)) curl_multi_wakeup(impl_->multi);
      return;
    }
  }
  impl_->answerUnsent(request, "the HTTP client has been shut down");
}

void HttpClient::setTimeoutForConnect(int seconds) { impl_->connectTimeout.store(seconds); }
int HttpClient::getTimeoutForConnect() const { return impl_->connectTimeout.load(); }
void HttpClient::setTimeoutForRead(int seconds) { impl_->readTimeout.store(seconds); }
int HttpClient::getTimeoutForRead() const { return impl_->readTimeout.load(); }
size_t HttpClient::pendingCount() const { return impl_->pending.load(std::memory_order_acquire); }

bool HttpClient::waitForCompletion(std::chrono::microseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto spinUntil = Clock::now() + std::min<std::chrono::microseconds>(timeout, kMainSpinBeforeSleep);
  while (!impl_->hasDone.load(std::memory_order_acquire) && Clock::now() < spinUntil) {
    cpuRelax();
  }
  std::unique_lock<std::mutex> lock(impl_->doneMutex);
  bool waiting = impl_->doneCv.wait_for(lock, timeout, [this] { return !impl_->done.empty(); });
  if (waiting) impl_->postDeliver();
  return waiting;
}

}  // namespace engine
