package org.vk.test;

import com.qz.game.vk.activity.GameActivity;
import com.qz.game.vk.activity.HostCall;
import com.qz.game.vk.core.DataCallback;
import com.qz.game.vk.core.GameController;
import com.qz.game.vk.core.StatusCallback;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;
import java.util.function.BooleanSupplier;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.vk.engine.EngineDriver;

/**
 * The Java host's tests: the real libvkcore on this JVM against a scripted loopback backend.
 * Run as {@code HostTests full} (the host has every class), {@code HostTests no-device-info}
 * (the classpath lacks DeviceInfo) or {@code HostTests jni-warning} (one deliberate local-reference
 * leak, so the harness's JNI-warning check can be seen to fail the run). Prints one line per
 * failure and "N passed, M failed".
 */
public final class HostTests {
    static final String LOGIN = "/dz/bteu/member/account/pwdPhoneLogin";
    static final String PROFILE = "/dz/bteu/member/member/getPersonalInfo";
    static final String NOTICE = "/dz/bteu/fit/fit/getPopupNewsList?type=1";
    static final String VERSION = "/dz/bteu/fit/fit/getVersion?type=android";
    static final String EXCHANGE = "/dz/bteu/village/acre/fruitingOperate";
    static final String MANURE = "/dz/bteu/village/manure/spreadManure";

    static final String PROFILE_REPLY = "{\"code\":0,\"message\":\"\",\"data\":{\"phone\":\"13800000000\","
            + "\"gender\":1,\"villageLevel\":2,\"villagePoint\":100,\"villageFertilizer\":40,"
            + "\"yuanBao\":12.5,\"nickName\":\"小王\",\"portrait\":\"\"}}";

    static int passed;
    static int failed;
    static ScriptedBackend backend;

    interface Body {
        void run() throws Exception;
    }

    static void test(String name, Body body) {
        GameActivity.clearCalls();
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
        if (!Objects.equals(expected, actual))
            throw new AssertionError(what + ": expected <" + expected + "> but was <" + actual + ">");
    }

    /** Steps frames until the condition holds; fails after 60 s of wall time (generous for loaded CI machines). */
    static void stepUntil(BooleanSupplier condition, String what) {
        long deadline = System.nanoTime() + 60_000_000_000L;
        while (!condition.getAsBoolean()) {
            if (System.nanoTime() > deadline) throw new AssertionError("timed out waiting for " + what);
            EngineDriver.nativeStep(1f / 60f);
        }
    }

    static void stepFrames(int n) {
        for (int i = 0; i < n; i++) EngineDriver.nativeStep(1f / 60f);
    }

    static List<HostCall> callsOf(String method) {
        List<HostCall> out = new ArrayList<>();
        for (HostCall c : GameActivity.calls())
            if (c.method.equals(method)) out.add(c);
        return out;
    }

    static double number(String json, String member) {
        Matcher m = Pattern.compile("\"" + member + "\":\\s*(-?[0-9.eE+]+)").matcher(json);
        check(m.find(), member + " in " + json);
        return Double.parseDouble(m.group(1));
    }

    static String lastProfile() {
        List<HostCall> updates = callsOf("updateUserData");
        check(!updates.isEmpty(), "the host received a profile");
        return (String) updates.get(updates.size() - 1).args[0];
    }

    /** Logs in as the scripted user and waits until the profile has reached the host. */
    static void logIn(String token) {
        backend.next(LOGIN, "{\"code\":0,\"message\":\"\",\"data\":{\"token\":\"" + token + "\"}}");
        backend.next(PROFILE, PROFILE_REPLY);
        StatusCallback cb = new StatusCallback();
        GameController.nativeLogin("13800000000", "secret", cb);
        stepUntil(() -> cb.answered() && !callsOf("updateUserData").isEmpty(), "login and profile");
        equal(1, cb.successes, "login success");
    }

    static void logOut() {
        GameController.nativeLoginOut();
    }

    public static void main(String[] args) throws Exception {
        String mode = args.length > 0 ? args[0] : "full";
        backend = new ScriptedBackend();
        Path writable = ScratchFolder.create("vk-java-host");
        System.setProperty("vk.backend.url", backend.url());
        System.loadLibrary("vkcore");
        System.loadLibrary("vkbridge_probe");
        check(EngineDriver.nativeStart(1080, 1920, System.getProperty("vk.assets"), writable.toString()),
                "engine starts");

        if (mode.equals("no-device-info")) {
            noDeviceInfoTests();
        } else if (mode.equals("jni-warning")) {
            test("LeakedLocalReferencesDrawAJniWarning", () -> BridgeProbe.leakLocalRefs(64));
        } else {
            driverTests();
            bridgeTests();
            hookTests();
            deviceInfoTests();
            entryPointTests();
            inputTests();
            callbackObjectTests();
            threadTests();
            reliabilityTests();
        }
        backend.stop();
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }

    static void driverTests() {
        test("LandscapeWindowsGetAPortraitGameFrame", () -> {
            int[][] rows = {{414, 736, 414, 736}, {1080, 2340, 1080, 2340}, {800, 800, 800, 800},
                            {1920, 1080, 608, 1080}, {1280, 720, 406, 720}};
            for (int[] r : rows) {
                int[] frame = com.qz.game.vk.app.GameApp.gameFrame(r[0], r[1]);
                check(frame[0] == r[2] && frame[1] == r[3],
                        r[0] + "x" + r[1] + " gives " + frame[0] + "x" + frame[1] + ", not " + r[2] + "x" + r[3]);
            }
        });
        test("StartTwiceIsRefused", () -> check(!EngineDriver.nativeStart(1080, 1920, null, null), "second start"));
        test("PauseStopsTheFrameLoopAndResumeRestartsIt", () -> {
            EngineDriver.nativePause();
            check(!EngineDriver.nativeIsAnimating(), "paused");
            EngineDriver.nativeResume();
            check(EngineDriver.nativeIsAnimating(), "resumed");
        });
        test("BadDriverInputIsRefusedWithoutHarm", () -> {
            // The frame says what each input did: refused input changes nothing on it, while
            // the drag after it still moves the village, so the input path was left whole.
            int[] pixels = new int[1080 * 1920];
            stepFrames(2);
            EngineDriver.nativeHandOffFrame(pixels, 1080, 1920);
            stepFrames(2);
            equal(EngineDriver.FRAME_UNCHANGED, EngineDriver.nativeHandOffFrame(pixels, 1080, 1920), "a still village");
            EngineDriver.nativeStep(Float.NaN);
            EngineDriver.nativeStep(-1f);
            EngineDriver.nativeStep(Float.POSITIVE_INFINITY);
            EngineDriver.nativeTouches(EngineDriver.TOUCH_BEGAN, null, null, null);
            // A refused start is no start: the moves of that finger after it drag nothing.
            EngineDriver.nativeTouches(EngineDriver.TOUCH_BEGAN, new int[] {1, 2}, new float[] {540}, new float[] {960});
            EngineDriver.nativeTouches(99, new int[] {3}, new float[] {540}, new float[] {960});
            for (int id : new int[] {1, 2, 3}) {
                EngineDriver.nativeTouches(EngineDriver.TOUCH_MOVED, new int[] {id}, new float[] {380}, new float[] {800});
                EngineDriver.nativeTouches(EngineDriver.TOUCH_ENDED, new int[] {id}, new float[] {380}, new float[] {800});
            }
            EngineDriver.nativeTouches(EngineDriver.TOUCH_CANCELLED, new int[0], new float[0], new float[0]);
            stepFrames(2);
            equal(EngineDriver.FRAME_UNCHANGED, EngineDriver.nativeHandOffFrame(pixels, 1080, 1920),
                    "refused input changed the frame");
            EngineDriver.nativeTouches(EngineDriver.TOUCH_BEGAN, new int[] {1}, new float[] {540}, new float[] {960});
            for (int i = 1; i <= 4; i++)
                EngineDriver.nativeTouches(EngineDriver.TOUCH_MOVED, new int[] {1}, new float[] {540 - 40 * i},
                        new float[] {960 - 40 * i});
            EngineDriver.nativeTouches(EngineDriver.TOUCH_ENDED, new int[] {1}, new float[] {380}, new float[] {800});
            stepFrames(2);
            equal(EngineDriver.FRAME_CHANGED, EngineDriver.nativeHandOffFrame(pixels, 1080, 1920), "the drag after it");
        });
    }

    static void bridgeTests() {
        test("StringsRoundTripExactlyThroughUtf8", () -> {
            String[] texts = {"", "plain", "登录已失效", "😀𝄞 outside the BMP", "nul\u0000inside", "混合 mixed 🌾 text"};
            for (String s : texts) {
                equal(s, BridgeProbe.roundTrip(s), "round trip");
                check(Arrays.equals(s.getBytes(StandardCharsets.UTF_8), BridgeProbe.toUtf8(s)), "UTF-8 bytes of " + s);
                equal(s, BridgeProbe.fromUtf8(s.getBytes(StandardCharsets.UTF_8)), "from UTF-8");
            }
            equal("", BridgeProbe.roundTrip(null), "null becomes empty, not null");
        });
        test("MalformedTextBecomesReplacementCharacters", () -> {
            equal("a\uFFFDb", BridgeProbe.roundTrip("a\uD800b"), "lone high surrogate");
            equal("\uFFFD", BridgeProbe.roundTrip("\uDC00"), "lone low surrogate");
            equal("x\uFFFDy", BridgeProbe.fromUtf8(new byte[] {'x', (byte) 0xFF, 'y'}), "invalid byte");
            equal("\uFFFD", BridgeProbe.fromUtf8(new byte[] {(byte) 0xC0, (byte) 0x80}).substring(0, 1), "overlong");
            equal("\uFFFDz", BridgeProbe.fromUtf8(new byte[] {(byte) 0xE6, (byte) 0x96, 'z'}), "truncated");
        });
        test("StaticCallBuildsTheSignatureFromArgumentTypes", () -> {
            BridgeProbe.typedCalls.clear();
            BridgeProbe.callTyped();
            equal(1, BridgeProbe.typedCalls.size(), "calls");
            equal(Arrays.asList(true, 7, 8L, 1.5f, 2.25, "文字😀", "lit", null, null),
                    Arrays.asList(BridgeProbe.typedCalls.get(0)), "arguments");
        });
        test("MissingClassOrMethodFailsWithoutPendingException", () -> {
            check(!BridgeProbe.lookup("no.such.Clazz", "m", "()V"), "missing class");
            check(!BridgeProbe.lookup("com.qz.game.vk.activity.GameActivity", "nope", "()V"), "missing method");
            check(!BridgeProbe.lookup("com/qz/game/vk/activity/GameActivity", "toast", "(Ljava/lang/String;I)V"),
                    "wrong signature");
            check(BridgeProbe.lookup("com/qz/game/vk/activity/GameActivity", "toast", "(Ljava/lang/String;J)V"),
                    "slashed name");
            check(BridgeProbe.lookup("com.qz.game.vk.activity.GameActivity", "login", "()V"), "dotted name");
        });
        test("NativeThreadIsAttachedForTheCallAndDetachedWhenItEnds", () -> {
            BridgeProbe.nativeThreads.clear();
            BridgeProbe.callFromNativeThread();
            equal(1, BridgeProbe.nativeThreads.size(), "calls");
            Thread t = BridgeProbe.nativeThreads.get(0);
            check(t != Thread.currentThread(), "another thread");
            t.join(10_000);
            check(!t.isAlive(), "detached after it ended");
        });
        test("HostExceptionIsLoggedAndClearedAndTheGameGoesOn", () -> {
            GameActivity.throwOnNextCall(new IllegalStateException("host broke"));
            BridgeProbe.forward("hideUI", null, 0, 0, 0);
            BridgeProbe.forward("showUI", null, 0, 0, 0);
            equal("[hideUI[], showUI[]]", GameActivity.calls().toString(), "both calls reached the host");
        });
    }

    static void hookTests() {
        test("EachHookReachesItsHostMethodWithConvertedArguments", () -> {
            Object[][] table = {
                // operation, text, grade, a, b, expected host call
                {"toast_long", "长提示", 0, 0.0, 0.0, "toast[长提示, 3]"},
                {"toast_short", "短", 0, 0.0, 0.0, "toast[短, 2]"},
                {"showLoading", "正在请求中", 0, 0.0, 0.0, "showLoading[正在请求中]"},
                {"hideLoading", null, 0, 0.0, 0.0, "hideLoading[]"},
                {"toLogin", null, 0, 0.0, 0.0, "login[]"},
                {"openWebView", "/personal/setting/index", 0, 0.0, 0.0,
                    "openWebView[http://web.test/h5/personal/setting/index?token=]"},
                {"toFertilization", null, 0, 12.75, 0.0, "showFertilizationDialog[12.75]"},
                {"toResumptionIntegral", "NO-7😀", 3, 99.5, 0.25, "shoResumptionIntegralDialog[3, NO-7😀, 99.5, 0.25]"},
                {"showUI", null, 0, 0.0, 0.0, "showUI[]"},
                {"hideUI", null, 0, 0.0, 0.0, "hideUI[]"},
                {"updateUserData", "{\"a\":1}", 0, 0.0, 0.0, "updateUserData[{\"a\":1}]"},
                {"updateUserData", null, 0, 0.0, 0.0, "updateUserData[]"},
            };
            for (Object[] row : table) {
                GameActivity.clearCalls();
                BridgeProbe.forward((String) row[0], (String) row[1], (Integer) row[2], (Double) row[3], (Double) row[4]);
                equal("[" + row[5] + "]", GameActivity.calls().toString(), (String) row[0]);
            }
            List<HostCall> toast = new ArrayList<>();
            GameActivity.clearCalls();
            BridgeProbe.forward("toast_long", "x", 0, 0, 0);
            toast.addAll(callsOf("toast"));
            check(toast.get(0).args[1] instanceof Long, "duration is a Java long");
        });
        test("OnFertilizationControllerOnlyLogs", () -> {
            BridgeProbe.forward("onFertilizationController", null, 0, 7.9, 0);
            equal(0, GameActivity.calls().size(), "no host call");
        });
    }

    static void deviceInfoTests() {
        test("DeviceQueriesAskTheHost", () -> {
            dwx.stagekit.grovetap.utils.DeviceInfo.name = "名字";
            dwx.stagekit.grovetap.utils.DeviceInfo.language = null;
            dwx.stagekit.grovetap.utils.DeviceInfo.tablet = true;
            dwx.stagekit.grovetap.utils.DeviceInfo.dpi = 480;
            equal("名字", BridgeProbe.deviceText("getName"), "name");
            equal("JVM", BridgeProbe.deviceText("getModel"), "model");
            equal(System.getProperty("os.name"), BridgeProbe.deviceText("getSystemName"), "system");
            equal(System.getProperty("os.version"), BridgeProbe.deviceText("getSystemVersion"), "version");
            equal("", BridgeProbe.deviceText("getLanguage"), "null language becomes empty");
            check(BridgeProbe.deviceIsTablet(), "tablet");
            equal(480, BridgeProbe.deviceDpi(), "dpi");
            int asked = dwx.stagekit.grovetap.utils.DeviceInfo.queries().size();
            equal("", BridgeProbe.deviceText("getUid"), "uid");
            equal(asked, dwx.stagekit.grovetap.utils.DeviceInfo.queries().size(), "uid does not ask the host");
        });
    }

    static void noDeviceInfoTests() {
        test("WithoutTheDeviceInfoClassQueriesGiveFallbacks", () -> {
            for (String q : new String[] {"getName", "getModel", "getSystemName", "getSystemVersion", "getLanguage"})
                equal("", BridgeProbe.deviceText(q), q);
            check(!BridgeProbe.deviceIsTablet(), "not a tablet");
            equal(0, BridgeProbe.deviceDpi(), "dpi");
            equal("", BridgeProbe.deviceText("getUid"), "uid");
        });
        test("RequestsStillCarryAnEmptyDeviceId", () -> {
            backend.next(VERSION, "{\"code\":0,\"data\":\"1.0.23\"}");
            DataCallback cb = new DataCallback();
            GameController.nativeGetAppVersion(cb);
            stepUntil(cb::answered, "version reply");
            equal("\"1.0.23\"", cb.data, "data");
            equal("", backend.requests(VERSION).get(0).header("f-device-id"), "device id header");
        });
    }

    static void entryPointTests() {
        test("TokenWithoutSessionIsEmptyNeverNull", () -> {
            check(!GameController.nativeIsLogin(), "not logged in");
            equal("", GameController.nativeGetUserToken(), "token");
        });
        test("FailedLoginReportsCode500AndTheMessage", () -> {
            Object[][] table = {
                {200, "{\"code\":1,\"message\":\"密码错误\"}", "密码错误"},
                {200, "{\"code\":500,\"message\":\"x\"}", "x"},
                {502, "<html>bad gateway</html>", "服务器结果解析失败"},
            };
            for (Object[] row : table) {
                backend.next(LOGIN, (Integer) row[0], (String) row[1]);
                StatusCallback cb = new StatusCallback();
                GameController.nativeLogin("13800000000", "wrong", cb);
                stepUntil(cb::answered, "login reply");
                equal(0, cb.successes, "successes");
                equal(500, cb.code, "code");
                equal(row[2], cb.message, "message");
                check(!GameController.nativeIsLogin(), "still logged out");
            }
        });
        test("NullStringsArriveAsEmptyTexts", () -> {
            backend.clear();
            backend.next(LOGIN, "{\"code\":1,\"message\":\"no\"}");
            StatusCallback cb = new StatusCallback();
            GameController.nativeLogin(null, null, cb);
            stepUntil(cb::answered, "login reply");
            String body = backend.requests(LOGIN).get(0).body;
            check(body.contains("\"\""), "empty phone and password in " + body);
        });
        test("LoginStoresTheSessionAndTheProfileReachesTheHost", () -> {
            backend.clear();
            logIn("tok-αβ-1");
            check(GameController.nativeIsLogin(), "logged in");
            equal("tok-αβ-1", GameController.nativeGetUserToken(), "token");
            equal(40.0, number(lastProfile(), "villageFertilizer"), "profile fertilizer");
            check(backend.requests(LOGIN).get(0).body.contains("13800000000"), "phone sent");
            stepUntil(() -> backend.count(PROFILE) == 1, "profile request");
            logOut();
        });
        test("AccountUpdateAdjustsOneBalanceAndSaves", () -> {
            logIn("tok-2");
            Object[][] table = {
                // type, delta, member changed (or null), expected value
                {3, 5.0, "villageFertilizer", 45.0},
                {1, 2.5, "yuanBao", 15.0},
                {2, -30.0, "villagePoint", 70.0},
                {9, 5.0, null, 0.0},
            };
            for (Object[] row : table) {
                GameActivity.clearCalls();
                GameController.nativeUpdateAccount((Integer) row[0], (Double) row[1]);
                String json = lastProfile();
                if (row[2] != null) equal(row[3], number(json, (String) row[2]), "type " + row[0]);
                equal(45.0, number(json, "villageFertilizer"), "fertilizer after type " + row[0]);
            }
            GameActivity.clearCalls();
            GameController.nativeUpdateAccount(3, Double.NaN);
            GameController.nativeUpdateAccount(3, Double.POSITIVE_INFINITY);
            equal(0, callsOf("updateUserData").size(), "non-finite delta neither changes nor saves");
            logOut();
            GameActivity.clearCalls();
            GameController.nativeUpdateAccount(3, 5);
            equal(0, callsOf("updateUserData").size(), "without a profile nothing is saved");
        });
        test("NoticeWithExpiredLoginFailsWithZeroAfterTheSessionEnded", () -> {
            logIn("tok-3");
            backend.next(NOTICE, "{\"code\":1002,\"message\":\"expired\"}");
            final boolean[] loggedInAtFail = {true};
            DataCallback cb = new DataCallback() {
                @Override
                public void fail(int code, String message) {
                    loggedInAtFail[0] = GameController.nativeIsLogin();
                    super.fail(code, message);
                }
            };
            GameController.nativeGetNotice(cb);
            stepUntil(cb::answered, "notice reply");
            equal(0, cb.code, "code");
            equal("登录已失效", cb.message, "message");
            check(!loggedInAtFail[0], "session ended before fail");
            equal("", GameController.nativeGetUserToken(), "token gone");
        });
        test("DataQueriesPassTheFormattedDataOrTheBackendCode", () -> {
            backend.next(NOTICE, "{\"code\":0,\"data\":{\"a\":1}}");
            DataCallback notice = new DataCallback();
            GameController.nativeGetNotice(notice);
            stepUntil(notice::answered, "notice");
            equal("{\n\t\"a\":\t1\n}", notice.data, "formatted data");
            // A reply without data gives the empty text: a host that reads the text never meets null.
            for (String path : new String[] {NOTICE, VERSION}) {
                backend.next(path, "{\"code\":0}");
                DataCallback noData = new DataCallback();
                if (path.equals(NOTICE)) GameController.nativeGetNotice(noData);
                else GameController.nativeGetAppVersion(noData);
                stepUntil(noData::answered, path + " without data");
                equal(1, noData.successes, "success without data");
                equal("", noData.data, "no data is the empty text");
            }
            backend.next(VERSION, "{\"code\":7,\"message\":\"维护中\"}");
            DataCallback failing = new DataCallback();
            GameController.nativeGetAppVersion(failing);
            stepUntil(failing::answered, "version failure");
            equal(7, failing.code, "code as received");
            equal("维护中", failing.message, "message");
        });
        test("PointExchangeAndFertilizationReportStatus", () -> {
            logIn("tok-4");
            backend.next(EXCHANGE, "{\"code\":0,\"data\":null}");
            StatusCallback ok = new StatusCallback();
            GameController.nativeDoResumptionIntegral("ORDER-1", 20, ok);
            stepUntil(ok::answered, "exchange");
            equal(1, ok.successes, "exchange success");
            equal(1L, backend.requests(EXCHANGE).stream().filter(r -> r.body.contains("ORDER-1")).count(), "order sent once");

            backend.next(EXCHANGE, "{\"code\":7,\"message\":\"积分不足\"}");
            StatusCallback bad = new StatusCallback();
            GameController.nativeDoResumptionIntegral("ORDER-2", 20, bad);
            stepUntil(bad::answered, "exchange failure");
            equal(500, bad.code, "code");
            equal("积分不足", bad.message, "message");

            backend.next(MANURE, "{\"code\":0,\"data\":{}}");
            final String[] profileAtSuccess = {null};
            StatusCallback manure = new StatusCallback() {
                @Override
                public void success() {
                    profileAtSuccess[0] = lastProfile();
                    super.success();
                }
            };
            GameController.nativeDoFertilization(10, manure);
            stepUntil(manure::answered, "manure");
            equal(30.0, number(profileAtSuccess[0], "villageFertilizer"), "host saw the new stock first");

            StatusCallback nan = new StatusCallback();
            GameController.nativeDoFertilization(Double.NaN, nan);
            stepUntil(nan::answered, "NaN refusal");
            equal(500, nan.code, "NaN code");
            logOut();
        });
    }

    /** A callback object of the wrong shape. */
    public static final class OnlyFail {
        public void fail(int code, String message) {}
    }

    public static final class OnlySuccess {
        public void success() {}
    }

    static void callbackObjectTests() {
        test("CallbackWithoutSuccessOrFailIsDroppedWithoutLeak", () -> {
            int refs = EngineDriver.nativeGlobalRefCount();
            int logins = backend.count(LOGIN);
            GameController.nativeLogin("1", "2", new OnlyFail());
            GameController.nativeLogin("1", "2", new OnlySuccess());
            GameController.nativeLogin("1", "2", new Object());
            GameController.nativeGetNotice(new OnlySuccess());
            GameController.nativeDoFertilization(1, new DataCallback());
            GameController.nativeDoResumptionIntegral("o", 1, new Object());
            GameController.nativeGetAppVersion(new StatusCallback());
            stepFrames(5);
            equal(refs, EngineDriver.nativeGlobalRefCount(), "global refs");
            equal(logins, backend.count(LOGIN), "no login sent");
        });
        test("NullCallbackRunsTheOperationUnreported", () -> {
            int refs = EngineDriver.nativeGlobalRefCount();
            int logins = backend.count(LOGIN);
            backend.next(LOGIN, "{\"code\":1,\"message\":\"no\"}");
            GameController.nativeLogin("1", "2", null);
            stepUntil(() -> backend.count(LOGIN) == logins + 1, "login sent");
            stepFrames(50);
            GameController.nativeGetNotice(null);
            equal(refs, EngineDriver.nativeGlobalRefCount(), "global refs");
        });
    }

    /** A data callback that notes the thread it ran on and the order in which callbacks ran. */
    static final class NotingCallback extends DataCallback {
        static final java.util.concurrent.atomic.AtomicInteger answers = new java.util.concurrent.atomic.AtomicInteger();
        volatile Thread thread;
        volatile int order = -1;

        @Override
        public void success(Object data) {
            note();
            super.success(data);
        }

        @Override
        public void fail(int code, String message) {
            note();
            super.fail(code, message);
        }

        private void note() {
            thread = Thread.currentThread();
            order = answers.getAndIncrement();
        }
    }

    static void touchAt(int phase, float x, float y) {
        EngineDriver.nativeTouches(phase, new int[] {1}, new float[] {x}, new float[] {y});
    }

    static void inputTests() {
        // Refused arguments are reported as every other failure is: from the next step, never
        // inside the host's own call.
        test("TextWithANulIsRefusedBeforeAnythingIsSentAndReportedFromTheNextStep", () -> {
            backend.clear();
            String[][] logins = {{"13800000000", "secret\0tail"}, {"13800000000\0", "secret"}, {"\0", ""}};
            for (String[] row : logins) {
                StatusCallback cb = new StatusCallback();
                GameController.nativeLogin(row[0], row[1], cb);
                check(!cb.answered(), "no answer inside nativeLogin");
                EngineDriver.nativeStep(1f / 60f);
                equal(1, cb.failures, "login refused at the next step");
                equal(500, cb.code, "code");
                check(cb.message != null && !cb.message.isEmpty(), "a message");
            }
            StatusCallback exchange = new StatusCallback();
            GameController.nativeDoResumptionIntegral("NO-1\0NO-2", 1, exchange);
            StatusCallback nanExchange = new StatusCallback();
            GameController.nativeDoResumptionIntegral("NO-3", Double.NaN, nanExchange);
            StatusCallback nanFertilization = new StatusCallback();
            GameController.nativeDoFertilization(Double.POSITIVE_INFINITY, nanFertilization);
            check(!exchange.answered() && !nanExchange.answered() && !nanFertilization.answered(),
                  "no answer inside the farm calls");
            EngineDriver.nativeStep(1f / 60f);
            equal(1, exchange.failures, "exchange refused");
            equal(1, nanExchange.failures, "a NaN amount refused");
            equal(1, nanFertilization.failures, "an infinite amount refused");
            stepFrames(3);
            equal(0, backend.count(LOGIN), "no login sent");
            equal(0, backend.count(EXCHANGE), "no exchange sent");
            check(!GameController.nativeIsLogin(), "still logged out");
        });
    }

    static void threadTests() {
        test("NoticesAskedFromASecondThreadRunOnTheMainThreadInOrder", () -> {
            backend.always(NOTICE, "{\"code\":0,\"data\":[]}");
            final int n = 500;
            List<NotingCallback> callbacks = java.util.Collections.synchronizedList(new ArrayList<>());
            Thread asker = new Thread(() -> {
                for (int i = 0; i < n; i++) {
                    NotingCallback cb = new NotingCallback();
                    callbacks.add(cb);
                    GameController.nativeGetNotice(cb);
                }
            });
            int first = NotingCallback.answers.get();
            asker.start();
            stepUntil(() -> !asker.isAlive() && callbacks.stream().allMatch(DataCallback::answered), "every notice");
            Thread main = Thread.currentThread();
            for (int i = 0; i < n; i++) {
                NotingCallback cb = callbacks.get(i);
                equal(1, cb.successes + cb.failures, "answered once");
                check(cb.thread == main, "answered on the main thread");
                equal(first + i, cb.order, "answered in the order asked");
            }
        });
        test("LoginAndLogoutFromASecondThreadWhileTheMainThreadDeliversTouches", () -> {
            backend.always(LOGIN, "{\"code\":0,\"message\":\"\",\"data\":{\"token\":\"tok-t\"}}");
            backend.always(PROFILE, PROFILE_REPLY);
            final int rounds = 40;
            List<StatusCallback> logins = java.util.Collections.synchronizedList(new ArrayList<>());
            List<String> oddTokens = java.util.Collections.synchronizedList(new ArrayList<>());
            logIn("tok-t");  // a profile is loaded: the first account update calls the host at once
            GameActivity.clearCalls();
            Thread host = new Thread(() -> {
                for (int i = 0; i < rounds; i++) {
                    GameController.nativeUpdateAccount(2, 1);
                    GameController.nativeLoginOut();
                    StatusCallback cb = new StatusCallback();
                    logins.add(cb);
                    GameController.nativeLogin("13800000000", "secret", cb);
                    GameController.nativeIsLogin();
                    String token = GameController.nativeGetUserToken();
                    if (!token.equals("") && !token.equals("tok-t")) oddTokens.add(token);
                }
            });
            host.start();
            float[][] spots = {{540, 960}, {300, 700}, {800, 1300}, {540, 400}};
            int k = 0;
            long deadline = System.nanoTime() + 60_000_000_000L;
            while (host.isAlive() || !logins.stream().allMatch(StatusCallback::answered)) {
                check(System.nanoTime() < deadline, "every login answered in time");
                float[] at = spots[k++ % spots.length];
                touchAt(EngineDriver.TOUCH_BEGAN, at[0], at[1]);
                EngineDriver.nativeStep(1f / 60f);
                touchAt(EngineDriver.TOUCH_ENDED, at[0], at[1]);
                EngineDriver.nativeStep(1f / 60f);
            }
            equal(rounds, logins.size(), "every login asked");
            for (StatusCallback cb : logins) equal(1, cb.successes + cb.failures, "answered once");
            check(oddTokens.isEmpty(), "the token read is whole: " + oddTokens);
            Thread main = Thread.currentThread();
            for (HostCall call : GameActivity.calls())
                check(call.thread == main, call.method + " called on " + call.thread.getName());
            stepFrames(5);
            logOut();
            stepFrames(2);
            check(!GameController.nativeIsLogin(), "logged out at the end");
        });
    }

    static void reliabilityTests() {
        backend.always(LOGIN, "{\"code\":1,\"message\":\"no\"}");
        backend.always(NOTICE, "{\"code\":0,\"data\":[]}");
        backend.always(VERSION, "{\"code\":0,\"data\":\"1.0.23\"}");
        backend.always(EXCHANGE, "{\"code\":0,\"data\":null}");
        backend.always(MANURE, "{\"code\":0,\"data\":null}");
        test("TenThousandCallsOfEachEntryPointKeepNoGlobalReference", () -> {
            logIn("tok-5");
            final int n = Integer.getInteger("vk.calls", 10_000);
            final int batch = 50;
            int baseline = EngineDriver.nativeGlobalRefCount();
            String[] names = {"nativeLogin", "nativeDoResumptionIntegral", "nativeDoFertilization", "nativeGetNotice",
                "nativeGetAppVersion", "nativeIsLogin", "nativeGetUserToken", "nativeUpdateAccount", "nativeLoginOut"};
            for (String name : names) {
                long started = System.nanoTime();
                for (int i = 0; i < n; i += batch) {
                    List<StatusCallback> status = new ArrayList<>();
                    List<DataCallback> data = new ArrayList<>();
                    for (int k = 0; k < batch; k++) {
                        switch (name) {
                            case "nativeLogin": {
                                StatusCallback cb = new StatusCallback();
                                status.add(cb);
                                GameController.nativeLogin("13800000000", "wrong", cb);
                                break;
                            }
                            case "nativeDoResumptionIntegral": {
                                StatusCallback cb = new StatusCallback();
                                status.add(cb);
                                GameController.nativeDoResumptionIntegral("O" + k, 1, cb);
                                break;
                            }
                            case "nativeDoFertilization": {
                                StatusCallback cb = new StatusCallback();
                                status.add(cb);
                                GameController.nativeDoFertilization(0, cb);
                                break;
                            }
                            case "nativeGetNotice": {
                                DataCallback cb = new DataCallback();
                                data.add(cb);
                                GameController.nativeGetNotice(cb);
                                break;
                            }
                            case "nativeGetAppVersion": {
                                DataCallback cb = new DataCallback();
                                data.add(cb);
                                GameController.nativeGetAppVersion(cb);
                                break;
                            }
                            case "nativeIsLogin":
                                GameController.nativeIsLogin();
                                break;
                            case "nativeGetUserToken":
                                GameController.nativeGetUserToken();
                                break;
                            case "nativeUpdateAccount":
                                GameController.nativeUpdateAccount(1 + k % 4, 0);
                                break;
                            default:
                                GameController.nativeLoginOut();
                                break;
                        }
                    }
                    stepUntil(() -> status.stream().allMatch(StatusCallback::answered)
                            && data.stream().allMatch(DataCallback::answered), name + " replies");
                    for (StatusCallback cb : status) check(cb.successes + cb.failures == 1, name + " answered once");
                    for (DataCallback cb : data) check(cb.successes + cb.failures == 1, name + " answered once");
                }
                stepFrames(2);
                equal(baseline, EngineDriver.nativeGlobalRefCount(), "global refs after " + name);
                GameActivity.clearCalls();
                System.out.printf("measure: %d x %s in %.0f ms%n", n, name, (System.nanoTime() - started) / 1e6);
            }
        });
        test("HundredThousandQueriesWithoutAFrameKeepTheLocalTable", () -> {
            for (int i = 0; i < 100_000; i++) {
                GameController.nativeIsLogin();
                check(GameController.nativeGetUserToken() != null, "token never null");
            }
        });
    }
}
