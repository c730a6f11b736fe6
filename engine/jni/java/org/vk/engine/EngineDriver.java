package org.vk.engine;

import java.nio.ByteBuffer;

/**
 * Drives the native engine from Java: start it, step frames, deliver touches, pause and resume,
 * resize, and take the frames to show. Call everything on one thread; that thread becomes the
 * engine's main thread, and the core's callbacks into Java run on it while it steps.
 *
 * <p>Frames: the host owns the memory, width x height x 4 bytes, and asks for the current frame
 * with {@link #nativeHandOffFrame} (an {@code int[]}) or {@link #nativeHandOffFrameBuffer} (a
 * direct {@code ByteBuffer}). The answer says whether the frame changed since the last frame
 * handed over; an unchanged frame is not copied and costs next to nothing. Nothing is rendered
 * until the first such call; from then on every step renders. Pixels are premultiplied, rows top
 * down, no padding, in one of two layouts:
 * <ul>
 * <li>{@link #LAYOUT_ARGB_PRE}: one int a pixel, 0xAARRGGBB. Exactly the ints of a
 * {@code BufferedImage.TYPE_INT_ARGB_PRE} raster, so a desktop host hands its raster's own
 * {@code int[]} over and draws it with no conversion. In a ByteBuffer the ints are native-endian
 * (read them through {@code order(ByteOrder.nativeOrder()).asIntBuffer()}).</li>
 * <li>{@link #LAYOUT_RGBA_8888}: bytes R, G, B, A a pixel (ByteBuffer only): what an Android
 * {@code Bitmap} in {@code ARGB_8888} takes through {@code copyPixelsFromBuffer}, and what an
 * {@code ANativeWindow} in {@code WINDOW_FORMAT_RGBA_8888} holds.</li>
 * </ul>
 * A buffer is written from its position up to its limit, and its position is left where it was
 * (so {@code copyPixelsFromBuffer} reads the frame from the same place).
 * A wrong size (not the current frame size), a null or too small array or buffer (too small:
 * fewer than width * height * 4 bytes between position and limit), a buffer that is not direct or
 * is read-only, or an unknown layout is refused with {@link #FRAME_REFUSED} and one
 * "[EngineDriver] ..." log line naming the reason; nothing is written then.
 */
public final class EngineDriver {
    public static final int TOUCH_BEGAN = 0;
    public static final int TOUCH_MOVED = 1;
    public static final int TOUCH_ENDED = 2;
    public static final int TOUCH_CANCELLED = 3;

    /** Pixel layouts of the frame handoff (see the class comment). */
    public static final int LAYOUT_ARGB_PRE = 0;
    public static final int LAYOUT_RGBA_8888 = 1;

    /** Results of the frame handoff. */
    public static final int FRAME_REFUSED = -1;
    public static final int FRAME_UNCHANGED = 0;
    public static final int FRAME_CHANGED = 1;

    /** Who draws the frames ({@link #nativeSetRenderer}). */
    public static final int RENDERER_CAIRO = 0;
    public static final int RENDERER_GL_FRAMES = 1;
    public static final int RENDERER_GL_HOST_CONTEXT = 2;

    /** Largest frame side in pixels (start and resize). */
    public static final int MAX_FRAME_SIDE = 16384;

    private EngineDriver() {}

    /**
     * Launches the application object the game created when the library loaded: its context
     * attributes, then the frame size in pixels (1..MAX_FRAME_SIDE a side), then its launch.
     * Resources are found under assetsDir, the engine writes (settings, downloads) under
     * writableDir. Either folder may be null to keep the default. False when there is no
     * application object, the size is refused, it refused to launch, or the engine was started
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

    /**
     * A new frame size in pixels (a rotation, a resized surface): the game lays its screen out
     * again as a start at that size would, and the next handoff gives a frame of that size. False
     * when the engine has not started or the size is refused.
     */
    public static native boolean nativeResize(int width, int height);

    /**
     * The current frame into {@code pixels} (at least width * height ints) in
     * {@link #LAYOUT_ARGB_PRE}. FRAME_CHANGED when written, FRAME_UNCHANGED when the frame is the
     * one the last successful handoff gave (the array is left as it is), FRAME_REFUSED when the
     * size is not the frame's or the array is null or too small.
     */
    public static native int nativeHandOffFrame(int[] pixels, int width, int height);

    /**
     * As {@link #nativeHandOffFrame}, into a writable direct buffer with at least
     * width * height * 4 bytes from its position to its limit, written at its position.
     */
    public static native int nativeHandOffFrameBuffer(ByteBuffer buffer, int width, int height, int layout);

    /** Whether stepping advances the game (false while paused). */
    public static native boolean nativeIsAnimating();

    /**
     * Who draws the frames, from the next step on:
     * <ul>
     * <li>{@link #RENDERER_CAIRO} (the default): the software renderer; frames are handed over
     * through {@link #nativeHandOffFrame} / {@link #nativeHandOffFrameBuffer}.</li>
     * <li>{@link #RENDERER_GL_FRAMES}: the OpenGL ES renderer in a headless EGL context of the
     * engine's own; frames are read back and handed over exactly as above (a host with no GL
     * surface shows the GL picture).</li>
     * <li>{@link #RENDERER_GL_HOST_CONTEXT}: the GLSurfaceView way. Call this with the host's GL
     * context current (onSurfaceCreated); from then on every {@link #nativeStep} draws the frame
     * into the context current on the calling thread, into its bound framebuffer, and the host
     * swaps (call nativeStep from onDrawFrame). No handoff is needed. A step without a current
     * context draws nothing and logs once.</li>
     * </ul>
     * False, with one "[EngineDriver] ..." log line, when GL is not usable (no EGL, no GL ES 2,
     * no current context or fewer than 8 stencil bits for the host's context, a library built
     * without GL), the mode is unknown or the engine has not started; the frames then stay as
     * they were.
     */
    public static native boolean nativeSetRenderer(int mode);

    /** JNI global references the native side holds (for leak checks). */
    public static native int nativeGlobalRefCount();
}
