package com.qz.game.vk.activity;

import java.util.ArrayList;
import java.util.List;

/**
 * The host's side of the core's UI hooks: the static methods the core calls on its engine
 * thread. This host has no screens; it records every call with its arguments so a test (or a
 * console session) can see what the game asked for.
 *
 * A real host would hand each call to its UI thread; here nothing is marshalled.
 */
public final class GameActivity {
    private static final List<HostCall> calls = new ArrayList<>();
    private static RuntimeException throwNext;

    private GameActivity() {}

    /** Every call so far, oldest first (a copy). */
    public static synchronized List<HostCall> calls() {
        return new ArrayList<>(calls);
    }

    public static synchronized void clearCalls() {
        calls.clear();
    }

    /** The next host method records its call and then throws this, as a broken host would. */
    public static synchronized void throwOnNextCall(RuntimeException e) {
        throwNext = e;
    }

    private static synchronized void record(String method, Object... args) {
        calls.add(new HostCall(method, args));
        RuntimeException e = throwNext;
        throwNext = null;
        if (e != null) throw e;
    }

    public static void login() { record("login"); }

    public static void showLoading(String text) { record("showLoading", text); }

    public static void hideLoading() { record("hideLoading"); }

    public static void toast(String text, long seconds) { record("toast", text, seconds); }

    public static void openWebView(String url) { record("openWebView", url); }

    public static void showFertilizationDialog(double villageFertilizer) {
        record("showFertilizationDialog", villageFertilizer);
    }

    public static void shoResumptionIntegralDialog(int grade, String orderNo, double villagePoint,
            double fruitingAmount) {
        record("shoResumptionIntegralDialog", grade, orderNo, villagePoint, fruitingAmount);
    }

    public static void showUI() { record("showUI"); }

    public static void hideUI() { record("hideUI"); }

    public static void updateUserData(String profileJson) { record("updateUserData", profileJson); }
}
