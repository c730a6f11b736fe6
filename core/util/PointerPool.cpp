/*
 * Keeps the registered addresses in one hash set without counting, so a single invalidate undoes
 * any number of set calls for a pointer.
 */
#include "core/util/PointerPool.h"

#include "engine/base/Log.h"

std::unordered_set<uintptr_t> PointerPool::m_set;

void* PointerPool::set(void* pointer) {
  m_set.insert(reinterpret_cast<uintptr_t>(pointer));
  return pointer;
}

void PointerPool::invalidate(void* pointer) { m_set.erase(reinterpret_cast<uintptr_t>(pointer)); }

bool PointerPool::isValid(void* pointer) { return m_set.count(reinterpret_cast<uintptr_t>(pointer)) != 0; }

void PointerPool::dump() { engine::log("main", "UserData::dump"); }
