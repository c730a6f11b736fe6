package org.vk.test;

import java.util.ArrayList;
import java.util.List;

/**
 * Natives of libvkbridge_probe: the engine's Java bridge and the core's host wiring, reached
 * directly so tests can drive what no entry point exposes (hooks, device queries, conversions).
 * The probe library has its own copy of the core; it wires its hooks exactly as libvkcore does.
 */
final class BridgeProbe {
    private BridgeProbe() {}

    static native String roundTrip(String text);

    static native byte[] toUtf8(String text);

    static native String fromUtf8(byte[] bytes);

    /** Calls typed(...) below through the bridge's signature-building static call. */
    static native void callTyped();

    static native boolean lookup(String className, String method, String signature);

    /** Calls fromNativeThread() below on a new native thread and joins it. */
    static native void callFromNativeThread();

    /** A GameControllerService forwarding operation by name, with the arguments it takes. */
    static native void forward(String operation, String text, int grade, double a, double b);

    /** DeviceInfo query by name: getName ... getLanguage, getUid (texts). */
    static native String deviceText(String query);

    static native boolean deviceIsTablet();

    static native int deviceDpi();

    static native int globalRefs();

    /** Makes this many local references in one native call without deleting any. */
    static native void leakLocalRefs(int count);

    static final List<Object[]> typedCalls = new ArrayList<>();
    static final List<Thread> nativeThreads = new ArrayList<>();

    static synchronized void typed(boolean z, int i, long j, float f, double d, String s, String literal,
            String nullText, Object object) {
        typedCalls.add(new Object[] {z, i, j, f, d, s, literal, nullText, object});
    }

    static synchronized void fromNativeThread() {
        nativeThreads.add(Thread.currentThread());
    }
}
