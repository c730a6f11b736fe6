// CompletionCallback: how the session and farm operations report to their callers — once,
// with ok and a message (empty on success). The message is borrowed for the call. An empty
// callback means nobody is told.
#pragma once

#include <functional>

using CompletionCallback = std::function<void(bool ok, const char* message)>;
