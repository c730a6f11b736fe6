package org.vk.engine;

/**
 * Drives the native engine from Java: start it, step frames, deliver touches, pause and resume.
 * Call everything on one thread; that thread becomes the engine's main thread, and the core's
 * callbacks into Java run on it while it steps.
 */
public final class EngineDriver {
    public static final int TOUCH_BEGAN = 0;
    public static final int TOUCH_MOVED = 1;
    public static final int TOUCH_ENDED = 2;
    public static final int TOUCH_CANCELLED = 3;

    private EngineDriver() {}

    /**
     * Launches the application object the game created when the library loaded: its context
     * attributes, then the frame size in pixels, then its launch. Resources are found under assetsDir, the engine writes (settings,
     * downloads) under writableDir. Either folder may be null to keep the default. False when
     * there is no application object, it refused to launch, or the engine was started
     * already.
     */
    public static native boolean nativeStart(int frameWidth, int frameHeight, String assetsDir, String writableDir);

    /** One frame; seconds since the last one (finite, not negative). */
    public static native void nativeStep(float deltaSeconds);

    /** Touches in frame pixels (y down); ids, xs and ys have one entry per touch. */
    public static native void nativeTouches(int phase, int[] ids, float[] xs, float[] ys);

    /** The app went to the background / came back. */
    public static native void nativePause();

    public static native void nativeResume();

    /** Whether stepping advances the game (false while paused). */
    public static native boolean nativeIsAnimating();

    /** JNI global references the native side holds (for leak checks). */
    public static native int nativeGlobalRefCount();
}
