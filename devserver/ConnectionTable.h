// Decides which connection makes room when the server's slots, or one address's share of them,
// are taken. A slot held by a client that has not yet sent a whole request is worth the least:
// a head trickling in (or never begun) holds it for nothing, so those go first, the one that
// has been arriving longest first. Only then goes an established connection, the one idle
// longest between requests, so a client using its connection keeps it. A connection busy with
// a request is never chosen: closing it would lose an answer the client is owed. The same
// order, restricted to one address, makes room when that address holds its share, so one
// address cannot take every slot and a client sharing it still gets in.
//
// The table knows no sockets: a connection is a Member that it tells to close. Safe from any
// thread; every change runs under one mutex, and a member is told to close outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace vkdev {

class ConnectionTable {
 public:
  // One connection as the table sees it. The table holds members weakly: one that is being
  // destroyed is never chosen, and its destructor must call leave().
  class Member {
   public:
    explicit Member(std::string address) : address_(std::move(address)) {}
    virtual ~Member() = default;
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

    const std::string& address() const { return address_; }
    // Chosen to make room (already out of the line): close soon. Called from the thread that
    // asked for room, outside the table's lock.
    virtual void evict() = 0;

   private:
    friend class ConnectionTable;
    using Place = std::pair<int, uint64_t>;  // rank, order of entry
    std::string address_;
    std::optional<Place> place_;  // under the table's mutex; empty: not in line
  };

  // Counts a new connection for its address and puts it last in line of those without an
  // answered request.
  void join(const std::shared_ptr<Member>& member);
  // A connection that had a request answered waits for its next one: last in line of the
  // established ones (a request that follows stays in that place until it is complete).
  void establish(const std::shared_ptr<Member>& member);
  // From a complete request until its answer is written the connection is never chosen.
  void hold(Member& member);
  // The connection is gone (its destructor): out of the line and of its address's count.
  void leave(Member& member);

  size_t connectionsOf(const std::string& address) const;
  // Makes room for one more connection from address: among that address's own connections
  // when it holds maxPerAddress of them (0: no share of its own), else among all when open
  // has reached maxConnections. False when room is needed and every candidate is busy.
  bool makeRoom(const std::string& address, size_t open, size_t maxConnections, size_t maxPerAddress);
  // Tells the first connection in line to close, of that address when one is given; false
  // when there is none.
  bool evictFirst(const std::string* address);

 private:
  using Place = Member::Place;
  static constexpr int kFresh = 0;
  static constexpr int kEstablished = 1;

  struct Peer {
    size_t connections = 0;
    std::set<Place> inLine;
  };

  void enterLocked(const std::shared_ptr<Member>& member, int rank);
  void leaveLineLocked(Member& member);

  mutable std::mutex mutex_;
  std::map<Place, std::weak_ptr<Member>> inLine_;  // first in line first
  std::unordered_map<std::string, Peer> peers_;
  uint64_t nextOrder_ = 0;
};

}  // namespace vkdev
