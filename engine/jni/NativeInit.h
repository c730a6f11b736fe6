// The game's native initialisation hook: defined by the game, called by the engine's
// JNI_OnLoad exactly once, on the thread that loads the library, after the Java bridge holds
// the VM and before the engine starts, creates its view or runs any scene. This is where the
// game creates its Application object and installs its host hooks.
#pragma once

#include <jni.h>

namespace engine {

void onNativeInit(JNIEnv* env);

}  // namespace engine
