// The admin console's static files (devserver/admin/), built into the program so it serves
// them wherever it runs: no build step, nothing fetched.
#pragma once

#include <string_view>

namespace vkdev {

struct ConsoleFile {
  const char* name;         // "console.js"; "" for the page itself
  const char* contentType;
  std::string_view text;
};

// Null when there is no such file.
const ConsoleFile* findConsoleFile(std::string_view name);

}  // namespace vkdev
