package com.qz.game.vk.app;

import com.qz.game.vk.activity.GameActivity;
import com.qz.game.vk.core.GameController;
import dwx.stagekit.grovetap.utils.DeviceInfo;
import java.awt.DisplayMode;
import java.awt.GraphicsEnvironment;
import java.awt.HeadlessException;
import java.awt.Toolkit;
import java.io.File;
import java.util.Locale;
import javax.swing.SwingUtilities;
import org.vk.engine.EngineDriver;

/**
 * The Java app host: libvkcore in a desktop window, played with the mouse, as the phone app
 * plays it on a phone (see {@link GameWindow}).
 *
 * <pre>
 * GameApp [--backend URL] [--assets DIR] [--data DIR] [--size WxH] [--phone P] [--renderer cairo|gl]
 * </pre>
 * --renderer gl: the frames come from the engine's GL renderer (a headless EGL context of its
 * own, read back into the handoff); where GL is not usable the window says so on standard
 * error and shows the cairo renderer's frames.
 * With --phone and the password in the environment variable VK_PLAY_PASSWORD (never on the
 * command line, which other users can read), the login form is filled and sent at start.
 * Exit status: 0 when the window is closed, 1 when there is no display or the game does not
 * start, 2 for a bad command line. java.library.path must hold libvkcore.so.
 */
public final class GameApp {
    /** What the app starts with. */
    public static final class Options {
        public String backendUrl = "";
        public String assetsDir = "assets";
        public String dataDir = defaultDataDir();
        public int width = 414;
        public int height = 736;
        public String phone = "";
        /** Frames from the GL renderer (read back) instead of the cairo renderer. */
        public boolean gl = false;
        /** Sent with the phone through the login form at start when both are set; never printed. */
        public String password = "";
    }

    private GameApp() {}

    static String defaultDataDir() {
        String xdg = System.getenv("XDG_DATA_HOME");
        String base = xdg != null && !xdg.isEmpty() ? xdg : System.getProperty("user.home") + "/.local/share";
        return base + "/vk/play-java";
    }

    static final String USAGE =
            "usage: GameApp [--backend URL] [--assets DIR] [--data DIR] [--size WxH] [--phone P] [--renderer cairo|gl]";

    /** Null with a message on standard error for a bad command line. */
    static Options parse(String[] args) {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            if (i + 1 >= args.length) {
                System.err.println("vk-java: " + a + " needs a value\n" + USAGE);
                return null;
            }
            String v = args[++i];
            switch (a) {
                case "--backend": o.backendUrl = v; break;
                case "--assets": o.assetsDir = v; break;
                case "--data": o.dataDir = v; break;
                case "--phone": o.phone = v; break;
                case "--renderer":
                    if (!v.equals("gl") && !v.equals("cairo")) {
                        System.err.println("vk-java: --renderer takes cairo or gl\n" + USAGE);
                        return null;
                    }
                    o.gl = v.equals("gl");
                    break;
                case "--size": {
                    String[] wh = v.split("x");
                    try {
                        o.width = Integer.parseInt(wh[0]);
                        o.height = Integer.parseInt(wh[1]);
                    } catch (RuntimeException e) {
                        o.width = -1;
                    }
                    if (wh.length != 2 || o.width <= 0 || o.height <= 0 || o.width > 4096 || o.height > 4096) {
                        System.err.println("vk-java: --size takes WxH, 1..4096 each\n" + USAGE);
                        return null;
                    }
                    break;
                }
                default:
                    System.err.println("vk-java: unknown option " + a + "\n" + USAGE);
                    return null;
            }
        }
        return o;
    }

    /**
     * The engine's frame for a window of width × height pixels: the window itself when it is
     * portrait or square; for a landscape window a 9:16 frame as tall as the window (an even
     * width), which the window shows between bars, as portrait phone games do on a desktop.
     */
    public static int[] gameFrame(int width, int height) {
        if (width <= height) return new int[] {width, height};
        int w = Math.max(2, (int) Math.round(height * 9.0 / 16.0 / 2.0) * 2);
        return new int[] {Math.min(w, width), height};
    }

    /** False when no window can be opened here. */
    public static boolean hasDisplay() {
        if (GraphicsEnvironment.isHeadless()) return false;
        try {
            GraphicsEnvironment.getLocalGraphicsEnvironment().getDefaultScreenDevice();
            return true;
        } catch (HeadlessException | Error e) {
            return false;
        }
    }

    /** The screen's refresh rate, 60 when the screen does not say. */
    static int displayRate() {
        DisplayMode mode = GraphicsEnvironment.getLocalGraphicsEnvironment().getDefaultScreenDevice().getDisplayMode();
        int rate = mode == null ? DisplayMode.REFRESH_RATE_UNKNOWN : mode.getRefreshRate();
        return rate >= 20 && rate <= 360 ? rate : 60;
    }

    /** The desktop's facts, for the core's device queries. */
    static void describeDevice() {
        DeviceInfo.name = System.getProperty("user.name", "vk") + "@desktop";
        DeviceInfo.model = System.getProperty("java.vm.name", "JVM");
        DeviceInfo.systemName = System.getProperty("os.name");
        DeviceInfo.systemVersion = System.getProperty("os.version");
        DeviceInfo.language = Locale.getDefault().getLanguage();
        DeviceInfo.tablet = false;
        try {
            DeviceInfo.dpi = Toolkit.getDefaultToolkit().getScreenResolution();
        } catch (HeadlessException e) {
            DeviceInfo.dpi = 96;
        }
    }

    /**
     * Loads the library, starts the engine thread and shows the window (opening the login form
     * when no session was restored). Returns the window; the engine thread ends when it closes.
     * Call once per process (the library loads once).
     */
    public static GameWindow launch(Options options) throws Exception {
        if (!options.backendUrl.isEmpty()) System.setProperty("vk.backend.url", options.backendUrl);
        new File(options.dataDir).mkdirs();
        describeDevice();
        System.loadLibrary("vkcore");
        // A landscape window shows a portrait game frame pillarboxed in its middle.
        int[] frame = gameFrame(options.width, options.height);
        EngineThread engine = new EngineThread(frame[0], frame[1], options.assetsDir, options.dataDir,
                displayRate());
        engine.setWindowSize(options.width, options.height);
        GameWindow[] made = new GameWindow[1];
        SwingUtilities.invokeAndWait(() -> {
            made[0] = new GameWindow(engine);
            if (!options.phone.isEmpty()) made[0].loginPhoneField().setText(options.phone);
        });
        GameWindow window = made[0];
        GameActivity.setUi(window);
        engine.setFrameListener(window::frameChanged);
        engine.setFailureListener(message -> {
            System.err.println("vk-java: " + message);
            SwingUtilities.invokeLater(window::dispose);
        });
        engine.start();
        if (options.gl) {
            engine.post(() -> {
                if (!EngineDriver.nativeSetRenderer(EngineDriver.RENDERER_GL_FRAMES))
                    System.err.println("vk-java: the GL renderer is not available here (see the log); drawing with cairo");
            });
        }
        // The first task after the start: a restored session needs no login form.
        engine.post(() -> {
            if (GameController.nativeIsLogin()) return;
            SwingUtilities.invokeLater(() -> {
                window.showLoginForm();
                if (!options.phone.isEmpty() && !options.password.isEmpty()) window.submitLogin(options.password);
            });
        });
        SwingUtilities.invokeAndWait(() -> {
            window.setLocationByPlatform(true);
            window.setVisible(true);
        });
        return window;
    }

    public static void main(String[] args) throws Exception {
        Options options = parse(args);
        if (options == null) System.exit(2);
        if (!hasDisplay()) {
            System.err.println("vk-java: no display (DISPLAY is not set or cannot be opened); `make play` runs the headless demo");
            System.exit(1);
        }
        String password = System.getenv("VK_PLAY_PASSWORD");
        if (password != null) options.password = password;
        GameActivity.setRecording(false);
        GameWindow window = launch(options);
        System.out.println("window: the mouse is a finger, the wheel zooms; close the window to quit");
        EngineThread engine = window.engine();
        engine.join();
        boolean started = engine.isStarted();
        SwingUtilities.invokeAndWait(window::dispose);
        System.exit(started ? 0 : 1);
    }
}
