// EventCustom: an event identified by name, with an optional borrowed user-data pointer.
#pragma once

#include <string>

#include "engine/events/Event.h"

namespace engine {

class EventCustom : public Event {
 public:
  explicit EventCustom(std::string name) : Event(Type::CUSTOM), name_(std::move(name)) {}

  const std::string& getEventName() const { return name_; }
  void setUserData(void* data) { userData_ = data; }
  void* getUserData() const { return userData_; }

 private:
  std::string name_;
  void* userData_ = nullptr;
};

}  // namespace engine
