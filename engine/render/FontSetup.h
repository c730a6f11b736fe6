// FontSetup: fontconfig reads its configuration and font lists once per process, some
// milliseconds, and the first text a scene lays out waits for it, and for pango to find, open
// and shape with the system font at each size. startFontSetup() has both done on a thread of its
// own while the scene is being built (TextLayout::warmUp), at the sizes given (those of the first
// screen's texts). Call it early; calling it again does nothing, and text laid out before it is
// done simply waits as it would have anyway.
#pragma once

#include <vector>

namespace engine {

void startFontSetup(const std::vector<float>& sizes = {});
// Waits for that thread to be done (main thread). A program that may end before its first text
// calls it first: the libraries' exit handlers free what the warm-up may still be reading.
void finishFontSetup();

}  // namespace engine
