package com.qz.game.vk.core;

/**
 * The core's own loading dialog and login screen, for a host whose hooks show them instead of
 * native UI (the window app does, as vk-play does; see hosts/java/README.md). The host keeps its
 * hooks and its login form: these only put the core's screens on stage and take them off.
 * Calls from another thread than the engine's run at its next step, in order.
 */
public final class HostScreens {
    private HostScreens() {}

    /**
     * Shows the core's loading dialog with {@code text} over whatever scene runs (it takes every
     * touch), or takes it down. A second show while one is up keeps the first.
     */
    public static native void nativeSetLoading(boolean shown, String text);

    /**
     * Pushes the core's login scene (a one-second cross-fade; once while it is up) or pops it.
     * The host draws its form over it.
     */
    public static native void nativeSetLogin(boolean shown);
}
