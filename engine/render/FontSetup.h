// FontSetup: fontconfig reads its configuration and font lists once per process, some
// milliseconds, and the first text a scene lays out waits for it. startFontSetup() has that done
// on a thread of its own while the scene is being built. Call it early; calling it again does
// nothing, and text laid out before it is done simply waits as it would have anyway.
#pragma once

namespace engine {

void startFontSetup();

}  // namespace engine
