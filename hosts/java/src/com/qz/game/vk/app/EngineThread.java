package com.qz.game.vk.app;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.function.Consumer;
import org.vk.engine.EngineDriver;

/**
 * The engine's one thread: it starts the engine, steps it at the display's rate, takes each
 * changed frame and runs the work other threads hand it ({@link #post}). Every call into the
 * library happens here, so this thread is the engine's main thread and the core's host calls
 * arrive on it.
 *
 * <p>Frames go into one of two {@code TYPE_INT_ARGB_PRE} images through their own int rasters
 * (no conversion): the engine writes the back one, then the two swap under {@link #frameLock}
 * and the listener hears of it; a painter reads the front one while holding that lock. An
 * unchanged frame costs neither a copy nor a repaint.
 *
 * <p>Paused (the window is minimised), the engine's loop is stopped and this thread sleeps until
 * work arrives; it never spins.
 */
public final class EngineThread extends Thread {
    /** Longest step: after a stall (a debugger, a suspended laptop) the game jumps no further. */
    static final float MAX_STEP_SECONDS = 0.25f;

    private final int width;
    private final int height;
    private final String assetsDir;
    private final String writableDir;
    private final long framePeriodNanos;
    private final LinkedBlockingQueue<Runnable> work = new LinkedBlockingQueue<>();
    private final Object frameLock = new Object();
    private BufferedImage front;
    private BufferedImage back;
    private volatile Runnable frameListener = () -> {};
    private volatile Consumer<String> failureListener = message -> {};
    private volatile boolean running = true;
    private volatile boolean started;
    private volatile long framesShown;
    private volatile long steps;
    private volatile double gameSeconds;
    private boolean paused;
    private int windowWidth;
    private int windowHeight;

    /** A frame of width × height pixels; the loop aims at {@code framesPerSecond}. */
    public EngineThread(int width, int height, String assetsDir, String writableDir, int framesPerSecond) {
        super("vk-engine");
        this.width = width;
        this.height = height;
        this.assetsDir = assetsDir;
        this.writableDir = writableDir;
        this.framePeriodNanos = 1_000_000_000L / Math.max(1, framesPerSecond);
        front = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB_PRE);
        back = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB_PRE);
    }

    public int frameWidth() { return width; }

    /** The window the frame is shown in (the frame's own size unless set before the window is made). */
    public void setWindowSize(int windowWidth, int windowHeight) {
        this.windowWidth = windowWidth;
        this.windowHeight = windowHeight;
    }

    public java.awt.Dimension windowSize() {
        return new java.awt.Dimension(windowWidth > 0 ? windowWidth : width, windowHeight > 0 ? windowHeight : height);
    }

    public int frameHeight() { return height; }

    /** Called on this thread after each frame that changed (schedule a repaint there). */
    public void setFrameListener(Runnable listener) { frameListener = listener; }

    /** Called on this thread when the engine does not start. */
    public void setFailureListener(Consumer<String> listener) { failureListener = listener; }

    /** Runs {@code task} on the engine thread before its next frame. Any thread may call it. */
    public void post(Runnable task) {
        work.add(task);
    }

    /** The lock a painter holds while it reads {@link #frontFrame()}. */
    public Object frameLock() { return frameLock; }

    /** The newest frame handed over; read it only while holding {@link #frameLock()}. */
    public BufferedImage frontFrame() { return front; }

    /** Frames that changed and were swapped to the front so far. */
    public long framesShown() { return framesShown; }

    /** Frames stepped so far. */
    public long steps() { return steps; }

    /** Seconds of game time stepped so far. */
    public double gameSeconds() { return gameSeconds; }

    public boolean isStarted() { return started; }

    /** Leaves the loop after the current frame. */
    public void shutdown() {
        running = false;
        work.add(() -> {});
    }

    public void pauseEngine() {
        post(() -> {
            if (paused) return;
            paused = true;
            EngineDriver.nativePause();
        });
    }

    public void resumeEngine() {
        post(() -> {
            if (!paused) return;
            paused = false;
            EngineDriver.nativeResume();
        });
    }

    /** One touch (id 0 is the mouse) in frame pixels; phase as EngineDriver.TOUCH_*. */
    public void touch(int phase, int id, float x, float y) {
        post(() -> EngineDriver.nativeTouches(phase, new int[] {id}, new float[] {x}, new float[] {y}));
    }

    @Override
    public void run() {
        if (!EngineDriver.nativeStart(width, height, assetsDir, writableDir)) {
            running = false;
            failureListener.accept("the engine did not start (assets in " + assetsDir + ")");
            return;
        }
        started = true;
        long last = System.nanoTime();
        long next = last;
        while (running) {
            long now = System.nanoTime();
            float dt = Math.min(MAX_STEP_SECONDS, Math.max(0f, (now - last) / 1e9f));
            last = now;
            if (!paused) {
                EngineDriver.nativeStep(dt);
                steps++;
                gameSeconds += dt;
                takeFrame();
            }
            next += framePeriodNanos;
            // Behind by more than a frame (a stall): start counting again from now.
            if (next < now) next = now + framePeriodNanos;
            boolean wasPaused = paused;
            runWorkUntil(paused ? Long.MAX_VALUE : next);
            // Back from a pause: the time spent minimised is not game time.
            if (wasPaused) {
                last = System.nanoTime();
                next = last;
            }
        }
    }

    private void takeFrame() {
        int[] pixels = ((DataBufferInt) back.getRaster().getDataBuffer()).getData();
        if (EngineDriver.nativeHandOffFrame(pixels, width, height) != EngineDriver.FRAME_CHANGED) return;
        synchronized (frameLock) {
            BufferedImage t = front;
            front = back;
            back = t;
        }
        framesShown++;
        frameListener.run();
    }

    /** Runs posted work as it arrives until the deadline (System.nanoTime), sleeping between. */
    private void runWorkUntil(long deadline) {
        while (running) {
            long wait = deadline == Long.MAX_VALUE ? Long.MAX_VALUE : deadline - System.nanoTime();
            if (wait <= 0) {
                drain();
                return;
            }
            Runnable task;
            try {
                task = work.poll(wait, TimeUnit.NANOSECONDS);
            } catch (InterruptedException e) {
                running = false;
                return;
            }
            if (task == null) return;
            runSafely(task);
            // A resume ends the pause at once: the loop steps again.
            if (deadline == Long.MAX_VALUE && !paused) return;
        }
    }

    private void drain() {
        Runnable task;
        while ((task = work.poll()) != null) runSafely(task);
    }

    private static void runSafely(Runnable task) {
        try {
            task.run();
        } catch (RuntimeException e) {
            System.err.println("vk-engine: a task failed: " + e);
        }
    }
}
