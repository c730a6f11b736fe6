/*
 * Tracks open connections per address and keeps a line of those that may be evicted to make room.
 * join() counts a connection and puts it in line, establish() gives it a new place with another
 * rank, hold() takes it out of line while it still counts, and leave() ends both. inLine_ and the
 * per-address sets hold the same places and change together under mutex_.
 */
#include "devserver/ConnectionTable.h"

namespace vkdev {

void ConnectionTable::join(const std::shared_ptr<Member>& member) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++peers_[member->address_].connections;
  enterLocked(member, kFresh);
}

void ConnectionTable::establish(const std::shared_ptr<Member>& member) {
  std::lock_guard<std::mutex> lock(mutex_);
  enterLocked(member, kEstablished);
}

void ConnectionTable::hold(Member& member) {
  std::lock_guard<std::mutex> lock(mutex_);
  leaveLineLocked(member);
}

void ConnectionTable::leave(Member& member) {
  std::lock_guard<std::mutex> lock(mutex_);
  leaveLineLocked(member);
  auto peer = peers_.find(member.address_);
  // Needs exactly one leave() per join(). The last one removes the address, so peers_ does not
  // grow with past clients.
  if (peer != peers_.end() && --peer->second.connections == 0) peers_.erase(peer);
}

size_t ConnectionTable::connectionsOf(const std::string& address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto peer = peers_.find(address);
  return peer == peers_.end() ? 0 : peer->second.connections;
}

bool ConnectionTable::makeRoom(const std::string& address, size_t open, size_t maxConnections,
                               size_t maxPerAddress) {
  // An address at its share makes room among its own connections; otherwise the server's.
  if (maxPerAddress > 0 && connectionsOf(address) >= maxPerAddress) return evictFirst(&address);
  if (open >= maxConnections) return evictFirst(nullptr);
  return true;
}

bool ConnectionTable::evictFirst(const std::string* address) {
  std::shared_ptr<Member> first;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An entry that no longer locks belongs to a connection being destroyed: its destructor
    // takes it out (it still holds the entry's place), so it is skipped, never erased here.
    if (address) {
      auto peer = peers_.find(*address);
      if (peer == peers_.end()) return false;
      for (const Place& place : peer->second.inLine) {
        auto entry = inLine_.find(place);
        first = entry == inLine_.end() ? nullptr : entry->second.lock();
        if (first) break;
      }
    } else {
      for (const auto& [place, member] : inLine_) {
        first = member.lock();
        if (first) break;
      }
    }
    if (!first) return false;
    // Taken out under the same lock, so a second caller cannot choose this member too.
    leaveLineLocked(*first);
  }
  // Called after unlocking, so an evict() that comes back into this table does not deadlock; first
  // keeps the member alive meanwhile.
  first->evict();
  return true;
}

void ConnectionTable::enterLocked(const std::shared_ptr<Member>& member, int rank) {
  leaveLineLocked(*member);
  // The running number makes each place unique, so emplace below never meets an existing key.
  member->place_ = Place{rank, nextOrder_++};
  inLine_.emplace(*member->place_, member);
  peers_[member->address_].inLine.insert(*member->place_);
}

void ConnectionTable::leaveLineLocked(Member& member) {
  // Without a place there is nothing to do, which lets hold() or leave() follow an eviction.
  if (!member.place_) return;
  inLine_.erase(*member.place_);
  auto peer = peers_.find(member.address_);
  if (peer != peers_.end()) peer->second.inLine.erase(*member.place_);
  member.place_.reset();
}

}  // namespace vkdev
