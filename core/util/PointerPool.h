// PointerPool: a process-wide registry of pointers that are valid right now. An object puts
// itself in when it is made and takes itself out when it goes; a callback that may outlive it
// asks isValid before touching it. The registry only compares addresses: it never reads,
// owns or frees what they point to. Not synchronised: main thread only.
#pragma once

#include <cstdint>
#include <unordered_set>

class PointerPool {
 public:
  PointerPool() = delete;

  // Adds `pointer` (adding one that is present changes nothing) and returns it.
  static void* set(void* pointer);
  // Removes `pointer` if present.
  static void invalidate(void* pointer);
  static bool isValid(void* pointer);
  // Writes the line "UserData::dump" to the engine's log (the entries are not listed).
  static void dump();

 private:
  // Addresses as pointer-width integers; empty at start, never cleared.
  static std::unordered_set<uintptr_t> m_set;
};
