// The single application object and the surface attributes it asked for.
#include "engine/base/Application.h"

#include "engine/base/Log.h"

namespace engine {

namespace {
Application* current = nullptr;
ContextAttributes attributes;
}  // namespace

Application* Application::getInstance() { return current; }

void Application::setContextAttributes(const ContextAttributes& value) { attributes = value; }

const ContextAttributes& Application::getContextAttributes() { return attributes; }

Application::Application() {
  if (current) log("APP", "a second application object replaces the first");
  current = this;
}

Application::~Application() {
  if (current == this) current = nullptr;
}

}  // namespace engine
