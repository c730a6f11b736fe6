// HostBridgeWiring: binds the host hooks of GameControllerService and the host calls of
// DeviceInfo to the static methods of the host's Java classes
// ("com.qz.game.vk.activity.GameActivity", "dwx/stagekit/grovetap/utils/DeviceInfo") through
// the engine's Java bridge. Each hook looks the class up again on every call and keeps no
// reference to host objects; a missing class or method is logged by the bridge and the hook
// returns normally.
#pragma once

// The login hook's body: the host's login screen.
void onLoginController();
// Installed and then replaced during wiring (the fertilization hook opens the host dialog);
// only logs the amount.
void onFertilizationController(double amount);

// The ten host hooks, in the wiring order (the share hook is not installed).
void installHostHooks();
// DeviceInfo's queries through the bridge.
void installDeviceInfoHostCalls();
