// GameLaunch: starts the game the way the phone does when the engine is ready: the game's
// application object is made and told that the engine launched (screen adaptation, shared
// sprite sheets, the main scene). Call after the View has its frame size and after the host
// hooks are installed (the main scene restores a stored session at once).
#pragma once

namespace vkplay {

// False when the game could not start (no running scene afterwards).
bool launchGame();
// Tells the game that the app goes to the background / comes back.
void gameEnteredBackground();
void gameEnteredForeground();

}  // namespace vkplay
