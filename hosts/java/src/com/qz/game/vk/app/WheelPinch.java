package com.qz.game.vk.app;

/**
 * One mouse-wheel turn as a two-finger pinch about the pointer, the gesture by which a phone
 * zooms: touches 1 and 2 (the mouse is touch 0) start 100 frame pixels apart on a horizontal
 * line through the pointer, move apart (wheel away from the user: zoom in) or together in three
 * moves, and lift. Each notch scales the spread by 1.1; at most 10 notches from one event. The
 * same rule as the desktop window's (engine/platform/sdl/WheelPinch).
 */
final class WheelPinch {
    static final float START_SPREAD = 100f;
    static final float STEP_PER_NOTCH = 0.1f;
    static final int MOVES = 3;

    interface Sink {
        void touches(int phase, int[] ids, float[] xs, float[] ys);
    }

    private WheelPinch() {}

    /** {@code notchesIn} > 0 zooms in. Nothing for zero or a non-finite amount or position. */
    static void send(float x, float y, double notchesIn, Sink sink) {
        if (!Float.isFinite(x) || !Float.isFinite(y) || !Double.isFinite(notchesIn) || notchesIn == 0) return;
        double notches = Math.min(Math.abs(notchesIn), 10);
        double factor = Math.pow(1 + STEP_PER_NOTCH, notches);
        float end = (float) (notchesIn > 0 ? START_SPREAD * factor : START_SPREAD / factor);
        int[] ids = {1, 2};
        sink.touches(org.vk.engine.EngineDriver.TOUCH_BEGAN, ids, xs(x, START_SPREAD), new float[] {y, y});
        for (int i = 1; i <= MOVES; i++) {
            float spread = START_SPREAD + (end - START_SPREAD) * i / MOVES;
            sink.touches(org.vk.engine.EngineDriver.TOUCH_MOVED, ids, xs(x, spread), new float[] {y, y});
        }
        sink.touches(org.vk.engine.EngineDriver.TOUCH_ENDED, ids, xs(x, end), new float[] {y, y});
    }

    private static float[] xs(float x, float spread) {
        return new float[] {x - spread / 2, x + spread / 2};
    }
}
