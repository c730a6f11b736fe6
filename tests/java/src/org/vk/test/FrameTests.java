package org.vk.test;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.io.File;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;
import java.nio.file.Path;
import java.util.Arrays;
import javax.imageio.ImageIO;
import com.qz.game.vk.activity.GameActivity;
import com.qz.game.vk.activity.HostCall;
import com.qz.game.vk.core.GameController;
import com.qz.game.vk.core.HostScreens;
import com.qz.game.vk.core.StatusCallback;
import org.vk.engine.EngineDriver;

/**
 * The frame handoff on a real JVM against the real libvkcore: the frame, the game's HUD
 * included, matches vk-play's screenshot of the same state (same size, same frames stepped),
 * logged out and logged in to the same account; the core's loading dialog and login scene come
 * and go through HostScreens (from another thread too); both layouts carry the same picture, an
 * unchanged frame leaves the host's memory alone, bad requests write nothing, and a resize gives
 * frames of the new size; the GL renderer's frames come through the same handoff with the same
 * picture. Run as {@code FrameTests SHOTS_DIR WIDTH HEIGHT FRAMES BACKEND PHONE PASSWORD}: the
 * folder with vk-play's village.png and logged-in.png, the frame size, how many frames vk-play
 * stepped before its first picture and after the login went idle, and the account. Prints
 * "N passed, M failed".
 */
public final class FrameTests {
    static int W;
    static int H;
    static final int SENTINEL = 0x5A5A5A5A;
    static final long TIMEOUT_NANOS = 60_000_000_000L;

    static int passed;
    static int failed;

    interface Body {
        void run() throws Exception;
    }

    static void test(String name, Body body) {
        try {
            body.run();
            passed++;
        } catch (Throwable t) {
            failed++;
            System.out.println("FAILED " + name + ": " + t);
        }
    }

    static void check(boolean condition, String what) {
        if (!condition) throw new AssertionError(what);
    }

    static void equal(Object expected, Object actual, String what) {
        if (!expected.equals(actual))
            throw new AssertionError(what + ": expected <" + expected + "> but was <" + actual + ">");
    }

    static int[] filled(int n) {
        int[] a = new int[n];
        Arrays.fill(a, SENTINEL);
        return a;
    }

    static boolean untouched(int[] a, int from) {
        for (int i = from; i < a.length; i++)
            if (a[i] != SENTINEL) return false;
        return true;
    }

    static boolean untouched(ByteBuffer b) {
        ByteBuffer all = b.duplicate();
        all.clear();  // every byte, whatever the buffer's position and limit
        for (int i = 0; i < all.capacity(); i++)
            if (all.get(i) != (byte) 0x5A) return false;
        return true;
    }

    static int worstDifference(int[] a, int[] b, int n) {
        int worst = 0;
        for (int i = 0; i < n; i++)
            for (int shift = 0; shift < 32; shift += 8)
                worst = Math.max(worst, Math.abs(((a[i] >>> shift) & 0xFF) - ((b[i] >>> shift) & 0xFF)));
        return worst;
    }

    static ByteBuffer direct(int bytes) {
        ByteBuffer b = ByteBuffer.allocateDirect(bytes);
        for (int i = 0; i < bytes; i++) b.put(i, (byte) 0x5A);
        return b;
    }

    /** A frame that differs from the last one handed over: a step that moves the map. */
    static void changeTheFrame() {
        EngineDriver.nativeTouches(EngineDriver.TOUCH_BEGAN, new int[] {0}, new float[] {200}, new float[] {400});
        EngineDriver.nativeTouches(EngineDriver.TOUCH_MOVED, new int[] {0}, new float[] {230}, new float[] {420});
        EngineDriver.nativeTouches(EngineDriver.TOUCH_ENDED, new int[] {0}, new float[] {230}, new float[] {420});
        EngineDriver.nativeStep(1f / 60f);
    }

    /**
     * Pixels of the handed-over frame (already in {@code raster}) that differ from vk-play's
     * screenshot by more than 2 in a channel, after printing the share.
     */
    static int differingFromShot(BufferedImage frame, File shot, String what) throws Exception {
        return differingFromShot(frame, shot, what, 2);
    }

    /** As above, counting differences above `tolerance`. */
    static int differingFromShot(BufferedImage frame, File shot, String what, int tolerance) throws Exception {
        BufferedImage expected = ImageIO.read(shot);
        equal(W, expected.getWidth(), "screenshot width");
        equal(H, expected.getHeight(), "screenshot height");
        int worst = 0;
        int differing = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                int a = frame.getRGB(x, y);
                int b = expected.getRGB(x, y);
                int d = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    d = Math.max(d, Math.abs(((a >>> shift) & 0xFF) - ((b >>> shift) & 0xFF)));
                if (d > tolerance) differing++;
                worst = Math.max(worst, d);
            }
        System.out.printf(java.util.Locale.ROOT,
                "measure: %dx%d %s: frame vs vk-play screenshot: worst channel difference %d, pixels differing by more than %d: %d (%.2f %%)%n",
                W, H, what, worst, tolerance, differing, 100.0 * differing / (W * H));
        if (differing > 0)
            ImageIO.write(frame, "png", new File(shot.getParentFile(), "java-" + what.replace(' ', '-') + ".png"));
        return differing;
    }

    static int count(String method) {
        int n = 0;
        for (HostCall c : GameActivity.calls())
            if (c.method.equals(method)) n++;
        return n;
    }

    static boolean profileLoaded() {
        for (HostCall c : GameActivity.calls())
            if (c.method.equals("updateUserData") && !((String) c.args[0]).isEmpty()) return true;
        return false;
    }

    public static void main(String[] args) throws Exception {
        File shots = new File(args[0]);
        W = Integer.parseInt(args[1]);
        H = Integer.parseInt(args[2]);
        int frames = Integer.parseInt(args[3]);
        String backend = args[4];
        String phone = args[5];
        String password = args[6];
        Path writable = ScratchFolder.create("vk-java-frames");
        // No session is stored in the fresh folder, so the game asks the backend for nothing
        // until the login.
        System.setProperty("vk.backend.url", backend);
        System.loadLibrary("vkcore");

        test("HandOffBeforeStartIsRefused", () -> {
            int[] a = filled(W * H);
            equal(EngineDriver.FRAME_REFUSED, EngineDriver.nativeHandOffFrame(a, W, H), "result");
            check(untouched(a, 0), "array untouched");
            check(!EngineDriver.nativeResize(W, H), "resize before start");
        });
        check(!EngineDriver.nativeStart(EngineDriver.MAX_FRAME_SIDE + 1, 10, null, null), "huge start refused");
        check(EngineDriver.nativeStart(W, H, System.getProperty("vk.assets"), writable.toString()), "engine starts");
        for (int i = 0; i < frames; i++) EngineDriver.nativeStep(1f / 60f);

        int[] first = new int[W * H];
        // The desktop way: the raster's own ints take the frame, no conversion.
        BufferedImage frame = new BufferedImage(W, H, BufferedImage.TYPE_INT_ARGB_PRE);
        int[] raster = ((DataBufferInt) frame.getRaster().getDataBuffer()).getData();
        test("LoggedOutFrameMatchesVkPlaysScreenshot", () -> {
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(raster, W, H), "result");
            System.arraycopy(raster, 0, first, 0, raster.length);
            equal(0, differingFromShot(frame, new File(shots, "village.png"), "logged out"),
                    "pixels that differ from vk-play's screenshot");
            int distinct = (int) Arrays.stream(raster).distinct().count();
            check(distinct > 100, "the frame shows a picture, not a fill (" + distinct + " colours)");
        });
        test("AnUnchangedFrameLeavesTheHostMemoryAlone", () -> {
            int[] a = filled(W * H);
            equal(EngineDriver.FRAME_UNCHANGED, EngineDriver.nativeHandOffFrame(a, W, H), "int[] result");
            check(untouched(a, 0), "array untouched");
            ByteBuffer b = direct(W * H * 4);
            equal(EngineDriver.FRAME_UNCHANGED,
                    EngineDriver.nativeHandOffFrameBuffer(b, W, H, EngineDriver.LAYOUT_RGBA_8888), "buffer result");
            check(untouched(b), "buffer untouched");
        });
        test("BadRequestsAreRefusedAndWriteNothing", () -> {
            int[] small = filled(W * H - 1);
            equal(EngineDriver.FRAME_REFUSED, EngineDriver.nativeHandOffFrame(small, W, H), "array one int short");
            check(untouched(small, 0), "short array untouched");
            int[] big = filled(W * H + 8);
            equal(EngineDriver.FRAME_REFUSED, EngineDriver.nativeHandOffFrame(big, W + 1, H), "wrong width");
            equal(EngineDriver.FRAME_REFUSED, EngineDriver.nativeHandOffFrame(big, W, H - 1), "wrong height");
            equal(EngineDriver.FRAME_REFUSED, EngineDriver.nativeHandOffFrame(big, -W, -H), "negative size");
            check(untouched(big, 0), "array untouched by wrong sizes");
            equal(EngineDriver.FRAME_REFUSED, EngineDriver.nativeHandOffFrame(null, W, H), "null array");
            equal(EngineDriver.FRAME_REFUSED,
                    EngineDriver.nativeHandOffFrameBuffer(null, W, H, EngineDriver.LAYOUT_ARGB_PRE), "null buffer");
            ByteBuffer shortBuffer = direct(W * H * 4 - 1);
            equal(EngineDriver.FRAME_REFUSED,
                    EngineDriver.nativeHandOffFrameBuffer(shortBuffer, W, H, EngineDriver.LAYOUT_RGBA_8888), "short buffer");
            check(untouched(shortBuffer), "short buffer untouched");
            ByteBuffer heap = ByteBuffer.allocate(W * H * 4);
            equal(EngineDriver.FRAME_REFUSED,
                    EngineDriver.nativeHandOffFrameBuffer(heap, W, H, EngineDriver.LAYOUT_RGBA_8888), "heap buffer");
            ByteBuffer exact = direct(W * H * 4);
            equal(EngineDriver.FRAME_REFUSED, EngineDriver.nativeHandOffFrameBuffer(exact, W, H, 2), "unknown layout");
            check(untouched(exact), "buffer untouched by an unknown layout");
        });
        test("OneFrameInEveryLayoutIsTheSamePixels", () -> {
            // A resize hands the frame over afresh in whatever layout is asked next.
            check(EngineDriver.nativeResize(W, H), "same-size resize");
            int[] ints = filled(W * H + 3);
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(ints, W, H), "int[]");
            check(untouched(ints, W * H), "ints past the frame untouched");
            // The same scene; a picture copied from the renderer's scaled-picture cache may differ
            // from its first, resampled drawing by a rounding step.
            check(worstDifference(first, ints, W * H) <= 2, "the same frame as before a same-size resize");
            check(EngineDriver.nativeResize(W, H), "same-size resize");
            ByteBuffer argb = direct(W * H * 4 + 12);
            equal(EngineDriver.FRAME_CHANGED,
                    EngineDriver.nativeHandOffFrameBuffer(argb, W, H, EngineDriver.LAYOUT_ARGB_PRE), "argb");
            check(EngineDriver.nativeResize(W, H), "same-size resize");
            ByteBuffer rgba = direct(W * H * 4);
            equal(EngineDriver.FRAME_CHANGED,
                    EngineDriver.nativeHandOffFrameBuffer(rgba, W, H, EngineDriver.LAYOUT_RGBA_8888), "rgba");
            for (int i = W * H * 4; i < argb.capacity(); i++) equal((byte) 0x5A, argb.get(i), "buffer past the frame");
            IntBuffer argbInts = argb.order(ByteOrder.nativeOrder()).asIntBuffer();
            for (int i = 0; i < W * H; i++) {
                int p = ints[i];
                if (argbInts.get(i) != p) throw new AssertionError("argb buffer differs at " + i);
                int r = rgba.get(i * 4) & 0xFF, g = rgba.get(i * 4 + 1) & 0xFF, b = rgba.get(i * 4 + 2) & 0xFF,
                        a = rgba.get(i * 4 + 3) & 0xFF;
                if (((a << 24) | (r << 16) | (g << 8) | b) != p) throw new AssertionError("rgba differs at " + i);
            }
        });
        test("ABufferIsWrittenAtItsPositionAndAReadOnlyOneIsRefused", () -> {
            check(EngineDriver.nativeResize(W, H), "same-size resize");
            ByteBuffer readOnly = direct(W * H * 4).asReadOnlyBuffer();
            equal(EngineDriver.FRAME_REFUSED,
                    EngineDriver.nativeHandOffFrameBuffer(readOnly, W, H, EngineDriver.LAYOUT_ARGB_PRE), "read-only");
            check(untouched(readOnly), "read-only buffer untouched");
            final int at = 12;
            ByteBuffer cramped = direct(W * H * 4 + at);
            cramped.position(at).limit(W * H * 4 + at - 1);
            equal(EngineDriver.FRAME_REFUSED,
                    EngineDriver.nativeHandOffFrameBuffer(cramped, W, H, EngineDriver.LAYOUT_ARGB_PRE),
                    "one byte short between position and limit");
            check(untouched(cramped), "cramped buffer untouched");
            ByteBuffer placed = direct(W * H * 4 + at + 4);
            placed.position(at);
            equal(EngineDriver.FRAME_CHANGED,
                    EngineDriver.nativeHandOffFrameBuffer(placed, W, H, EngineDriver.LAYOUT_ARGB_PRE), "at position");
            equal(at, placed.position(), "position left where it was");
            for (int i = 0; i < at; i++) equal((byte) 0x5A, placed.get(i), "before the position");
            for (int i = at + W * H * 4; i < placed.limit(); i++) equal((byte) 0x5A, placed.get(i), "past the frame");
            check(EngineDriver.nativeResize(W, H), "same-size resize");
            int[] ints = filled(W * H);
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(ints, W, H), "int[]");
            IntBuffer placedInts = placed.slice().order(ByteOrder.nativeOrder()).asIntBuffer();
            for (int i = 0; i < W * H; i++)
                if (placedInts.get(i) != ints[i]) throw new AssertionError("the frame at the position differs at " + i);
        });
        test("LoggedInFrameMatchesVkPlaysScreenshot", () -> {
            StatusCallback login = new StatusCallback();
            GameController.nativeLogin(phone, password, login);
            // The profile request queues behind the village's: with the profile in, the village
            // is in too. No game time passes while the backend answers, as in vk-play's wait-idle.
            long deadline = System.nanoTime() + TIMEOUT_NANOS;
            while (!(login.answered() && profileLoaded() && count("hideLoading") >= count("showLoading"))) {
                check(System.nanoTime() < deadline, "the login and the village within the time bound");
                EngineDriver.nativeStep(0f);
                Thread.sleep(2);
            }
            equal(1, login.successes, "login succeeded (" + login.message + ")");
            for (int i = 0; i < frames; i++) EngineDriver.nativeStep(1f / 60f);
            // A same-size resize hands the frame over afresh even if no pixel changed.
            check(EngineDriver.nativeResize(W, H), "same-size resize");
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(raster, W, H), "result");
            equal(0, differingFromShot(frame, new File(shots, "logged-in.png"), "logged in"),
                    "pixels that differ from vk-play's screenshot");
        });
        test("HostScreensPutTheCoresLoadingDialogAndLoginSceneUpAndDown", () -> {
            File village = new File(shots, "logged-in.png");
            // From another thread the call waits for the engine's next step.
            Thread other = new Thread(() -> HostScreens.nativeSetLoading(true, "正在请求中"));
            other.start();
            other.join();
            check(EngineDriver.nativeResize(W, H), "same-size resize");
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(raster, W, H), "before the step");
            equal(0, differingFromShot(frame, village, "loading asked for, not stepped"), "nothing before the step");
            EngineDriver.nativeStep(1f / 60f);
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(raster, W, H), "loading");
            // The veil: half-transparent black over every pixel.
            check(differingFromShot(frame, village, "loading") > W * H * 9 / 10, "the loading dialog veils the frame");
            HostScreens.nativeSetLoading(false, null);
            EngineDriver.nativeStep(1f / 60f);
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(raster, W, H), "loading gone");
            // The loading frame drew only its veil over the kept village: the village's pictures
            // are copied from the scaled-picture cache only now (a rounding step, as below).
            equal(0, differingFromShot(frame, village, "loading gone", 4), "the village again");

            HostScreens.nativeSetLogin(true);
            HostScreens.nativeSetLogin(true);  // once is enough: one pop takes it away
            for (int i = 0; i < 70; i++) EngineDriver.nativeStep(1f / 60f);  // past the cross-fade
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(raster, W, H), "login");
            check(differingFromShot(frame, village, "login scene") > W * H / 2, "the login scene covers the village");
            HostScreens.nativeSetLogin(false);
            EngineDriver.nativeStep(1f / 60f);
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(raster, W, H), "login gone");
            // A picture copied from the renderer's scaled-picture cache may differ from its first,
            // resampled drawing by a rounding step.
            equal(0, differingFromShot(frame, village, "login gone", 4), "the village again");
        });
        test("ResizeGivesFramesOfTheNewSizeAndRefusesTheOld", () -> {
            check(!EngineDriver.nativeResize(0, 10), "zero width");
            check(!EngineDriver.nativeResize(10, EngineDriver.MAX_FRAME_SIDE + 1), "too high");
            check(EngineDriver.nativeResize(H, W), "landscape");
            int[] old = filled(W * H);
            equal(EngineDriver.FRAME_REFUSED, EngineDriver.nativeHandOffFrame(old, W, H), "old size");
            int[] landscape = new int[W * H];
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(landscape, H, W), "new size");
            int distinct = (int) Arrays.stream(landscape).distinct().count();
            check(distinct > 100, "the landscape frame shows the village (" + distinct + " colours)");
            changeTheFrame();
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(landscape, H, W), "after a drag");
            check(EngineDriver.nativeResize(W, H), "back to portrait");
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(old, W, H), "portrait again");
        });

        test("GlFramesCarryTheSamePictureAndAHostContextIsNeededForTheGlSurfaceWay", () -> {
            check(EngineDriver.nativeSetRenderer(EngineDriver.RENDERER_CAIRO), "cairo");
            check(EngineDriver.nativeResize(W, H), "same-size resize");
            int[] cairo = new int[W * H];
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(cairo, W, H), "cairo frame");
            // No GL context is current on this thread: the GLSurfaceView way is refused, and
            // the frames stay as they are.
            check(!EngineDriver.nativeSetRenderer(EngineDriver.RENDERER_GL_HOST_CONTEXT), "no current context");
            check(!EngineDriver.nativeSetRenderer(7), "unknown renderer");
            int[] same = filled(W * H);
            equal(EngineDriver.FRAME_UNCHANGED, EngineDriver.nativeHandOffFrame(same, W, H), "still cairo's frame");
            if (!EngineDriver.nativeSetRenderer(EngineDriver.RENDERER_GL_FRAMES)) {
                System.out.println("measure: no GL here; the GL frames are left out");
                return;
            }
            int[] gl = new int[W * H];
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(gl, W, H), "GL frame");
            // The renderer comparison's tolerance (tests/support/RendererComparison.h): at most
            // 4 % of the pixels more than 12 apart in a channel (antialiased edges).
            int differing = 0;
            for (int i = 0; i < W * H; i++) {
                int d = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    d = Math.max(d, Math.abs(((cairo[i] >>> shift) & 0xFF) - ((gl[i] >>> shift) & 0xFF)));
                if (d > 12) differing++;
            }
            System.out.println("measure: GL frame vs cairo frame: pixels differing by more than 12: " + differing);
            check(differing <= W * H * 4 / 100, differing + " pixels differ");
            check(EngineDriver.nativeSetRenderer(EngineDriver.RENDERER_CAIRO), "back to cairo");
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(gl, W, H), "cairo's frame again");
        });

        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
