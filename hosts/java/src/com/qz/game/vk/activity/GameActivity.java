package com.qz.game.vk.activity;

import java.util.ArrayList;
import java.util.List;

/**
 * The host's side of the core's UI hooks: the static methods the core calls on its engine
 * thread. Each call is recorded with its arguments (so a test can see what the game asked for)
 * and then passed to the installed {@link HostUi}, if any: the window app installs one that shows
 * real screens (see com.qz.game.vk.app.GameWindow). Without one the calls are only recorded.
 */
public final class GameActivity {
    private static final List<HostCall> calls = new ArrayList<>();
    private static RuntimeException throwNext;
    private static volatile HostUi ui;
    private static volatile boolean recording = true;

    private GameActivity() {}

    /** The UI that shows the hook calls from now on; null for none. */
    public static void setUi(HostUi value) {
        ui = value;
    }

    /** Whether calls are recorded (on by default; a long-running app turns it off). */
    public static void setRecording(boolean on) {
        recording = on;
    }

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
        if (recording) calls.add(new HostCall(method, args));
        RuntimeException e = throwNext;
        throwNext = null;
        if (e != null) throw e;
    }

    private static String text(String s) {
        return s == null ? "" : s;
    }

    public static void login() {
        record("login");
        HostUi u = ui;
        if (u != null) u.login();
    }

    public static void showLoading(String text) {
        record("showLoading", text);
        HostUi u = ui;
        if (u != null) u.showLoading(text(text));
    }

    public static void hideLoading() {
        record("hideLoading");
        HostUi u = ui;
        if (u != null) u.hideLoading();
    }

    public static void toast(String text, long seconds) {
        record("toast", text, seconds);
        HostUi u = ui;
        if (u != null) u.toast(text(text), seconds);
    }

    public static void openWebView(String url) {
        record("openWebView", url);
        HostUi u = ui;
        if (u != null) u.openWebView(text(url));
    }

    public static void showFertilizationDialog(double villageFertilizer) {
        record("showFertilizationDialog", villageFertilizer);
        HostUi u = ui;
        if (u != null) u.showFertilizationDialog(villageFertilizer);
    }

    public static void shoResumptionIntegralDialog(int grade, String orderNo, double villagePoint,
            double fruitingAmount) {
        record("shoResumptionIntegralDialog", grade, orderNo, villagePoint, fruitingAmount);
        HostUi u = ui;
        if (u != null) u.showResumptionIntegralDialog(grade, text(orderNo), villagePoint, fruitingAmount);
    }

    public static void showUI() {
        record("showUI");
        HostUi u = ui;
        if (u != null) u.showUI();
    }

    public static void hideUI() {
        record("hideUI");
        HostUi u = ui;
        if (u != null) u.hideUI();
    }

    public static void updateUserData(String profileJson) {
        record("updateUserData", profileJson);
        HostUi u = ui;
        if (u != null) u.updateUserData(text(profileJson));
    }
}
