package com.qz.game.vk.core;

/**
 * The core's entry points for the host (libvkcore). Call them on the engine's thread — the
 * thread that steps the engine — never on two threads at once. Callback objects need
 * {@code success} and {@code fail(int, String)}; exactly one is called, once, on the engine's
 * thread while it steps (a refused amount fails at once, inside the call). An object lacking
 * either method is not called at all and the operation is not run; a null one runs it
 * unreported.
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

    /**
     * Adds delta to one balance of the loaded profile — type 1 yuanBao, 2 villagePoint,
     * 3 villageFertilizer, any other none — and saves it in any case. Without a profile, or with a
     * delta that is not finite, nothing happens.
     */
    public static native void nativeUpdateAccount(int type, double delta);
}
