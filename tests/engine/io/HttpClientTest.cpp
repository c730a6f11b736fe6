// The asynchronous HTTP client against real servers on loopback: statuses, bodies, methods,
// header lines on the wire, network failures, requests never sent twice, the read and
// transfer bounds, TLS verification, many requests in flight, main-thread delivery and
// shutdown at exit.
#include <gtest/gtest.h>
#include <httplib.h>
#include <dirent.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Stage.h"
#include "engine/io/HttpClient.h"
#include "engine/io/HttpRequest.h"
#include "engine/io/HttpResponse.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/StageStepping.h"
#include "tests/support/TempDir.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using Type = engine::HttpRequest::Type;
using namespace std::chrono_literals;
using Reply = vktest::RawHttpServer::Reply;
using After = vktest::RawHttpServer::After;

constexpr int kMaxFrames = 5000;  // about ten seconds when nothing arrives

// Copy of what one completion saw, taken inside the callback so a test can check it after the
// response is gone. The call counter starts at 0, which lets a test tell no answer, one answer and
// a repeated answer apart.
struct Outcome {
  int calls = 0;
  long code = 0;
  std::string body;
  std::string error;
  bool succeed = false;
  bool onMainThread = false;
  std::string tag;
};

// Sends a request; the outcome is filled by its completion.
void sendRequest(const std::string& url, Type type, Outcome* out, const std::vector<std::string>& headers = {},
                 const std::string& body = "", const std::string& tag = "", bool sendOnce = false) {
  HttpRequest* request = HttpRequest::create();
  request->setUrl(url);
  request->setRequestType(type);
  request->setSendOnce(sendOnce);
  request->setHeaders(headers);
  // Pointer and length are passed together, so a body with zero bytes in it is sent whole.
  request->setRequestData(body.data(), body.size());
  request->setTag(tag);
  // The callback keeps a bare pointer to the outcome. The outcome must therefore stay alive at the
  // same address until the completion has run, which is why the tests step the stage until it has.
  request->setResponseCallback([out](HttpClient* client, HttpResponse* response) {
    ++out->calls;
    out->code = response->getResponseCode();
    out->body.assign(response->getResponseData().begin(), response->getResponseData().end());
    out->error = response->getErrorBuffer();
    out->succeed = response->isSucceed();
    out->onMainThread = engine::Stage::getInstance()->isMainThread() && client == HttpClient::getInstance();
    out->tag = response->getHttpRequest()->getTag();
  });
  HttpClient::getInstance()->send(request);
}

// Turns the asynchronous client into a blocking call: it sends, then steps the stage until the
// completion has filled the local outcome or the frame limit is used up. The check is an EXPECT
// because gtest's ASSERT macros return without a value and cannot be used in a function that
// returns one.
Outcome fetch(const std::string& url, Type type = Type::GET, const std::vector<std::string>& headers = {},
              const std::string& body = "", bool sendOnce = false) {
  Outcome out;
  sendRequest(url, type, &out, headers, body, "", sendOnce);
  EXPECT_TRUE(vktest::stepUntil([&] { return out.calls > 0; }, kMaxFrames)) << url;
  return out;
}

// Each test gets its own loopback server, but the client is one shared instance for the whole
// process. Whatever a test changes on the client, or leaves in flight, would carry over to the
// next test unless set up and drained here.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Stage::getInstance()->reset();
    // The second value bounds silence and the third the whole exchange. Some tests shorten them on
    // the shared client, so they are set afresh before each test.
    client()->setTimeouts({10s, 10s, 60s});
    ASSERT_TRUE(server_.start());
  }
  void TearDown() override {
    // Lets outstanding requests finish while the server member still exists, since it is destroyed
    // only after TearDown. A request left over would otherwise be counted in the next test's
    // pending count.
    vktest::stepUntil([] { return client()->pendingCount() == 0; }, kMaxFrames);
    EXPECT_EQ(client()->pendingCount(), 0u);
  }
  static HttpClient* client() { return HttpClient::getInstance(); }
  std::string url(const std::string& path) const { return server_.baseUrl() + path; }

  vktest::LoopbackServer server_;
};

TEST_F(HttpClientTest, StatusAndBodyReachTheCompletion) {
  // The length is given because the first byte is zero; without it the string would be empty. The
  // nine bytes are 00, 01, ff, 00, the four letters and the final 00.
  const std::string binary("\0\x01\xff\0body\0", 9);
  server_.setReply("GET", "/binary", {200, binary, "application/octet-stream", {}});
  server_.setReply("GET", "/created", {201, "{\"code\":0}", "application/json", {}});
  server_.setReply("GET", "/empty", {204, "", "text/plain", {}});
  server_.setReply("GET", "/bad", {502, "<html>bad gateway</html>", "text/html", {}});
  // Code and body are delivered for error statuses too; only the success flag differs, set for
  // 200, 201 and 204 but not for 502 and 404. The last path has no scripted reply, so the server
  // itself answers 404 with an empty body.
  struct Case {
    const char* path;
    long code;
    std::string body;
    bool succeed;
  } cases[] = {
      {"/binary", 200, binary, true},          {"/created", 201, "{\"code\":0}", true},
      {"/empty", 204, "", true},               {"/bad", 502, "<html>bad gateway</html>", false},
      {"/unscripted", 404, "", false},
  };
  for (const auto& c : cases) {
    Outcome out = fetch(url(c.path));
    EXPECT_EQ(out.calls, 1) << c.path;
    EXPECT_EQ(out.code, c.code) << c.path;
    EXPECT_EQ(out.body, c.body) << c.path;
    EXPECT_EQ(out.succeed, c.succeed) << c.path;
  }
}

TEST_F(HttpClientTest, EachMethodArrivesWithItsBody) {
  // The server echoes the method and body it received, so the reply shows what crossed the wire
  // and not merely what was asked for.
  server_.setHandler([](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.method + ":" + request.body, "text/plain");
  });
  // Twelve bytes: seven of JSON, a zero, and four letters. A client that measured the body as a C
  // string would send only the first seven.
  const std::string body("{\"a\":1}\0tail", 12);
  // Sent and received differ in one row: a body set on a GET is dropped. A DELETE does carry its
  // body when it has one.
  struct Case {
    Type type;
    const char* method;
    std::string sent, received;
  } cases[] = {
      {Type::GET, "GET", "", ""},
      {Type::GET, "GET", "ignored", ""},
      {Type::POST, "POST", body, body},
      {Type::POST, "POST", "", ""},
      {Type::PUT, "PUT", body, body},
      {Type::DELETE_, "DELETE", "", ""},
      {Type::DELETE_, "DELETE", "x=1", "x=1"},
  };
  for (const auto& c : cases) {
    // Without clearing, the count below would include earlier rows and the first recorded request
    // would belong to the first row.
    server_.clearRequests();
    Outcome out = fetch(url("/echo"), c.type, {}, c.sent);
    EXPECT_EQ(out.code, 200) << c.method;
    EXPECT_EQ(out.body, std::string(c.method) + ":" + c.received) << c.method;
    ASSERT_EQ(server_.requestCount(), 1u);
    EXPECT_EQ(server_.requests()[0].method, c.method);
  }
}

TEST_F(HttpClientTest, ConsecutiveRequestsReuseOneConnection) {
  server_.setReply("GET", "/a", {200, "a", "text/plain", {}});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fetch(url("/a")).code, 200);
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The remote port is the client's end of the connection. An equal port on the later requests
  // shows they came over the same connection, not a new one.
  EXPECT_EQ(requests[1].remotePort, requests[0].remotePort);
  EXPECT_EQ(requests[2].remotePort, requests[0].remotePort);
}

TEST_F(HttpClientTest, HeaderLinesGoOnTheWireExactlyAndInOrder) {
  vktest::RawHttpServer raw;
  ASSERT_TRUE(raw.start());
  // The last line has no value. libcurl reads a name and colon with nothing after it as an order
  // to leave that header out, so the client has to hand such a line over in libcurl's separate
  // form for empty values to make it arrive.
  const std::vector<std::string> headers = {
      "Content-Type:application/json;charset=UTF-8", "f-tel-os:ANDROID", "appFlag:2", "f-device-id:"};
  Outcome out = fetch(raw.baseUrl() + "/dz/bteu/login", Type::POST, headers, "{}");
  EXPECT_EQ(out.code, 200);
  ASSERT_EQ(raw.requestCount(), 1u);
  vktest::RawRequest got = raw.requests()[0];
  EXPECT_EQ(got.requestLine, "POST /dz/bteu/login HTTP/1.1");
  EXPECT_EQ(got.body, "{}");
  // Ours in order, after libcurl's Host/Accept, with no extra Content-Type or Expect line.
  std::vector<std::string> ours;
  for (const auto& line : got.headerLines) {
    // A search that may only match at position 0 is a prefix test. Only these three names are
    // skipped, so any other line that was added stays in the list and makes the comparison fail.
    if (line.rfind("Host:", 0) == 0 || line.rfind("Accept:", 0) == 0 || line.rfind("Content-Length:", 0) == 0)
      continue;
    ours.push_back(line);
  }
  EXPECT_EQ(ours, headers);
}

TEST_F(HttpClientTest, NetworkFailuresGiveNegativeCodesNeverSuccess) {
  // The short read bound ends the silent and stalled rows after about 200 ms each; with the
  // fixture's value each would take ten seconds.
  client()->setTimeouts({10s, 200ms, 60s});
  // Four ways to break an exchange: no reply at all, 3 of 10 promised bytes and then silence, 3 of
  // 100 bytes and then a close, and text that has no HTTP status line.
  vktest::RawHttpServer silent, stalled, cut, garbage;
  silent.setReply("", vktest::RawHttpServer::After::Hold);
  stalled.setReply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", vktest::RawHttpServer::After::Hold);
  cut.setReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", vktest::RawHttpServer::After::Close);
  garbage.setReply("hello there\r\n\r\n", vktest::RawHttpServer::After::Close);
  for (auto* s : {&silent, &stalled, &cut, &garbage}) ASSERT_TRUE(s->start());
  struct Case {
    const char* what;
    std::string url;
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(vktest::refusingPort()) + "/"},
      {"silent server, read timeout", silent.baseUrl() + "/"},
      {"stalled mid-body, read timeout", stalled.baseUrl() + "/"},
      {"body cut short", cut.baseUrl() + "/"},
      {"not HTTP", garbage.baseUrl() + "/"},
  };
  for (const auto& c : cases) {
    Outcome out = fetch(c.url);
    EXPECT_EQ(out.calls, 1) << c.what;
    // The stalled and cut servers had already sent status 200. A transfer that fails later must
    // still report a negative code, not the status it had received.
    EXPECT_LT(out.code, 0) << c.what;
    EXPECT_FALSE(out.succeed) << c.what;
    EXPECT_FALSE(out.error.empty()) << c.what;
  }
}

// The second request of each row goes out on the kept-alive connection of the first; the
// server reads it and closes without a word. libcurl would send it again on a fresh connection
// by itself, and the server would act on it twice.
TEST_F(HttpClientTest, ARequestThatChangesStateIsNeverSentTwice) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  struct Case {
    Type type;
    const char* method;
    bool markedSendOnce;
    size_t copies;  // of the second request that reached the server
  } cases[] = {
      {Type::POST, "POST", false, 1},
      {Type::PUT, "PUT", false, 1},
      {Type::DELETE_, "DELETE", false, 1},
      {Type::GET, "GET", false, 2},  // a read may be sent again, as libcurl does
      {Type::GET, "GET", true, 1},   // a GET that changes the server says so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.markedSendOnce ? " marked send-once" : ""));
    vktest::RawHttpServer raw;
    // The script for one row: answer the warm-up and keep the connection, read the next request
    // and close without a byte, then answer a resend if one comes. With no resend the third reply
    // goes unused and the fetch fails; with one, it ends in 200.
    raw.setReplies({Reply{ok, After::KeepAlive, {}}, Reply{"", After::Close, {}}, Reply{ok, After::Close, {}}});
    ASSERT_TRUE(raw.start());
    // The warm-up must succeed first, because libcurl resends by itself only when a reused
    // connection dies before any reply byte. On a fresh connection the row would prove nothing.
    ASSERT_EQ(fetch(raw.baseUrl() + "/warm").code, 200);
    const Outcome out = fetch(raw.baseUrl() + "/act", c.type, {}, "{\"amount\":10}", c.markedSendOnce);
    const auto requests = raw.requests();
    size_t copies = 0;
    // Each comparison adds 0 or 1. Matching the whole request line leaves the warm-up out of the
    // count.
    for (const auto& r : requests) copies += r.requestLine == std::string(c.method) + " /act HTTP/1.1";
    EXPECT_EQ(copies, c.copies);
    EXPECT_EQ(out.calls, 1);
    // One copy means the caller has to learn of the failure, as a negative code with a message.
    // Two copies mean the resend got the scripted answer.
    if (c.copies == 1) {
      EXPECT_LT(out.code, 0);
      EXPECT_FALSE(out.error.empty());
    } else {
      EXPECT_EQ(out.code, 200);
    }
  }
}

// Silence is counted from the moment the request leaves, and a byte that arrives starts it
// again; the transfer bound caps the whole exchange however steadily the bytes come.
TEST_F(HttpClientTest, ReadAndTransferBoundsHoldForEveryMethod) {
  // Promises 100000 bytes, so at one byte every 10 ms the body cannot be complete before a bound
  // ends the transfer.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  // The head is 39 bytes and the body 60, so 99 bytes at 10 ms each take about 990 ms. That is
  // more than twice the 400 ms read bound of its row, yet no single gap comes near it.
  const std::string slowButWhole = "HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n" + std::string(60, 's');
  struct Case {
    const char* what;
    Type type;
    Reply reply;
    HttpClient::Timeouts bounds;
    // Expected code: the HTTP status, or libcurl's error number negated. Error 28 is its timeout,
    // the same for the read bound and the transfer bound.
    long code;
  } cases[] = {
      {"silent GET", Type::GET, {"", After::Hold, {}}, {10s, 200ms, 60s}, -28},
      {"silent POST", Type::POST, {"", After::Hold, {}}, {10s, 200ms, 60s}, -28},
      {"silent after the head", Type::POST, {head + "abc", After::Hold, {}}, {10s, 200ms, 60s}, -28},
      {"trickle past the transfer bound", Type::POST, {head + std::string(100000, 't'), After::Close, 10ms},
       {10s, 1000ms, 300ms}, -28},
      // About a second in all, a byte every 10 ms: far longer than the read bound in total.
      {"slow but steady, longer than the read bound", Type::GET, {slowButWhole, After::Close, 10ms},
       {10s, 400ms, 60s}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vktest::RawHttpServer raw;
    raw.setReplies({c.reply});
    ASSERT_TRUE(raw.start());
    client()->setTimeouts(c.bounds);
    const auto started = std::chrono::steady_clock::now();
    const Outcome out = fetch(raw.baseUrl() + "/slow", c.type, {}, c.type == Type::POST ? "{\"a\":1}" : "");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.code, c.code) << out.error;
    if (c.code < 0) {
      // The smaller bound is the one that should end the exchange: 200 ms in the silent rows, 300
      // ms in the trickle row, whose steady bytes keep the 1000 ms read bound from running out.
      // For 200 ms the accepted time is 190 ms up to 3.2 s.
      const auto bound = std::min(c.bounds.read, c.bounds.transfer);
      // libcurl counts the transfer bound in whole milliseconds from its own start.
      EXPECT_GE(took, bound - 10ms);
      // Well short of libcurl's own low-speed window (5 s or more) that a POST used to wait out.
      EXPECT_LT(took, bound + 3s);
    }
  }
}

// CPU seconds and voluntary context switches of one thread of this process.
struct ThreadUsage {
  // Both fields stay at -1 when their proc file gives no value.
  double cpuSeconds = -1;
  long voluntarySwitches = -1;
};

ThreadUsage usageOf(const std::string& taskDir) {
  ThreadUsage usage;
  std::ifstream schedstat(taskDir + "/schedstat");  // first field: nanoseconds on a CPU
  double ns = -1;
  if (schedstat >> ns) usage.cpuSeconds = ns / 1e9;
  std::ifstream status(taskDir + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is 24 characters long, and stol skips the tab after it. Matching only at the start
    // of the line keeps out the involuntary count, whose label ends in the same text.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) usage.voluntarySwitches = std::stol(line.substr(24));
  }
  return usage;
}

// /proc/self/task/<tid> of the client's network thread, or "" when it cannot be found.
std::string networkThreadDir() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return "";
  std::string found;
  while (dirent* entry = ::readdir(tasks)) {
    const std::string dir = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream comm(dir + "/comm");
    std::string name;
    // The thread is found by the name it carries, so renaming it in the client makes the lookup
    // come back empty and the sleep test stop at its first check.
    if (std::getline(comm, name) && name == "vk-http") found = dir;
  }
  ::closedir(tasks);
  return found;
}

// This clock counts only the calling thread, so the function gives the main thread's time only
// when called from there, as the test body does.
double mainThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// Over stretches of wall time in which nothing arrives, neither thread may burn CPU or wake up
// again and again (a loop that polls): both sleep in the kernel, however loaded the machine is.
TEST_F(HttpClientTest, BothThreadsSleepWhileNothingArrives) {
  server_.setReply("GET", "/x", {200, "x", "text/plain", {}});
  // A completed request first, so that the network thread is certainly running when it is looked
  // up.
  ASSERT_EQ(fetch(url("/x")).code, 200);
  const std::string net = networkThreadDir();
  ASSERT_FALSE(net.empty());

  // Idle: nothing in flight.
  ThreadUsage before = usageOf(net);
  double mainBefore = mainThreadCpuSeconds();
  // Returns false because nothing completes in the 300 ms; the main thread must spend them
  // blocked. A loop waking every 10 ms would add about 30 voluntary switches to its thread, far
  // over the one allowed for the network thread below.
  EXPECT_FALSE(client()->waitForCompletion(300ms));
  ThreadUsage after = usageOf(net);
  EXPECT_LT(after.cpuSeconds - before.cpuSeconds, 0.002);
  EXPECT_LE(after.voluntarySwitches - before.voluntarySwitches, 1);
  EXPECT_LT(mainThreadCpuSeconds() - mainBefore, 0.002);

  // A request in flight to a server that stays silent: the main thread waits for it, then the
  // network thread does.
  vktest::RawHttpServer silent;
  silent.setReply("", After::Hold);
  ASSERT_TRUE(silent.start());
  // The 10 s read bound is far longer than the two 300 ms stretches, so no timeout can end the
  // request while it is being measured.
  client()->setTimeouts({10s, 10s, 60s});
  Outcome out;
  sendRequest(silent.baseUrl() + "/never", Type::GET, &out);
  mainBefore = mainThreadCpuSeconds();
  EXPECT_FALSE(client()->waitForCompletion(300ms));
  EXPECT_LT(mainThreadCpuSeconds() - mainBefore, 0.002);
  engine::Stage::getInstance()->step(0.f);
  before = usageOf(net);
  std::this_thread::sleep_for(300ms);  // the wall time the measurement needs
  after = usageOf(net);
  EXPECT_LT(after.cpuSeconds - before.cpuSeconds, 0.002);
  EXPECT_LE(after.voluntarySwitches - before.voluntarySwitches, 2);
  EXPECT_EQ(out.calls, 0);
  silent.stop();  // the connection closes; the request fails and is answered
  // The completion writes to the local outcome, so it has to run before the test returns.
  ASSERT_TRUE(vktest::stepUntil([&] { return out.calls > 0; }, kMaxFrames));
}

TEST_F(HttpClientTest, UnsendableRequestsAreAnsweredOnceWithoutReachingTheServer) {
  struct Case {
    const char* what;
    std::string url;
    Type type;
    std::vector<std::string> headers;
  } cases[] = {
      {"method none", url("/x"), Type::UNKNOWN, {}},
      {"empty URL", "", Type::GET, {}},
      {"header with a line break", url("/x"), Type::GET, {"f-token:abc\r\nX-Injected:1"}},
      {"not http", "file:///etc/passwd", Type::GET, {}},
  };
  for (const auto& c : cases) {
    Outcome out;
    sendRequest(c.url, c.type, &out, c.headers);
    // Even a request that fails its checks is answered from a later step, so callers never see
    // their callback run before send returns.
    EXPECT_EQ(out.calls, 0) << c.what << ": answered inside send";
    ASSERT_TRUE(vktest::stepUntil([&] { return out.calls > 0; }, kMaxFrames)) << c.what;
    // One more step gives a second answer the chance to show up; the count would then be 2.
    engine::Stage::getInstance()->step(0.f);
    EXPECT_EQ(out.calls, 1) << c.what;
    EXPECT_LT(out.code, 0) << c.what;
  }
  EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(HttpClientTest, CompletionsRunOnlyInsideTheFrameStepOnTheMainThread) {
  server_.setReply("GET", "/t", {200, "t", "text/plain", {}});
  Outcome out;
  sendRequest(url("/t"), Type::GET, &out, {}, "", "the-tag");
  // The reply is in and queued, but nothing runs until the next step.
  ASSERT_TRUE(client()->waitForCompletion(std::chrono::seconds(10)));
  EXPECT_EQ(out.calls, 0);
  // A request counts as pending until its completion has run, not just until its reply has
  // arrived.
  EXPECT_EQ(client()->pendingCount(), 1u);
  engine::Stage::getInstance()->step(0.f);
  EXPECT_EQ(out.calls, 1);
  EXPECT_TRUE(out.onMainThread);
  EXPECT_EQ(out.tag, "the-tag");
  EXPECT_EQ(client()->pendingCount(), 0u);
}

TEST_F(HttpClientTest, ManyRequestsInFlightAreEachAnsweredOnce) {
  server_.setHandler([](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.path, "text/plain");
  });
  constexpr int kRequests = 200;
  // Sized once, before any address is handed out. A vector that grew during the loop would move
  // its elements and leave earlier callbacks with stale pointers.
  std::vector<Outcome> outcomes(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    sendRequest(url("/n/" + std::to_string(i)), Type::GET, &outcomes[i], {}, "", std::to_string(i));
  }
  // Exact even if some replies are already in, because the count falls only when a step runs
  // completions and the loop takes none.
  EXPECT_EQ(client()->pendingCount(), static_cast<size_t>(kRequests));
  ASSERT_TRUE(vktest::stepUntil([&] { return client()->pendingCount() == 0; }, kMaxFrames));
  engine::Stage::getInstance()->step(0.f);
  for (int i = 0; i < kRequests; ++i) {
    EXPECT_EQ(outcomes[i].calls, 1) << i;
    EXPECT_EQ(outcomes[i].code, 200) << i;
    // The server echoes the path, so an answer given to the wrong request is noticed: number 17
    // must come back with body /n/17 and tag 17.
    EXPECT_EQ(outcomes[i].body, "/n/" + std::to_string(i)) << i;
    EXPECT_EQ(outcomes[i].tag, std::to_string(i)) << i;
  }
  EXPECT_EQ(server_.requestCount(), static_cast<size_t>(kRequests));
}

TEST_F(HttpClientTest, CompletionMaySendTheNextRequest) {
  server_.setReply("GET", "/1", {200, "one", "text/plain", {}});
  server_.setReply("GET", "/2", {200, "two", "text/plain", {}});
  Outcome second;
  const std::string next = url("/2");
  HttpRequest* first = HttpRequest::create();
  first->setUrl(url("/1"));
  first->setRequestType(Type::GET);
  // Sends from inside a completion, that is, while the client is still delivering. The new request
  // must be accepted there and answered by a later pass of the loop below.
  first->setResponseCallback([&](HttpClient* c, HttpResponse*) { sendRequest(next, Type::GET, &second); (void)c; });
  client()->send(first);
  ASSERT_TRUE(vktest::stepUntil([&] { return second.calls > 0; }, kMaxFrames));
  EXPECT_EQ(second.body, "two");
}

TEST_F(HttpClientTest, SelfSignedTlsServerIsRefused) {
  vktest::TempDir tmp;
  const std::string key = tmp.path() + "key.pem", cert = tmp.path() + "cert.pem";
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                              "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                              " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  ASSERT_TRUE(tls.is_valid());
  tls.Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
  // Binding comes before the thread starts, so the port is known here and the URL can be built.
  int port = tls.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { tls.listen_after_bind(); });
  while (!tls.is_running()) std::this_thread::yield();

  Outcome out = fetch("https://127.0.0.1:" + std::to_string(port) + "/");
  // These are EXPECTs because an ASSERT would return early and destroy a thread that has not been
  // joined, which ends the whole process.
  EXPECT_EQ(out.calls, 1);
  EXPECT_LT(out.code, 0);
  EXPECT_EQ(out.body, "");
  // Stopping the server makes its listen call return; without that the join would wait forever.
  tls.stop();
  serving.join();
}

TEST(HttpClientExitTest, ProcessExitsPromptlyWithATransferInFlight) {
  vktest::RawHttpServer silent;
  silent.setReply("", vktest::RawHttpServer::After::Hold);
  ASSERT_TRUE(silent.start());
  vktest::ChildProcess child;
  // Exit can only be watched from outside, so a child process sends the request and returns from
  // main while this test holds the connection open.
  ASSERT_TRUE(child.start({VK_IO_TEST_CHILD, "http-exit", silent.baseUrl() + "/never"}));
  std::string line;
  ASSERT_TRUE(child.readLine(line, 20000));
  EXPECT_EQ(line, "sent");
  int status = 0;
  ASSERT_TRUE(child.wait(20000, &status)) << "the process hung at exit";
  // Separates a normal return from death by a signal, such as a crash while the client is being
  // torn down.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
