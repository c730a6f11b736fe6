import java.nio.file.Files;
import java.util.Arrays;
import org.vk.engine.EngineDriver;

/**
 * The cost of one frame handoff into a Java int[] against System.arraycopy of the same size, in
 * one run on one JVM: a changed frame (the map was dragged in the step before) and an unchanged
 * one (no step since the last handoff). Only the handoff call is timed; the steps that render are
 * not. Goals: changed ≤ 1.5 × arraycopy, unchanged ≤ 1 % of it.
 *
 * Run as {@code FrameHandoffBench ASSETS_DIR}; java.library.path must hold libvkcore.so.
 */
public final class FrameHandoffBench {
    static final int SAMPLES = 300;

    static long median(long[] v) {
        long[] s = v.clone();
        Arrays.sort(s);
        return s[s.length / 2];
    }

    public static void main(String[] args) throws Exception {
        int w = 1080, h = 1920;
        System.setProperty("vk.backend.url", "http://127.0.0.1:9");
        System.loadLibrary("vkcore");
        if (!EngineDriver.nativeStart(w, h, args[0], Files.createTempDirectory("vk-bench").toString()))
            throw new IllegalStateException("the engine did not start");
        int[] frame = new int[w * h];
        int[] source = new int[w * h];
        Arrays.fill(source, 0xFF336699);
        EngineDriver.nativeStep(1f / 60);
        EngineDriver.nativeHandOffFrame(frame, w, h);

        long[] copy = new long[SAMPLES];
        long[] changed = new long[SAMPLES];
        long[] unchanged = new long[SAMPLES];
        int changedCount = 0, unchangedCount = 0;
        float x = w / 2f;
        EngineDriver.nativeTouches(EngineDriver.TOUCH_BEGAN, new int[] {0}, new float[] {x}, new float[] {h / 2f});
        // Two rounds: the first warms the JIT and the caches, the second is reported.
        for (int round = 0; round < 2; round++) {
            changedCount = 0;
            unchangedCount = 0;
            for (int i = 0; i < SAMPLES; i++) {
                long t0 = System.nanoTime();
                System.arraycopy(source, 0, frame, 0, source.length);
                copy[i] = System.nanoTime() - t0;

                // A drag step moves the map: the next frame differs.
                x += (i % 2 == 0) ? 6 : -6;
                EngineDriver.nativeTouches(EngineDriver.TOUCH_MOVED, new int[] {0}, new float[] {x}, new float[] {h / 2f});
                EngineDriver.nativeStep(1f / 60);
                long t1 = System.nanoTime();
                int r = EngineDriver.nativeHandOffFrame(frame, w, h);
                changed[i] = System.nanoTime() - t1;
                if (r == EngineDriver.FRAME_CHANGED) changedCount++;

                long t2 = System.nanoTime();
                int u = EngineDriver.nativeHandOffFrame(frame, w, h);
                unchanged[i] = System.nanoTime() - t2;
                if (u == EngineDriver.FRAME_UNCHANGED) unchangedCount++;
            }
        }
        EngineDriver.nativeTouches(EngineDriver.TOUCH_ENDED, new int[] {0}, new float[] {x}, new float[] {h / 2f});
        if (changedCount != SAMPLES || unchangedCount != SAMPLES)
            throw new IllegalStateException("changed " + changedCount + ", unchanged " + unchangedCount + " of " + SAMPLES);
        double c = median(copy), ch = median(changed), un = median(unchanged);
        System.out.printf("frame %dx%d (%d bytes), medians of %d:%n", w, h, w * h * 4, SAMPLES);
        System.out.printf("  System.arraycopy           %9.1f us%n", c / 1e3);
        System.out.printf("  handoff, changed frame     %9.1f us   %.2f x arraycopy (goal <= 1.5)%n", ch / 1e3, ch / c);
        System.out.printf("  handoff, unchanged frame   %9.3f us   %.4f x arraycopy (goal <= 0.01)%n", un / 1e3, un / c);
    }
}
