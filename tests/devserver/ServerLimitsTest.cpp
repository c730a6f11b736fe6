// The real vk-devserver program under abuse: crowds of idle and trickling connections, many
// keep-alive clients at once, heads that never end, oversized heads and bodies, impossible
// lengths and half-closed clients. Bounds are generous (a loaded 2-core machine must pass);
// the speed figures themselves are measured by bench_devserver.
#include "tests/devserver/RawClient.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vkdev::test {
namespace {

constexpr const char* kVersion = "/dz/bteu/fit/fit/getVersion?type=android";

// Open files this process may have, raised to the hard limit.
size_t fileRoom() {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  getrlimit(RLIMIT_NOFILE, &files);
  return static_cast<size_t>(files.rlim_cur);
}

class ServerLimitsTest : public ::testing::Test {
 protected:
  // The request log goes to a file unless the test passes its own --log flags (then
  // standard error, as the test set it up, is the log).
  void start(const std::vector<std::string>& extra = {}, bool logFile = true) {
    std::vector<std::string> argv{VK_DEVSERVER_BINARY, "--port", "0", "--db", dir_.path() + "devserver.db"};
    if (logFile) {
      argv.push_back("--log");
      argv.push_back(dir_.path() + "requests.log");
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    ASSERT_TRUE(server_.start(argv));
    std::string line;
    ASSERT_TRUE(server_.readLine(line, 30000));
    const std::string prefix = "listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    port_ = std::stoi(line.substr(prefix.size()));
  }
  void TearDown() override {
    server_.kill(SIGTERM);
    int status = 0;
    ASSERT_TRUE(server_.wait(30000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a clean stop after all that, status " << status;
  }
  // One request on a fresh connection, answered within timeoutMs.
  RawReply ask(const std::string& request, int timeoutMs = 10000) {
    RawClient client;
    if (!client.connect(port_) || !client.send(request)) return RawReply();
    return client.read(timeoutMs);
  }

  vktest::TempDir dir_;
  vktest::ChildProcess server_;
  int port_ = -1;
};

TEST_F(ServerLimitsTest, IdleAndTricklingCrowdsDoNotStarveANormalClient) {
  size_t room = fileRoom();
  size_t idleCount = 1000, slowCount = 200;
  if (room < idleCount + slowCount + 200) {
    idleCount = room / 2;
    slowCount = room / 8;
  }
  start();
  std::vector<RawClient> idle(idleCount);
  for (RawClient& client : idle) {
    ASSERT_TRUE(client.connect(port_));
    ASSERT_TRUE(client.send(RawClient::get(kVersion)));
  }
  for (RawClient& client : idle) ASSERT_EQ(client.read(30000).status, 200) << "keep-alive, then quiet";
  std::vector<RawClient> slow(slowCount);
  for (RawClient& client : slow) {
    ASSERT_TRUE(client.connect(port_));
    ASSERT_TRUE(client.send("GET /dz/bteu/fit/fit/getVersion?type=android HTTP/1.1\r\nHo"));
  }
  for (int i = 0; i < 20; ++i) {
    auto started = std::chrono::steady_clock::now();
    RawReply reply = ask(RawClient::get(kVersion), 10000);
    ASSERT_EQ(reply.status, 200) << "request " << i;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  for (RawClient& client : idle) {
    ASSERT_TRUE(client.send(RawClient::get(kVersion)));
    EXPECT_EQ(client.read(30000).status, 200) << "idle connections are still served";
  }
}

TEST_F(ServerLimitsTest, ManyKeepAliveClientsAllGetTheirFirstReply) {
  size_t count = std::min<size_t>(256, fileRoom() / 4);
  start();
  std::vector<RawClient> clients(count);
  for (RawClient& client : clients) {
    ASSERT_TRUE(client.connect(port_));
    ASSERT_TRUE(client.send(RawClient::get(kVersion)));
  }
  auto started = std::chrono::steady_clock::now();
  for (size_t i = 0; i < clients.size(); ++i) {
    EXPECT_EQ(clients[i].read(20000).status, 200) << "client " << i;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  for (RawClient& client : clients) {  // and each keeps being served on its connection
    ASSERT_TRUE(client.send(RawClient::get(kVersion)));
    EXPECT_EQ(client.read(20000).status, 200);
  }
}

TEST_F(ServerLimitsTest, AHeadMustArriveWithinItsDeadlineHoweverSlowlyItTrickles) {
  start({"--head-timeout", "1"});
  RawClient slow;
  ASSERT_TRUE(slow.connect(port_));
  const std::string head = "GET /dz/bteu/fit/fit/getVersion?type=android HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                           std::string(200, 'x');
  auto started = std::chrono::steady_clock::now();
  bool closed = false;
  // A byte every 100 ms would take over 20 s; each wait is for the server closing the socket.
  for (size_t i = 0; i < head.size() && !closed; ++i) {
    if (!slow.send(head.substr(i, 1))) break;
    closed = slow.waitClosed(100);
  }
  EXPECT_TRUE(closed || slow.waitClosed(10000));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12));
  EXPECT_EQ(ask(RawClient::get(kVersion)).status, 200);
}

TEST_F(ServerLimitsTest, OversizedOrImpossibleRequestsAreRefusedWithTheEnvelope) {
  start();
  std::string manyHeaders = "GET /dz/bteu/fit/fit/getVersion?type=android HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 1000; ++i) manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
  std::string hugeHead = "GET /dz/bteu/fit/fit/getVersion?type=android HTTP/1.1\r\nHost: x\r\nX-Big: " +
                         std::string(64 * 1024, 'a') + "\r\n";
  std::string chunked = "POST /dz/bteu/member/account/pwdPhoneLogin HTTP/1.1\r\nHost: x\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 20; ++i) chunked += "2000\r\n" + std::string(0x2000, 'a') + "\r\n";  // 160 KiB
  chunked += "0\r\n\r\n";
  const std::string post = "POST /dz/bteu/member/account/pwdPhoneLogin HTTP/1.1\r\nHost: x\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
    int code;
  } cases[] = {
      {"1,000 header lines", manyHeaders + "\r\n", 431, 431},
      {"a 64 KiB header", hugeHead + "\r\n", 431, 431},
      {"a 160 KiB chunked body", chunked, 413, 413},
      // Only the head is sent: the refusal must come without waiting for the body.
      {"a terabyte Content-Length", post + "Content-Length: 1099511627776\r\n\r\n", 413, 413},
      {"a Content-Length past 64 bits", post + "Content-Length: 99999999999999999999999\r\n\r\n", 400, 400},
      {"a negative Content-Length", post + "Content-Length: -5\r\n\r\n", 400, 400},
      {"two Content-Lengths", post + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400, 400},
      {"a bad chunk size", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400, 400},
      {"no request line", "\r\n\r\n\r\n", 400, 400},
  };
  for (const auto& c : cases) {
    RawReply reply = ask(c.request, 10000);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_NE(reply.body.find("\"code\":" + std::to_string(c.code) + ","), std::string::npos)
        << c.what << ": " << reply.body;
  }
  EXPECT_EQ(ask(RawClient::get(kVersion)).status, 200) << "the server carries on";
}

// Attempts are counted when admitted, so 80 wrong passwords sent at once for one phone get
// the five checks a slow run would, whatever order they arrive in; each real check logs a line.
TEST_F(ServerLimitsTest, ABurstOfWrongPasswordsGetsNoMoreChecksThanTheLimit) {
  start();
  std::vector<RawClient> clients(80);
  const std::string request = RawClient::post("/dz/bteu/member/account/pwdPhoneLogin",
                                              "{\"phone\":\"13800000000\",\"pwd\":\"guess\",\"deviceInfo\":\"\"}");
  for (RawClient& client : clients) ASSERT_TRUE(client.connect(port_));
  for (RawClient& client : clients) ASSERT_TRUE(client.send(request));
  std::map<std::string, int> codes;
  for (RawClient& client : clients) {
    const std::string body = client.read(60000).body;
    size_t at = body.find("\"code\":");
    ++codes[at == std::string::npos ? "none" : body.substr(at + 7, body.find(',', at) - at - 7)];
  }
  EXPECT_EQ(codes, (std::map<std::string, int>{{"1001", 5}, {"1003", 75}}));
  std::ifstream log(dir_.path() + "requests.log");
  int checks = 0;
  for (std::string line; std::getline(log, line);) checks += line.rfind("password check ", 0) == 0;
  EXPECT_EQ(checks, 5);
}

// Past its attempts (one, here) an address waits before each check, on the server's own
// timer: the logins are answered in the end, other requests meanwhile, and a server stopped
// while a login waits still ends cleanly (TearDown).
TEST_F(ServerLimitsTest, ASlowedDownLoginIsAnsweredLaterAndHoldsUpNoOne) {
  start({"--login-limits", "0,1"});
  const std::string wrong = RawClient::post("/dz/bteu/member/account/pwdPhoneLogin",
                                            "{\"phone\":\"13800000000\",\"pwd\":\"guess\",\"deviceInfo\":\"\"}");
  RawClient guesser;
  ASSERT_TRUE(guesser.connect(port_));
  for (int i = 0; i < 3; ++i) {  // checked at once, then after 0.25 s, then after 0.5 s
    ASSERT_TRUE(guesser.send(wrong));
    if (i == 2) EXPECT_EQ(ask(RawClient::get(kVersion)).status, 200) << "while a login waits";
    EXPECT_NE(guesser.read(30000).body.find("\"code\":1001,"), std::string::npos) << "attempt " << i;
  }
  RawClient waiting;  // waits 1 s: the server is stopped meanwhile
  ASSERT_TRUE(waiting.connect(port_));
  ASSERT_TRUE(waiting.send(wrong));
}

TEST_F(ServerLimitsTest, AHalfClosedClientStillGetsItsReply) {
  start();
  for (const std::string& request :
       {RawClient::get(kVersion), RawClient::post("/dz/bteu/member/account/pwdPhoneLogin",
                                                  "{\"phone\":\"13800000000\",\"pwd\":\"x\",\"deviceInfo\":\"\"}")}) {
    RawClient client;
    ASSERT_TRUE(client.connect(port_));
    ASSERT_TRUE(client.send(request));
    client.shutdownWrite();
    RawReply reply = client.read(20000);
    EXPECT_EQ(reply.status, 200) << request;
    EXPECT_NE(reply.body.find("\"code\":"), std::string::npos);
    EXPECT_TRUE(client.waitClosed(20000)) << "then the server closes its side";
  }
}

}  // namespace
}  // namespace vkdev::test

namespace vkdev::test {
namespace {

// `make play` sends the server's standard error to a file with 2>>; that file is bounded too.
TEST_F(ServerLimitsTest, AStandardErrorRedirectedToAFileIsRotatedAtItsBound) {
  std::string log = dir_.path() + "devserver.log";
  int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);  // the child inherits it; ours is restored at once
  start({"--log-max-bytes", "4096"}, false);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  RawClient client;
  ASSERT_TRUE(client.connect(port_));
  for (int i = 0; i < 300; ++i) {  // about 60 bytes of log each
    ASSERT_TRUE(client.send(RawClient::get(kVersion)));
    ASSERT_EQ(client.read(10000).status, 200);
  }
  EXPECT_LE(std::filesystem::file_size(log), 4096u);
  ASSERT_TRUE(std::filesystem::exists(log + ".1"));
  EXPECT_LE(std::filesystem::file_size(log + ".1"), 4096u);
  EXPECT_GT(std::filesystem::file_size(log), 0u);
}

}  // namespace
}  // namespace vkdev::test
