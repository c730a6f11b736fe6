// FontSetup: FcInit and the text layout's warm-up on a thread joined at exit (fontconfig's
// set-up is thread-safe; the layout cache is the thread's until the warm-up hands it back).
#include "engine/render/FontSetup.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>
#include <system_error>

#include "engine/render/TextLayout.h"

namespace engine {

namespace {
// Kept so that the thread is joined before the program's end, never cut off inside fontconfig.
std::future<void> setup;
}  // namespace

void startFontSetup(const std::vector<float>& sizes) {
  static std::once_flag once;
  std::call_once(once, [&sizes] {
    TextLayout::beginWarmUp();
    try {
      setup = std::async(std::launch::async, [sizes] {
        FcInit();
        TextLayout::warmUp(sizes);
      });
    } catch (const std::system_error&) {
      // No thread to be had: the first text sets fontconfig up, as without this.
      TextLayout::endWarmUp();
    }
  });
}

void finishFontSetup() {
  if (setup.valid()) setup.wait();
}

}  // namespace engine
