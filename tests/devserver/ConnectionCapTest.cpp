// Who makes room at the connection cap: slow heads give way to newcomers, an established
// client keeps its connection, one address cannot take every slot. Real loopback connections
// from several addresses of the loopback network against an in-process server with small caps.
#include "tests/devserver/DevServerFixture.h"
#include "tests/devserver/RawClient.h"

#include <chrono>
#include <thread>
#include <vector>

namespace vkdev::test {
namespace {

constexpr const char* kVersion = "/dz/bteu/fit/fit/getVersion?type=android";
constexpr const char* kSlowHead = "GET /dz/bteu/fit/fit/getVersion?type=android HTTP/1.1\r\nHo";

class ConnectionCapTest : public DevServerTest {
 protected:
  void restart(size_t maxConnections, size_t maxPerAddress) {
    stopServer();
    configure_ = [=](ServerOptions& options) {
      options.http.maxConnections = maxConnections;
      options.http.maxPerAddress = maxPerAddress;
      options.http.ioThreads = 2;
    };
    startServer();
  }
  // The server has accepted (and counted) every connection the test opened so far.
  void awaitOpen(size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server_->openConnections() != count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    ASSERT_EQ(server_->openConnections(), count);
  }
  RawClient established(const std::string& from) {
    RawClient client;
    EXPECT_TRUE(client.connect(server_->port(), from));
    EXPECT_TRUE(client.send(RawClient::get(kVersion)));
    EXPECT_EQ(client.read(20000).status, 200);
    return client;
  }
  std::vector<RawClient> slowHeads(const std::string& from, size_t count) {
    std::vector<RawClient> slow(count);
    for (RawClient& client : slow) {
      EXPECT_TRUE(client.connect(server_->port(), from));
      EXPECT_TRUE(client.send(kSlowHead));
    }
    return slow;
  }
  // Served on its connection: answered, and the connection stays open.
  static void expectServed(RawClient& client, const std::string& what) {
    ASSERT_TRUE(client.send(RawClient::get(kVersion))) << what;
    RawReply reply = client.read(20000);
    EXPECT_EQ(reply.status, 200) << what;
    EXPECT_FALSE(reply.closed) << what;
  }
};

TEST_F(ConnectionCapTest, AtTheCapSlowHeadsGiveWayAndAnEstablishedClientKeepsItsConnection) {
  restart(8, 0);
  RawClient first = established("127.0.0.1");
  std::vector<RawClient> slow = slowHeads("127.0.0.2", 7);
  awaitOpen(8);
  std::vector<RawClient> newcomers;
  for (int i = 0; i < 5; ++i) {
    newcomers.push_back(established("127.0.0.3"));  // each takes a slow head's place
    expectServed(first, "the client that was there first, after newcomer " + std::to_string(i));
  }
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(slow[i].waitClosed(20000)) << "the oldest slow heads went, " << i;
  for (RawClient& newcomer : newcomers) expectServed(newcomer, "a newcomer, later");
}

TEST_F(ConnectionCapTest, OneAddressMakesRoomAmongItsOwnConnections) {
  restart(16, 4);
  RawClient other = established("127.0.0.1");
  std::vector<RawClient> slow = slowHeads("127.0.0.2", 10);
  for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(slow[i].waitClosed(20000)) << "beyond its four, " << i;
  awaitOpen(5);
  RawClient neighbour = established("127.0.0.2");  // a client sharing the crowd's address gets in
  EXPECT_TRUE(slow[6].waitClosed(20000)) << "in place of that address's oldest slow head";
  expectServed(neighbour, "the neighbour");
  expectServed(other, "another address, never touched");
}

}  // namespace
}  // namespace vkdev::test
