// FontSetup: FcInit on a thread joined at exit (fontconfig's set-up is thread-safe).
#include "engine/render/FontSetup.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>
#include <system_error>

namespace engine {

void startFontSetup() {
  static std::once_flag once;
  // Kept so that the thread is joined before the program's end, never cut off inside fontconfig.
  static std::future<void> setup;
  std::call_once(once, [] {
    try {
      setup = std::async(std::launch::async, [] { FcInit(); });
    } catch (const std::system_error&) {
      // No thread to be had: the first text sets fontconfig up, as without this.
    }
  });
}

}  // namespace engine
