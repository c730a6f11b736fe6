// The threaded HTTP client against real loopback servers: methods and bodies on the wire,
// request and response headers, file output, callbacks on the worker thread, batches, many
// requests at once, failures (refused connection, reply cut short, refused requests), bounds
// on stalled and trickling servers, a stop with a transfer in flight, and the idle worker's
// CPU. Waits are condition variables with bounded timeouts.
#include "core/net/HttpClient.h"

#include <httplib.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackServer.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/TempDir.h"

namespace {

using Network::Http::HttpClient;
using Network::Http::HttpRequest;
using Network::Http::HttpResult;
using namespace std::chrono_literals;

// Upper bound for waits on something that should happen. A passing test goes on as soon as its
// condition holds, so the length costs time only when something hangs, and then the test fails
// instead of blocking the run.
constexpr auto kWait = 10s;

// Results of queued requests as their callbacks deliver them, with the calling thread.
class Collector {
 public:
  // The returned function captures this, so the collector must still exist whenever the client may
  // call it.
  Network::Http::HttpCallback callback() {
    return [this](HttpResult* result, HttpClient*) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The result is copied, so the test can read it after the callback has returned.
      results_.push_back(*result);
      // Pushed under the same lock as the result, so both vectors share one index.
      threads_.push_back(std::this_thread::get_id());
      changed_.notify_all();
    };
  }
  // True when at least `count` results arrived within the bound.
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before sleeping, so results that came in before this call count too.
    // False means the bound ran out.
    return changed_.wait_for(lock, kWait, [&] { return results_.size() >= count; });
  }
  // Returns a copy taken under the lock, so a test can walk it while the worker is still adding
  // results.
  std::vector<HttpResult> results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  // Guards both vectors below, which the worker fills and the test thread reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HttpResult> results_;
  std::vector<std::thread::id> threads_;
};

// Fields not set here keep the defaults of HttpRequest. Tests add headers, a label, file output or
// a callback afterwards.
HttpRequest request(int method, const std::string& url, const std::string& data = "") {
  HttpRequest r;
  r.method = method;
  r.url = url;
  r.data = data;
  return r;
}

// Standard output written while `body` runs.
template <typename F>
std::string stdoutOf(F body) {
  // Pushes out text buffered earlier, so that it does not end up in the captured part.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  // The capture covers the whole process, so lines printed by the client's worker thread during
  // the call are included.
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Path", req.path);
      // The reply echoes what arrived. With no body the text ends in a space, which is why
      // expected bodies look like "GET /ok ".
      res.set_content(req.method + " " + req.path + " " + req.body, "text/plain");
      // A path chooses its own status: "/status/404" without its first 8 characters is "404".
      // Other paths keep the default status.
      if (req.path.rfind("/status/", 0) == 0) res.status = std::stoi(req.path.substr(8));
    });
    ASSERT_TRUE(server.start());
  }
  std::string url(const std::string& path) const { return server.baseUrl() + path; }

  // Declared before the client and therefore destroyed after it, so the client stops while its
  // server still exists.
  vktest::LoopbackServer server;
  HttpClient client;
};

TEST_F(HttpClientTest, MethodsAndBodiesReachTheServerAsTheTableSays) {
  struct Case {
    int method;
    std::string data;
    std::string wireMethod;
    std::string wireBody;
  };
  const Case cases[] = {
      {1, "d=1", "DELETE", "d=1"},
      {2, "p=2", "PUT", "p=2"},
      {3, "q=3", "POST", "q=3"},
      {3, "", "POST", ""},
      {4, "x=4", "PATCH", "x=4"},
      {5, "", "GET", ""},
      {5, "g=5", "POST", "g=5"},  // a GET with a body goes out as a POST of it
      {6, "ignored", "GET", ""},
  };
  for (const Case& c : cases) {
    // Drops the previous case's record, so the size check below counts this request alone.
    server.clearRequests();
    const HttpResult result = client.makeRequest(request(c.method, url("/m"), c.data));
    EXPECT_EQ(result.code, 200) << c.wireMethod;
    EXPECT_EQ(result.body, c.wireMethod + " /m " + c.wireBody);
    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u) << c.method;
    // Checked against the server's own record as well as the echoed text, so method and body are
    // known to be right on the wire.
    EXPECT_EQ(recorded[0].method, c.wireMethod) << c.method;
    EXPECT_EQ(recorded[0].body, c.wireBody) << c.method;
  }
}

TEST_F(HttpClientTest, BodyIsSentWholeZeroBytesIncluded) {
  // The explicit length is needed, because a plain literal would end at the first zero byte and
  // leave "ab".
  const std::string data("ab\0cd\0", 6);
  const HttpResult result = client.makeRequest(request(3, url("/bin"), data));
  EXPECT_EQ(result.code, 200);
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].body, data);
  // The length header counts all 6 bytes, the embedded zero and the trailing one included.
  EXPECT_EQ(server.requests()[0].header("Content-Length"), "6");
}

TEST_F(HttpClientTest, RequestHeaderLinesUserAgentAndNoExpect) {
  HttpRequest r = request(3, url("/h"), std::string(2048, 'x'));  // large enough for Expect
  // Each entry is a complete header line, with name, colon and value.
  r.headers = {"X-One: 1", "X-Two: two words"};
  EXPECT_EQ(client.getUserAgent(), "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)");
  EXPECT_EQ(client.makeRequest(r).code, 200);
  client.setUserAgent("vk-test/1");
  // The same request object is sent again, so a difference between the two records comes from the
  // changed user agent alone.
  EXPECT_EQ(client.makeRequest(r).code, 200);
  const auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].header("X-One"), "1");
  EXPECT_EQ(recorded[0].header("X-Two"), "two words");
  EXPECT_FALSE(recorded[0].hasHeader("Expect"));
  EXPECT_EQ(recorded[0].header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)");
  EXPECT_EQ(recorded[1].header("User-Agent"), "vk-test/1");
}

TEST_F(HttpClientTest, RefusedRequestsSendNothingAndSayWhy) {
  struct Case {
    HttpRequest request;
    std::string message;
  };
  HttpRequest injected = request(5, url("/inj"));
  // The line break would turn one entry into two headers on the wire. One bad line refuses the
  // whole request, although the first line is fine.
  injected.headers = {"X-Ok: 1", "X-Bad: 1\r\nX-Injected: 1"};
  HttpRequest noMethod = request(0, url("/none"));
  HttpRequest badMethod = request(9, url("/none"));
  HttpRequest noFile = request(5, url("/file"));
  // Output kind 1 sends the reply to filePath. The directory does not exist, so opening the file
  // fails before anything is sent.
  noFile.outputKind = 1;
  noFile.filePath = "/nonexistent-dir-vk/out.txt";
  const Case cases[] = {
      {injected, "tessel-http::HttpClient ERROR: Header line holds a line break\n"},
      {noMethod, "tessel-http::HttpClient Http Method not implemented.\n"},
      {badMethod, "tessel-http::HttpClient Http Method not implemented.\n"},
      {noFile, "tessel-http::HttpClient ERROR: Cannot open file /nonexistent-dir-vk/out.txt\n"},
  };
  for (const Case& c : cases) {
    int calls = 0;
    // Starts at a value no case produces, so the later check for 0 proves that the callback really
    // received the result.
    long calledWith = -1;
    HttpRequest r = c.request;
    // Capturing locals by reference works here because makeRequest calls back before it returns.
    r.callback = [&](HttpResult* result, HttpClient*) {
      ++calls;
      calledWith = result->code;
    };
    HttpResult result;
    const std::string out = stdoutOf([&] { result = client.makeRequest(r); });
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(result.code, 0) << c.message;
    // A refused synchronous request still gets its callback, exactly once and with code 0, so a
    // caller waiting for it is not left hanging.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledWith, 0);
  }
  // Counted after all four cases: none of them reached the server, not even the one that failed
  // only on its output file.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpClientTest, UserAgentWithALineBreakIsRefused) {
  const std::string out = stdoutOf([&] { client.setUserAgent("a\r\nX-Injected: 1"); });
  EXPECT_EQ(out, "tessel-http::HttpClient ERROR: User agent holds a line break\n");
  // A refused value leaves the previous user agent in force.
  EXPECT_EQ(client.getUserAgent(), "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)");
}

TEST_F(HttpClientTest, QueuedSuccessCallsBackOnTheWorkerWithBodyAndHeaders) {
  Collector collector;
  HttpRequest r = request(5, url("/ok"));
  r.label = "mine";
  r.callback = collector.callback();
  client.addRequest(r);
  ASSERT_TRUE(collector.waitFor(1));
  const HttpResult result = collector.results()[0];
  EXPECT_EQ(result.code, 200);
  EXPECT_EQ(result.body, "GET /ok ");
  EXPECT_EQ(result.headers.at("X-Path"), "/ok");
  EXPECT_EQ(result.headers.at("Content-Type"), "text/plain");
  // The result carries its request, so a callback shared by several requests can tell them apart
  // by label or URL.
  EXPECT_EQ(result.request.label, "mine");
  EXPECT_EQ(result.request.url, url("/ok"));
  // Code in a callback of a queued request must expect to run on another thread than the one that
  // queued it.
  EXPECT_NE(collector.threads()[0], std::this_thread::get_id());
  // A delivered request no longer counts as pending.
  EXPECT_EQ(client.getNumberOfRequests(), 0);
}

TEST_F(HttpClientTest, QueuedFailuresCallNothingWhileTheSynchronousCallReportsThem) {
  // Nothing accepts connections on this port, so the transfer fails without an HTTP status.
  const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(vktest::refusingPort()) + "/gone";

  Collector collector;
  client.setMaxNumberOfThreads(1);  // one at a time, so the marker is reported last
  for (const std::string& target : {url("/status/404"), url("/status/500"), refusedUrl, url("/marker")}) {
    HttpRequest r = request(5, target);
    r.callback = collector.callback();
    client.addRequest(r);
  }
  // Waiting for one result is enough. Requests run in queue order one at a time, so a callback for
  // any of the three failures would have been recorded before the marker's.
  ASSERT_TRUE(collector.waitFor(1));
  const auto results = collector.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].request.url, url("/marker"));

  struct Case {
    std::string url;
    long code;
    std::string body;
  };
  const Case cases[] = {
      {url("/status/404"), 404, "GET /status/404 "},
      {refusedUrl, 0, ""},
  };
  for (const Case& c : cases) {
    long calledWith = -1;
    HttpRequest r = request(5, c.url);
    r.callback = [&](HttpResult* result, HttpClient*) { calledWith = result->code; };
    // Unlike the queue, the synchronous path calls back on failure too. An HTTP error keeps its
    // status and body, while a refused connection gives code 0 and an empty body.
    const HttpResult result = client.makeRequest(r);
    EXPECT_EQ(result.code, c.code) << c.url;
    EXPECT_EQ(result.body, c.body) << c.url;
    EXPECT_EQ(calledWith, c.code) << c.url;
  }
}

TEST(HttpClientRaw, ResponseHeadersAreParsedFromTheWire) {
  vktest::RawHttpServer raw;
  // The value has extra spaces on both sides to show that it is trimmed. No Content-Length is
  // given, so the body runs until the connection closes.
  raw.setReply("HTTP/1.1 200 OK\r\nContent-Type:  text/html \r\nDate: Mon, 01 Jan 2024 10:20:30 GMT\r\n\r\nhi");
  ASSERT_TRUE(raw.start());
  HttpClient client;
  Collector collector;
  HttpRequest r = request(5, raw.baseUrl() + "/raw");
  r.callback = collector.callback();
  client.addRequest(r);
  ASSERT_TRUE(collector.waitFor(1));
  const HttpResult result = collector.results()[0];
  EXPECT_EQ(result.body, "hi");
  const std::unordered_map<std::string, std::string> expected = {{"Content-Type", "text/html"}};
  // The whole map is compared, so an additional entry would fail. Neither the status line nor the
  // Date line, whose value contains colons itself, appears in it.
  EXPECT_EQ(result.headers, expected);

  // The synchronous path must give the same header map as the queued one.
  const HttpResult sync = client.makeRequest(request(5, raw.baseUrl() + "/raw"));
  EXPECT_EQ(sync.headers, expected);
}

TEST(HttpClientRaw, ReplyCutShortIsAFailureNotASuccess) {
  vktest::RawHttpServer raw;
  // Announces 10 bytes but delivers 3, so the transfer ends before the body is complete.
  raw.setReply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  ASSERT_TRUE(raw.start());
  HttpClient client;
  const HttpResult sync = client.makeRequest(request(5, raw.baseUrl() + "/cut"));
  // The status line said 200, yet an incomplete transfer reports 0. The bytes that did arrive stay
  // in the body, so a caller must look at the code before using them.
  EXPECT_EQ(sync.code, 0);
  EXPECT_EQ(sync.body, "abc");

  vktest::LoopbackServer good;
  good.setReply("GET", "/marker", {});
  ASSERT_TRUE(good.start());
  Collector collector;
  // With one request at a time the marker runs after the cut reply, so its arrival shows that the
  // cut one was passed over without a callback.
  client.setMaxNumberOfThreads(1);
  for (const std::string& target : {raw.baseUrl() + "/cut", good.baseUrl() + "/marker"}) {
    HttpRequest r = request(5, target);
    r.callback = collector.callback();
    client.addRequest(r);
  }
  ASSERT_TRUE(collector.waitFor(1));
  const auto results = collector.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].request.url, good.baseUrl() + "/marker");
}

TEST_F(HttpClientTest, FileOutputHoldsHeaderLinesThenBodyAndIsCompleteInTheCallback) {
  vktest::TempDir dir;
  const std::string path = dir.path() + "/out.txt";
  const std::string big(100000, 'z');
  server.setReply("GET", "/big", {200, big, "text/plain", {}});

  // Binary mode keeps line endings as written, which the checks for "\r\n" below rely on.
  auto fileText = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  Collector collector;
  std::string seenInCallback;
  HttpRequest r = request(5, url("/big"));
  r.outputKind = 1;
  r.filePath = path;
  // The file is read before the inner callback takes the collector's lock. Once waitFor returns,
  // the test thread can therefore read seenInCallback without a race.
  r.callback = [&, inner = collector.callback()](HttpResult* result, HttpClient* c) {
    seenInCallback = fileText(path);
    inner(result, c);
  };
  client.addRequest(r);
  ASSERT_TRUE(collector.waitFor(1));
  const HttpResult result = collector.results()[0];
  EXPECT_EQ(result.code, 200);
  // With file output the result's body and header map stay empty, and the file is the only place
  // to find them.
  EXPECT_TRUE(result.body.empty());
  EXPECT_TRUE(result.headers.empty());
  const std::string saved = fileText(path);
  EXPECT_EQ(saved.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  // Must stop the test on a short file: the subtraction below is unsigned and would wrap to a huge
  // offset, making substr throw.
  ASSERT_GE(saved.size(), big.size());
  EXPECT_EQ(saved.substr(saved.size() - big.size()), big);
  EXPECT_NE(saved.find("\r\n\r\n"), std::string::npos);
  // The callback saw the same content as the finished file, so the output is already flushed when
  // a callback runs.
  EXPECT_EQ(seenInCallback, saved);

  std::string syncSeen;
  // Replaces the collector's callback and sends the same request again to the same path. Equal
  // content afterwards shows that the file is rewritten and not appended to.
  r.callback = [&](HttpResult*, HttpClient*) { syncSeen = fileText(path); };
  EXPECT_EQ(client.makeRequest(r).code, 200);
  EXPECT_EQ(syncSeen, saved);
  EXPECT_EQ(fileText(path), saved);
}

TEST_F(HttpClientTest, ManyQueuedRequestsAllArriveWhileSynchronousCallsRunBeside) {
  Collector collector;
  const int count = 60;
  for (int i = 0; i < count; ++i) {
    HttpRequest r = request(3, url("/n/" + std::to_string(i)), "body" + std::to_string(i));
    // The label carries the index, because replies of parallel requests may come back in another
    // order.
    r.label = std::to_string(i);
    r.callback = collector.callback();
    client.addRequest(r);
  }
  // Runs on the test thread while the worker is busy with the queue, so both paths use one client
  // at the same time.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(client.makeRequest(request(5, url("/side"))).code, 200);
  ASSERT_TRUE(collector.waitFor(count));
  std::vector<bool> seen(count, false);
  for (const HttpResult& result : collector.results()) {
    const int i = std::stoi(result.request.label);
    EXPECT_EQ(result.body, "POST /n/" + result.request.label + " body" + result.request.label);
    // Catches a result delivered twice. With at least 60 results and no index repeated, each
    // request has been answered.
    EXPECT_FALSE(seen[i]);
    seen[i] = true;
  }
  EXPECT_EQ(client.getNumberOfRequests(), 0);
}

TEST_F(HttpClientTest, CallbackMayQueueTheNextRequest) {
  Collector collector;
  HttpRequest second = request(5, url("/second"));
  second.callback = collector.callback();
  HttpRequest first = request(5, url("/first"));
  // The second request is captured by value, so the callback owns what it queues.
  first.callback = [second, inner = collector.callback()](HttpResult* result, HttpClient* c) {
    // Runs on the worker in the middle of reporting. It would hang if the client held the lock
    // that addRequest needs while calling back.
    c->addRequest(second);
    inner(result, c);
  };
  client.addRequest(first);
  ASSERT_TRUE(collector.waitFor(2));
  EXPECT_EQ(collector.results()[1].request.url, url("/second"));
}

// Holds each request on the server until the test lets it go.
class Gate {
 public:
  ~Gate() { openAll(); }
  // Called by the server: records the arrival, then waits for its release.
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Arrivals are numbered from 0, and this number decides which release frees the request.
    const int index = arrived_++;
    // Notes how many earlier requests had left the gate when this one came in, which is how a test
    // sees the batch borders.
    finishedAtArrival_.push_back(finished_);
    changed_.notify_all();
    // release(n) frees the arrivals numbered 0 to n - 1. After release(2) the first two pass and
    // the third still waits.
    changed_.wait(lock, [&] { return open_ || released_ > index; });
    // The wait has taken the lock again, so the count is safe to change. It goes up before the
    // reply is sent, so a request started because of that reply already sees it.
    ++finished_;
  }
  void release(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sets a running total and does not add to it: release(1) followed by release(2) frees one
    // more request, not two.
    released_ = count;
    changed_.notify_all();
  }
  void openAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stays open from here on, so later arrivals pass without waiting.
    open_ = true;
    changed_.notify_all();
  }
  bool waitArrived(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] { return arrived_ >= count; });
  }
  std::vector<int> finishedAtArrival() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finishedAtArrival_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  int released_ = 0;
  int finished_ = 0;
  bool open_ = false;
  std::vector<int> finishedAtArrival_;
};

TEST(HttpClientBatches, NextRequestsStartOnlyAfterTheWholeBatchHasFinished) {
  vktest::LoopbackServer server;
  Gate gate;
  server.setHandler([&](const httplib::Request&, httplib::Response& res) {
    gate.pass();
    res.set_content("ok", "text/plain");
  });
  ASSERT_TRUE(server.start());
  HttpClient client;
  client.setMaxNumberOfThreads(2);
  EXPECT_EQ(client.getMaxNumberOfThreads(), 2);
  Collector collector;
  // A first request holds the worker inside its batch while the five are queued, so the batches
  // that follow are formed from a full queue and not from whatever had arrived when it woke.
  HttpRequest blocker = request(5, server.baseUrl() + "/b/blocker");
  blocker.callback = collector.callback();
  client.addRequest(blocker);
  ASSERT_TRUE(gate.waitArrived(1));
  for (int i = 0; i < 5; ++i) {
    HttpRequest r = request(5, server.baseUrl() + "/b/" + std::to_string(i));
    r.callback = collector.callback();
    client.addRequest(r);
  }
  gate.release(1);
  // The blocker plus both requests of the first full batch. Waiting for both before releasing
  // either keeps their recorded counts the same.
  ASSERT_TRUE(gate.waitArrived(3));
  gate.release(2);  // the first of the batch ends; the rest of the queue still waits for the second
  gate.release(3);
  ASSERT_TRUE(gate.waitArrived(5));
  gate.release(5);
  // Five requests in batches of two leave one over, which arrives alone.
  ASSERT_TRUE(gate.waitArrived(6));
  gate.release(6);
  ASSERT_TRUE(collector.waitFor(6));
  // When each request arrived, how many earlier ones had been answered: the blocker alone, then
  // whole batches of two.
  const std::vector<int> expected = {0, 1, 1, 3, 3, 5};
  // If a free slot were refilled at once, the fourth request could arrive after only two had
  // finished. The 3 means that the blocker and both requests of the earlier batch were done.
  EXPECT_EQ(gate.finishedAtArrival(), expected);
}

TEST(HttpClientStop, DestroyingWithATransferInFlightReturnsAndCallsNothing) {
  vktest::LoopbackServer server;
  Gate gate;
  server.setHandler([&](const httplib::Request&, httplib::Response& res) {
    gate.pass();
    res.set_content("late", "text/plain");
  });
  ASSERT_TRUE(server.start());
  // Held by pointer so that the test chooses the moment of destruction while the server is still
  // holding a request.
  auto client = std::make_unique<HttpClient>();
  bool called = false;
  HttpRequest r = request(5, server.baseUrl() + "/stalled");
  r.callback = [&](HttpResult*, HttpClient*) { called = true; };
  client->addRequest(r);
  client->addRequest(r);
  client->setMaxNumberOfThreads(1);
  ASSERT_TRUE(gate.waitArrived(1));
  client->addRequest(r);
  // The worker is held at the gate, so at least the request just added is still waiting.
  // Destruction therefore meets both a running transfer and a filled queue.
  EXPECT_GE(client->getNumberOfRequests(), 1);

  // Destroyed on another thread, so a destructor that hangs becomes a failed check after the
  // bound. The gate is still closed, so the stop cannot rely on the server's answer.
  auto destroyed = std::async(std::launch::async, [&] { client.reset(); });
  EXPECT_EQ(destroyed.wait_for(kWait), std::future_status::ready);
  // Opened only after the check. Should the destructor be waiting for the transfer, it can now
  // finish and the test ends with a failure and not a hang.
  gate.openAll();
  // The client must be gone before called is read, since no callback can change it after that.
  destroyed.wait();
  EXPECT_FALSE(called);
}

TEST(HttpClientStop, DestroyThreadsFromACallbackDoesNotDeadlock) {
  vktest::LoopbackServer server;
  server.setReply("GET", "/x", {});
  ASSERT_TRUE(server.start());
  HttpClient client;
  Collector collector;
  HttpRequest r = request(5, server.baseUrl() + "/x");
  r.callback = [inner = collector.callback()](HttpResult* result, HttpClient* c) {
    // Called on the worker itself, where a plain join would wait for its own thread for ever.
    c->destroyThreads();
    // Runs only once destroyThreads has returned, so the arrival of this result proves that it
    // did.
    inner(result, c);
  };
  client.addRequest(r);
  ASSERT_TRUE(collector.waitFor(1));
  // Stopping again from outside, twice, must return as well.
  client.destroyThreads();
  client.destroyThreads();
}

TEST(HttpClientStop, StoppingStillReportsWhatHadFinishedInTheBatch) {
  vktest::RawHttpServer fast;
  fast.setReply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone");
  vktest::RawHttpServer stalled;
  // An empty reply with Hold keeps the connection open without sending anything, so this transfer
  // cannot finish by itself.
  stalled.setReply("", vktest::RawHttpServer::After::Hold);
  ASSERT_TRUE(fast.start());
  ASSERT_TRUE(stalled.start());
  vktest::LoopbackServer gated;
  Gate gate;
  gated.setHandler([&](const httplib::Request&, httplib::Response& res) {
    gate.pass();
    res.set_content("ok", "text/plain");
  });
  ASSERT_TRUE(gated.start());
  HttpClient client;
  Collector collector;
  // A first request (no callback) holds the worker inside its batch while the two are queued,
  // so they form the next batch together, however the worker's wake-up falls.
  client.addRequest(request(5, gated.baseUrl() + "/blocker"));
  ASSERT_TRUE(gate.waitArrived(1));
  // One batch: the stalled transfer keeps it open after the fast one has finished.
  for (const std::string& target : {stalled.baseUrl() + "/stalled", fast.baseUrl() + "/fast"}) {
    HttpRequest r = request(5, target);
    r.callback = collector.callback();
    client.addRequest(r);
  }
  gate.release(1);
  // Once the fast reply has been written whole it sits in the client's socket, read or not.
  const auto until = std::chrono::steady_clock::now() + kWait;
  // Goes on once the fast reply is out and the stalled request has arrived, or when the bound runs
  // out. The two assertions after the loop tell these apart.
  while ((fast.repliesSent() < 1 || stalled.requestCount() < 1) && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  ASSERT_EQ(fast.repliesSent(), 1u);
  ASSERT_EQ(stalled.requestCount(), 1u);

  // Stops the client while the stalled transfer still keeps the batch open.
  client.destroyThreads();
  // Read without waiting, so the fast result has to be reported before destroyThreads returns. The
  // stalled request gets no callback.
  const auto results = collector.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].request.url, fast.baseUrl() + "/fast");
  EXPECT_EQ(results[0].body, "done");
}

TEST(HttpClientBounds, StalledOrTricklingServerHoldsLaterRequestsOnlyUntilItsBound) {
  struct Case {
    const char* name;
    vktest::RawHttpServer::Reply reply;
    // Passed to setTimeouts after a fixed 5 s. In the trickle case 100000 bytes at 20 ms each
    // would take over half an hour and never be silent for 10 s, so only the 300 ms total can end
    // it.
    std::chrono::milliseconds stall, total;
  };
  const Case cases[] = {
      // Silent after reading the request.
      {"stalled", {"", vktest::RawHttpServer::After::Hold, {}}, 0ms, 200ms},
      // A byte every 20 ms of a body that never ends: never silent, so only the whole bound ends it.
      {"trickle",
       {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x'),
        vktest::RawHttpServer::After::Close, 20ms},
       10000ms,
       300ms},
  };
  vktest::LoopbackServer good;
  good.setReply("GET", "/later", {200, "later", "text/plain", {}});
  ASSERT_TRUE(good.start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vktest::RawHttpServer slow;
    slow.setReplies({c.reply});
    ASSERT_TRUE(slow.start());
    HttpClient client;
    client.setMaxNumberOfThreads(1);  // the later request waits for the slow one's batch
    client.setTimeouts(5s, c.stall, c.total);
    Collector collector;
    // The slow request goes first and its query holds a recognisable word, which the checks on the
    // log look for.
    for (const std::string& target : {slow.baseUrl() + "/slow?token=secret", good.baseUrl() + "/later"}) {
      HttpRequest r = request(5, target);
      r.callback = collector.callback();
      client.addRequest(r);
    }
    // Captured while waiting, because the worker prints the timeout before it starts the later
    // request. An ASSERT inside this lambda leaves only the lambda, so the size check below is
    // what stops the test.
    const std::string out = stdoutOf([&] { ASSERT_TRUE(collector.waitFor(1)); });
    const auto results = collector.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].body, "later");
    // The logged address ends before the question mark, so query values stay out of the output.
    EXPECT_EQ(out.rfind("tessel-http::HttpClient ERROR: " + slow.baseUrl() + "/slow: Operation timed out", 0), 0u)
        << out;
    EXPECT_EQ(out.find("secret"), std::string::npos);

    const HttpResult sync = client.makeRequest(request(5, slow.baseUrl() + "/slow"));
    // The synchronous call is held to the same bounds and gives the reason in the result's error
    // text, along with code 0.
    EXPECT_EQ(sync.code, 0);
    EXPECT_NE(sync.error.find("timed out"), std::string::npos) << sync.error;
  }
}

// utime + stime (clock ticks) and voluntary context switches of one thread of this process.
struct ThreadUsage {
  // Seconds read from the thread's CPU clock. Both fields stay at -1 when their source could not
  // be read.
  double cpuSeconds = -1;
  long voluntarySwitches = -1;
};

ThreadUsage usageOf(clockid_t clock, pid_t tid) {
  ThreadUsage usage;
  timespec now{};
  // Joins whole seconds and nanoseconds into one number.
  if (clock_gettime(clock, &now) == 0) usage.cpuSeconds = now.tv_sec + now.tv_nsec / 1e9;
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Matching at the start of the line keeps out the entry for nonvoluntary switches, which ends
    // in the same words. The number follows the 24 characters of the key, and stol skips the blank
    // space before it.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) usage.voluntarySwitches = std::stol(line.substr(24));
  }
  return usage;
}

TEST(HttpClientIdle, IdleWorkerSleepsInTheKernel) {
  vktest::LoopbackServer server;
  server.setReply("GET", "/x", {});
  ASSERT_TRUE(server.start());
  HttpClient client;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  clockid_t clock{};
  pid_t tid = 0;
  HttpRequest r = request(5, server.baseUrl() + "/x");
  // The callback runs on the worker, so this is where the worker's clock and thread id can be
  // taken. The kernel's thread id is needed because /proc/self/task is ordered by it.
  r.callback = [&](HttpResult*, HttpClient*) {
    // Clock, id and flag are written under one lock, so the test thread sees all three once done
    // is true.
    std::lock_guard<std::mutex> lock(mutex);
    pthread_getcpuclockid(pthread_self(), &clock);
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    done = true;
    answered.notify_all();
  };
  client.addRequest(r);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(answered.wait_for(lock, kWait, [&] { return done; }));
  }
  // The measurement needs wall time to pass: a polling worker burns CPU and wakes up during it,
  // an idle one does neither, however loaded the machine is.
  std::this_thread::sleep_for(50ms);
  const ThreadUsage before = usageOf(clock, tid);
  std::this_thread::sleep_for(300ms);
  const ThreadUsage after = usageOf(clock, tid);
  // A value of -1 means that the figures could not be read. Without these checks two failed
  // readings would differ by 0 and pass.
  ASSERT_GE(before.cpuSeconds, 0);
  ASSERT_GE(before.voluntarySwitches, 0);
  // Allows under 2 ms of CPU time in 300 ms of waiting, which a spinning worker would far exceed.
  EXPECT_LT(after.cpuSeconds - before.cpuSeconds, 0.002);
  // Sleeping and waking count as voluntary switches: a worker polling each 10 ms would add about
  // 30, one blocked on a condition adds none. A single one is tolerated.
  EXPECT_LE(after.voluntarySwitches - before.voluntarySwitches, 1);
}

TEST(HttpClientShared, MakeReturnsTheOneProcessWideClient) {
  const std::shared_ptr<HttpClient> a = HttpClient::make();
  const std::shared_ptr<HttpClient> b = HttpClient::make();
  ASSERT_NE(a, nullptr);
  // Both handles are alive together and point to the same object, so settings changed through one
  // are seen through the other.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->getMaxNumberOfThreads(), 8);
}

}  // namespace
