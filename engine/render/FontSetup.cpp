// FontSetup: FcInit and the text layout's warm-up on a thread joined at exit (fontconfig's
// set-up is thread-safe; the layout cache is the thread's until the warm-up hands it back).
#include "engine/render/FontSetup.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>
#include <system_error>

#include "engine/render/TextLayout.h"

namespace engine {

void startFontSetup(const std::vector<float>& sizes) {
  static std::once_flag once;
  // Kept so that the thread is joined before the program's end, never cut off inside fontconfig.
  static std::future<void> setup;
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

}  // namespace engine
