// Which connection makes room, without sockets: members join, get answered (established), get
// busy with a request or go, in a given order; then newcomers ask for room one after another.
// A member's name starts with its address ("a1" and "a2" share address "a").
#include "devserver/ConnectionTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vkdev {
namespace {

class FakeConnection : public ConnectionTable::Member {
 public:
  FakeConnection(std::string name, ConnectionTable& table, std::vector<std::string>& evicted)
      : Member(name.substr(0, 1)), name_(std::move(name)), table_(table), evicted_(evicted) {}
  ~FakeConnection() override { table_.leave(*this); }
  void evict() override { evicted_.push_back(name_); }

 private:
  std::string name_;
  ConnectionTable& table_;
  std::vector<std::string>& evicted_;
};

struct Case {
  const char* what;
  const char* steps;     // "join a1, est a1, busy a1, gone a1": joined, answered, busy, destroyed
  const char* newcomer;  // the address asking for room
  size_t maxConnections;
  size_t maxPerAddress;
  const char* expected;  // per newcomer: the member evicted, "+" room without eviction, "-" none
};

const Case kCases[] = {
    {"slow heads go in the order they came", "join a1, join a2, join a3", "b", 3, 0, "a1 a2 a3 -"},
    {"a slow head goes before an older established client", "join a1, est a1, join a2", "b", 2, 0, "a2 a1 -"},
    {"established clients go idle longest first", "join a1, join a2, est a2, est a1", "b", 2, 0, "a2 a1 -"},
    {"an answered client goes back in line behind the others",
     "join a1, join a2, est a1, est a2, busy a1, est a1", "b", 2, 0, "a2 a1 -"},
    {"a busy connection is never chosen", "join a1, join a2, join a3, busy a2, est a3", "b", 3, 0, "a1 a3 -"},
    {"every connection busy: no room", "join a1, join a2, busy a1, busy a2", "b", 2, 0, "-"},
    {"under the cap nobody goes", "join a1, join a2", "b", 3, 0, "+ +"},
    {"a connection that went frees its slot", "join a1, join a2, gone a1", "b", 2, 0, "+"},
    {"an address at its share makes room among its own only",
     "join a1, join b1, join b2, est b1", "b", 16, 2, "b2 b1 -"},
    {"an address at its share whose own are busy gets no room, others are kept",
     "join a1, join b1, join b2, busy b1, busy b2", "b", 16, 2, "-"},
    {"busy connections count towards the share", "join b1, join b2, busy b1", "b", 16, 2, "b2 -"},
    {"under its share, an address at the cap makes room among all", "join a1, join b1", "b", 2, 2, "a1 b1 -"},
    {"a share of 0 is no share of its own", "join b1, join b2, join b3", "b", 16, 0, "+"},
    {"a connection that went frees its share", "join b1, join b2, gone b2", "b", 16, 2, "+"},
};

TEST(ConnectionTable, MakesRoomSlowHeadsFirstThenTheIdlestNeverABusyOneAndWithinAnAddressShare) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ConnectionTable table;
    std::vector<std::string> evicted;
    std::map<std::string, std::shared_ptr<FakeConnection>> open;
    std::istringstream steps(c.steps);
    std::string step, name;
    while (steps >> step >> name) {
      if (name.back() == ',') name.pop_back();
      if (step == "join") {
        open[name] = std::make_shared<FakeConnection>(name, table, evicted);
        table.join(open[name]);
      } else if (step == "est") {
        table.establish(open.at(name));
      } else if (step == "busy") {
        table.hold(*open.at(name));
      } else if (step == "gone") {
        open.erase(name);
      } else {
        FAIL() << "unknown step " << step;
      }
    }
    std::istringstream expected(c.expected);
    std::string want;
    std::string got;
    while (expected >> want) {
      size_t before = evicted.size();
      bool room = table.makeRoom(c.newcomer, open.size(), c.maxConnections, c.maxPerAddress);
      std::string outcome = !room ? "-" : evicted.size() == before ? "+" : evicted.back();
      got += (got.empty() ? "" : " ") + outcome;
      ASSERT_LE(evicted.size(), before + 1) << "one newcomer, one eviction";
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace vkdev
