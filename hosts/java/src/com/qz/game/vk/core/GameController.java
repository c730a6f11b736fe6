package com.qz.game.vk.core;

/**
 * The core's entry points for the host (libvkcore). Call them on the engine's thread — the
 * thread that steps the engine — never on two threads at once. Callback objects need
 * {@code success} and {@code fail(int, String)}; exactly one is called, once, later on the
 * engine's thread while it steps.
 */
public final class GameController {
    private GameController() {}

    /** success() or fail(500, message). */
    public static native void nativeLogin(String phone, String password, Object callback);

    /** Always true. */
    public static native boolean nativeLoginOut();

    /** Point exchange; success() or fail(500, message). */
    public static native void nativeDoResumptionIntegral(String orderNo, double amount, Object callback);

    /** Manure spreading; success() or fail(500, message). */
    public static native void nativeDoFertilization(double amount, Object callback);

    /** success(String data as JSON) or fail(code, message). */
    public static native void nativeGetNotice(Object callback);

    /** success(String data as JSON) or fail(code, message). */
    public static native void nativeGetAppVersion(Object callback);

    public static native boolean nativeIsLogin();

    /** The session token, "" without a session; never null. */
    public static native String nativeGetUserToken();

    /** type 1 yuanBao, 2 villagePoint, 3 villageFertilizer; the profile is saved in any case. */
    public static native void nativeUpdateAccount(int type, double delta);
}
