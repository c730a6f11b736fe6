package org.vk.test;

import com.qz.game.vk.activity.GameActivity;
import com.qz.game.vk.activity.HostCall;
import com.qz.game.vk.app.EngineThread;
import com.qz.game.vk.app.GameApp;
import com.qz.game.vk.app.GameWindow;
import com.qz.game.vk.core.GameController;
import java.awt.Component;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.awt.event.WindowEvent;
import java.awt.geom.Point2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.BooleanSupplier;
import java.util.function.Supplier;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;
import javax.swing.SwingUtilities;
import org.vk.engine.EngineDriver;

/**
 * The Java app host in a real window (under Xvfb), played with java.awt.Robot as a person plays
 * it: log in through the form (a wrong password first), reclaim the food land and plant its first
 * parcel by clicks on the window, then check the frames and the screen. Where to click comes
 * from vk-play's scene dumps of the same steps on another account (same frame size, same
 * layout), made by the driver script; the planted crop must appear where that dump puts it, and
 * the balances the game's HUD draws in the frame must be vk-play's, pixel for pixel, after the
 * same steps (both accounts start with the same balances).
 *
 * <p>Run as {@code WindowTests BACKEND_URL REFERENCE_DIR PHONE PASSWORD WIDTHxHEIGHT [--restore]}
 * with the data folder in the property vk.data; with --restore it is the app's second start on
 * the data folder a full run left (see {@link #restore}). Every wait is for a condition (a host
 * call, a frame, game time stepped) with a generous bound; none sleeps for a fixed time. Prints
 * "N passed, M failed".
 */
public final class WindowTests {
    static int W;
    static int H;
    /** Frame pixels per design unit (the frames tested have the design's 9:16 shape). */
    static double S;
    static final double DESIGN_HEIGHT = 736;
    static final long TIMEOUT_NANOS = 120_000_000_000L;

    static int passed;
    static int failed;
    static boolean stop;
    static Robot robot;
    static GameWindow window;
    static EngineThread engine;
    static Path reference;

    interface Body {
        void run() throws Exception;
    }

    /** Later steps build on earlier ones: after a failure the rest are not run. */
    static void test(String name, Body body) {
        if (stop) {
            failed++;
            System.out.println("SKIPPED " + name + " (an earlier step failed)");
            return;
        }
        try {
            body.run();
            passed++;
            System.out.println("ok " + name);
        } catch (Throwable t) {
            failed++;
            stop = true;
            System.out.println("FAILED " + name + ": " + t);
            // What the screen showed, and the calls the core made, for the one who looks into it.
            try {
                File shot = new File(System.getProperty("vk.out", "."), "failed-" + name + ".png");
                ImageIO.write(robot.createScreenCapture(new Rectangle(java.awt.Toolkit.getDefaultToolkit().getScreenSize())),
                        "png", shot);
                System.out.println("  screen: " + shot);
            } catch (Exception e) {
                System.out.println("  no screenshot: " + e);
            }
            System.out.println("  host calls: " + GameActivity.calls());
        }
    }

    static void check(boolean condition, String what) {
        if (!condition) throw new AssertionError(what);
    }

    static void await(BooleanSupplier condition, String what) throws InterruptedException {
        long deadline = System.nanoTime() + TIMEOUT_NANOS;
        while (!condition.getAsBoolean()) {
            if (System.nanoTime() > deadline) throw new AssertionError("timed out waiting for " + what);
            Thread.sleep(10);
        }
    }

    static <T> T onEdt(Supplier<T> read) {
        AtomicReference<T> out = new AtomicReference<>();
        try {
            SwingUtilities.invokeAndWait(() -> out.set(read.get()));
        } catch (Exception e) {
            throw new RuntimeException(e);
        }
        return out.get();
    }

    /** Waits until `seconds` more of game time have been stepped (animations settle). */
    static void awaitGameTime(double seconds) throws InterruptedException {
        double until = engine.gameSeconds() + seconds;
        await(() -> engine.gameSeconds() >= until, seconds + " s of game time");
    }

    static int count(String method) {
        int n = 0;
        for (HostCall c : GameActivity.calls())
            if (c.method.equals(method)) n++;
        return n;
    }

    static String lastProfile() {
        List<HostCall> calls = GameActivity.calls();
        for (int i = calls.size() - 1; i >= 0; i--)
            if (calls.get(i).method.equals("updateUserData")) return (String) calls.get(i).args[0];
        return "";
    }

    static double number(String json, String member) {
        Matcher m = Pattern.compile("\"" + member + "\":\\s*(-?[0-9.eE+]+)").matcher(json);
        check(m.find(), member + " in " + json);
        return Double.parseDouble(m.group(1));
    }

    static void clickScreen(Point p) {
        robot.mouseMove(p.x, p.y);
        robot.mousePress(InputEvent.BUTTON1_DOWN_MASK);
        robot.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
        robot.waitForIdle();
    }

    static void click(Component c) {
        Point p = onEdt(() -> {
            Point at = c.getLocationOnScreen();
            return new Point(at.x + c.getWidth() / 2, at.y + c.getHeight() / 2);
        });
        clickScreen(p);
    }

    /** The screen point that shows frame pixel (x, y). */
    static Point screenOfFrame(double x, double y) {
        return onEdt(() -> {
            Point at = window.gamePanel().getLocationOnScreen();
            Point2D.Double p = window.gamePanel().toPanel(x, y);
            return new Point(at.x + (int) Math.round(p.x), at.y + (int) Math.round(p.y));
        });
    }

    /** Clicks where vk-play taps the node (design units: frame pixel = (x S, H - y S)). */
    static void clickNode(String dump, String path) throws Exception {
        Map<String, Object> root = SceneDumpReader.read(reference.resolve(dump + ".json"));
        Map<String, Object> node = SceneDumpReader.find(root, path);
        check(node != null, path + " in " + dump);
        SceneDumpReader.Box box = SceneDumpReader.tapArea(root, node);
        clickScreen(screenOfFrame(box.midX() * S, H - box.midY() * S));
    }

    /** A rectangle in design units as the frame pixels it covers (within the frame). */
    static Rectangle framePixels(SceneDumpReader.Box box) {
        return new Rectangle((int) Math.ceil(box.x * S), (int) Math.ceil(H - (box.y + box.h) * S),
                (int) Math.floor(box.w * S), (int) Math.floor(box.h * S)).intersection(new Rectangle(0, 0, W, H));
    }

    static final int POINTS_BOX = 1;
    static final int MANURE_BOX = 3;

    /** The frame pixels of one balance box of the game's user data bar (by its tag). */
    static Rectangle balanceBox(int tag) throws Exception {
        Map<String, Object> village = SceneDumpReader.read(reference.resolve("01-village.json"));
        Map<String, Object> box = SceneDumpReader.find(village, "@GameMainView/@UserDataView/>%" + tag);
        check(box != null, "balance box " + tag + " in vk-play's dump");
        return framePixels(SceneDumpReader.bounds(box));
    }

    /** Near white: the balance texts' ink (the box behind them is a dark veil over the map). */
    static boolean ink(int argb) {
        return Math.min((argb >>> 16) & 0xFF, Math.min((argb >>> 8) & 0xFF, argb & 0xFF)) >= 180;
    }

    /**
     * How alike two pictures write in `r`: the pixels inked in both over the pixels inked in
     * either. The map shows through the box's veil, and a map that lies a fraction of a pixel
     * elsewhere must not count; a digit more or less does.
     */
    static double inkShare(int[] a, int[] b, int stride, Rectangle r) {
        int both = 0, either = 0;
        for (int y = r.y; y < r.y + r.height; y++)
            for (int x = r.x; x < r.x + r.width; x++) {
                boolean p = ink(a[y * stride + x]), q = ink(b[y * stride + x]);
                if (p && q) both++;
                if (p || q) either++;
            }
        return either == 0 ? 1 : both / (double) either;
    }

    /**
     * Whether the balance box in the frame on the window writes what vk-play's screenshot `shot`
     * writes there: the same number drawn by the same HUD. Waits for it (the frame on the window
     * follows the engine's), then returns the share of matching ink.
     */
    static double awaitBalanceLikeVkPlay(int tag, String shot) throws Exception {
        Rectangle r = balanceBox(tag);
        BufferedImage picture = ImageIO.read(reference.resolve(shot + ".png").toFile());
        int[] expected = picture.getRGB(0, 0, W, H, null, 0, W);
        double[] share = new double[1];
        try {
            await(() -> (share[0] = inkShare(expected, frontFrame(), W, r)) >= BALANCE_MATCH,
                    "balance box " + tag + " as vk-play's " + shot + " shows it");
        } catch (AssertionError e) {
            BufferedImage frame = new BufferedImage(W, H, BufferedImage.TYPE_INT_ARGB);
            frame.setRGB(0, 0, W, H, frontFrame(), 0, W);
            ImageIO.write(frame, "png", new File(System.getProperty("vk.out", "."), "frame-unlike-" + shot + ".png"));
            throw e;
        } finally {
            System.out.printf("measure: balance box %d %s: like vk-play's %s %.3f%n", tag, r, shot, share[0]);
        }
        return share[0];
    }

    /** The same HUD writes the same number alike; another digit changes far more of the ink. */
    static final double BALANCE_MATCH = 0.97;

    static void type(String text) {
        for (char c : text.toCharArray()) {
            int key;
            if (c >= '0' && c <= '9') key = KeyEvent.VK_0 + (c - '0');
            else if (c >= 'a' && c <= 'z') key = KeyEvent.VK_A + (c - 'a');
            else throw new IllegalArgumentException("cannot type " + c);
            robot.keyPress(key);
            robot.keyRelease(key);
        }
        robot.waitForIdle();
    }

    /** The frame on the window now (a copy, taken under the engine's frame lock). */
    static int[] frontFrame() {
        synchronized (engine.frameLock()) {
            return engine.frontFrame().getRGB(0, 0, W, H, null, 0, W);
        }
    }

    static boolean near(int a, int b, int tolerance) {
        for (int shift = 0; shift < 32; shift += 8)
            if (Math.abs(((a >>> shift) & 0xFF) - ((b >>> shift) & 0xFF)) > tolerance) return false;
        return true;
    }

    /** Share of the pixels in `r` (frame pixels) where the two pictures are within tolerance. */
    static double sameShare(int[] a, int[] b, int stride, Rectangle r, int tolerance) {
        int same = 0;
        for (int y = r.y; y < r.y + r.height; y++)
            for (int x = r.x; x < r.x + r.width; x++)
                if (near(a[y * stride + x], b[y * stride + x], tolerance)) same++;
        return same / (double) (r.width * r.height);
    }

    public static void main(String[] args) throws Exception {
        String backend = args[0];
        reference = Paths.get(args[1]);
        String phone = args[2];
        String password = args[3];
        W = Integer.parseInt(args[4].split("x")[0]);
        H = Integer.parseInt(args[4].split("x")[1]);
        S = H / DESIGN_HEIGHT;
        robot = new Robot();
        Path data = Paths.get(System.getProperty("vk.data"));
        boolean restoring = args.length > 5 && args[5].equals("--restore");
        Path saved = Paths.get(System.getProperty("vk.out", "."), "last-profile.json");

        GameApp.Options options = new GameApp.Options();
        options.backendUrl = backend;
        options.assetsDir = System.getProperty("vk.assets");
        options.dataDir = data.toString();
        options.width = W;
        options.height = H;
        window = GameApp.launch(options);
        engine = window.engine();
        if (restoring) {
            restore(data, saved);
            return;
        }

        test("WindowShowsTheGameAndTheLoginForm", () -> {
            await(() -> engine.isStarted() && engine.framesShown() > 0, "the first frame");
            await(() -> onEdt(() -> window.isShowing() && window.isLoginFormShown()), "the login form");
            check(onEdt(() -> window.gamePanel().getWidth() == W && window.gamePanel().getHeight() == H),
                    "the window shows the frame at its own size");
        });
        test("WrongPasswordShowsTheFailureInTheForm", () -> {
            click(window.loginPhoneField());
            type(phone);
            await(() -> onEdt(() -> window.loginPhoneField().getText().equals(phone)), "the typed phone");
            click(window.loginPasswordField());
            type("wrong1");
            await(() -> onEdt(() -> window.loginPasswordField().getPassword().length == 6), "the typed password");
            click(window.loginSubmitButton());
            await(() -> {
                String m = onEdt(window::loginMessageText);
                return !m.isBlank() && !m.equals("正在登录…");
            }, "the login failure");
            System.out.println("measure: login failure text: " + onEdt(window::loginMessageText));
            check(onEdt(window::isLoginFormShown), "the form stays open");
            check(lastProfile().isEmpty(), "no profile");
        });
        test("LoginThroughTheFormLoadsTheVillage", () -> {
            click(window.loginPasswordField());
            type(password);
            await(() -> onEdt(() -> window.loginPasswordField().getPassword().length == password.length()),
                    "the typed password");
            click(window.loginSubmitButton());
            await(() -> !onEdt(window::isLoginFormShown), "the form to close");
            await(() -> !lastProfile().isEmpty(), "the profile");
            // The village list: its indicator came and went.
            await(() -> count("showLoading") > 0 && count("hideLoading") >= count("showLoading")
                    && !onEdt(window::isLoadingShown), "the village to load");
            awaitGameTime(0.5);
            // Both accounts start alike: the HUD shows vk-play's balances.
            awaitBalanceLikeVkPlay(POINTS_BOX, "01-village");
            awaitBalanceLikeVkPlay(MANURE_BOX, "01-village");
        });
        double[] pointsBefore = new double[1];
        int[][] beforePlanting = new int[1][];
        test("ReclaimTheFoodLandByClicks", () -> {
            int hides = count("hideUI");
            clickNode("01-village", "FOODSTUFF_LAND");
            await(() -> count("hideUI") > hides, "the reclamation dialog");
            awaitGameTime(0.6);
            int shows = count("showUI");
            int loaded = count("hideLoading");
            clickNode("02-reclaim", "@OpenLandDilaog/@Button:2");
            await(() -> count("showUI") > shows && count("hideLoading") > loaded, "the land to open");
            awaitGameTime(1.0);
            pointsBefore[0] = number(lastProfile(), "villagePoint");
            beforePlanting[0] = frontFrame();
        });
        test("PlantTheFirstParcelByClicks", () -> {
            int hides = count("hideUI");
            clickNode("03-open", "FOODSTUFF_LAND1");
            await(() -> count("hideUI") > hides, "the cultivation dialog");
            awaitGameTime(0.6);
            int shows = count("showUI");
            clickNode("04-cultivate", "@ParcelCultivateDialog/@Button:2");
            await(() -> count("showUI") > shows && !onEdt(window::isLoadingShown), "the parcel to be planted");
            awaitGameTime(1.0);
        });
        test("HudShowsTheNewBalance", () -> {
            double points = number(lastProfile(), "villagePoint");
            check(points < pointsBefore[0], "planting cost points: " + pointsBefore[0] + " -> " + points);
            awaitBalanceLikeVkPlay(POINTS_BOX, "05-planted");
            // The box is not the same picture as before planting: the check sees the number.
            double unchanged = inkShare(beforePlanting[0], frontFrame(), W, balanceBox(POINTS_BOX));
            System.out.printf("measure: points box unchanged from before planting %.3f%n", unchanged);
            check(unchanged < BALANCE_MATCH, "the points box changed with the balance");
        });
        test("PlantedCropShowsWhereTheSceneDumpSaysAndOnTheScreen", () -> {
            Map<String, Object> planted = SceneDumpReader.read(reference.resolve("05-planted.json"));
            Map<String, Object> crop = SceneDumpReader.find(planted, "@CropNode");
            check(crop != null, "a crop in vk-play's dump");
            Rectangle r = framePixels(SceneDumpReader.tapArea(planted, crop));
            check(r.width > 4 && r.height > 4, "crop rectangle " + r);
            int[] after = frontFrame();
            double unchanged = sameShare(beforePlanting[0], after, W, r, 8);
            BufferedImage shot = ImageIO.read(reference.resolve("05-planted.png").toFile());
            int[] expected = shot.getRGB(0, 0, W, H, null, 0, W);
            double likeVkPlay = sameShare(expected, after, W, r, 12);
            robot.waitForIdle();
            Point origin = screenOfFrame(0, 0);
            BufferedImage screen = robot.createScreenCapture(new Rectangle(origin.x, origin.y, W, H));
            int[] onScreen = screen.getRGB(0, 0, W, H, null, 0, W);
            double likeScreen = sameShare(after, onScreen, W, r, 24);
            ImageIO.write(screen, "png", new File(System.getProperty("vk.out", "."), "window-planted.png"));
            System.out.printf("measure: crop %s: unchanged from before planting %.2f, like vk-play %.2f, like the screen %.2f%n",
                    r, unchanged, likeVkPlay, likeScreen);
            check(unchanged < 0.7, "the crop changed its rectangle");
            check(likeVkPlay > 0.9, "the crop looks as vk-play draws it");
            check(likeScreen > 0.9, "the window shows the frame");
        });
        test("LogOutAndInAgainThroughTheAccountButton", () -> {
            click(window.accountButton());
            await(() -> lastProfile().isEmpty(), "the logout");
            click(window.accountButton());
            await(() -> onEdt(window::isLoginFormShown), "the login form");
            int loads = count("hideLoading");
            click(window.loginPasswordField());
            type(password);
            await(() -> onEdt(() -> window.loginPasswordField().getPassword().length == password.length()),
                    "the typed password");
            click(window.loginSubmitButton());
            await(() -> !onEdt(window::isLoginFormShown) && !lastProfile().isEmpty(), "the login");
            await(() -> count("hideLoading") > loads && !onEdt(window::isLoadingShown), "the village to load again");
            awaitGameTime(1.0);
        });
        test("PointExchangeDialogConfirmExchangesAndToastsTheOutcome", () -> {
            // The reloaded village carries the crop's order number: a tap offers the exchange.
            clickNode("05-planted", "@CropNode");
            await(() -> onEdt(window::isDialogShown), "the exchange dialog");
            List<HostCall> asked = new java.util.ArrayList<>();
            for (HostCall c : GameActivity.calls()) if (c.method.equals("shoResumptionIntegralDialog")) asked.add(c);
            check(asked.size() == 1, "the core asked for the dialog once");
            check(Integer.valueOf(1).equals(asked.get(0).args[0]), "a food-land crop: grade 1, not " + asked.get(0).args[0]);
            check(!((String) asked.get(0).args[1]).isEmpty(), "with its order number");
            double points = number(lastProfile(), "villagePoint");
            // The dialog offers the whole fruiting amount; that is what confirming exchanges.
            double offered = ((Number) asked.get(0).args[3]).doubleValue();
            check(offered > 0, "something to exchange: " + offered);
            click(window.dialogConfirmButton());
            await(() -> window.toastsShown().contains("兑换成功"), "the outcome toast");
            check(!onEdt(window::isDialogShown), "the dialog closed");
            double after = number(lastProfile(), "villagePoint");
            check(after == points + offered, "the exchanged points are credited once: " + points + " + " + offered
                    + " -> " + after);
            awaitBalanceLikeVkPlay(POINTS_BOX, "06-exchanged");
            System.out.println("measure: exchange: points " + points + " -> " + after);
        });
        test("ManureDialogConfirmSpreadsAndToastsTheOutcome", () -> {
            double stock = number(lastProfile(), "villageFertilizer");
            // The square lies right of the frame: drag the map 299 units left (over the sea, on no
            // button), which moves everything on it by as much and brings the square out left of
            // the menu bar; vk-play's reference drags alike. 299 = 13 × 23 units is a whole number
            // of pixels at both sizes (1920 / 736 = 60 / 23 pixels a unit), so both maps end at
            // the same offset and the translucent HUD boxes lie over the same picture.
            final double drag = 299;
            Point from = screenOfFrame(350 * S, 660 * S);
            int dragPixels = (int) Math.round(drag * S * onEdt(() -> window.gamePanel().scale()));
            robot.mouseMove(from.x, from.y);
            robot.mousePress(InputEvent.BUTTON1_DOWN_MASK);
            for (int i = 1; i <= 10; i++) robot.mouseMove(from.x - dragPixels * i / 10, from.y);
            robot.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
            robot.waitForIdle();
            awaitGameTime(0.3);
            Map<String, Object> village = SceneDumpReader.read(reference.resolve("01-village.json"));
            SceneDumpReader.Box square = SceneDumpReader.tapArea(village, SceneDumpReader.find(village, "@TMXTiledMap/>@Button"));
            clickScreen(screenOfFrame((square.midX() - drag) * S, H - square.midY() * S));
            await(() -> onEdt(window::isDialogShown), "the manure dialog");
            robot.waitForIdle();
            ImageIO.write(robot.createScreenCapture(onEdt(() -> new Rectangle(window.getLocationOnScreen(), window.getSize()))),
                    "png", new File(System.getProperty("vk.out", "."), "window-manure-dialog.png"));
            check(count("showFertilizationDialog") == 1, "the core asked for the dialog once");
            click(window.dialogConfirmButton());
            await(() -> window.toastsShown().contains("施肥成功"), "the outcome toast");
            double left = number(lastProfile(), "villageFertilizer");
            // The dialog offers 10 (or the whole stock when less): that much is spread, once.
            double spread = Math.min(10, Math.floor(stock));
            check(spread >= 1, "manure to spread: " + stock);
            check(left == stock - spread, "manure spread once: " + stock + " - " + spread + " -> " + left);
            awaitBalanceLikeVkPlay(MANURE_BOX, "07-manured");
            check(!onEdt(window::isDialogShown), "the dialog closed");
        });
        test("WheelZoomsTheMapAboutThePointer", () -> {
            int[] before = frontFrame();
            // Over grass above the beach: no button under either finger (the manure square, now
            // in the middle, would take one of them).
            Point centre = screenOfFrame(150 * S, H - 150 * S);
            robot.mouseMove(centre.x, centre.y);
            robot.mouseWheel(-5);
            robot.waitForIdle();
            // The map below the top bar and left of the menu bar, down to the sea: the HUD does
            // not zoom, and the beach and the sea move most.
            Rectangle map = new Rectangle(0, H * 3 / 10, W * 7 / 10, H * 7 / 10);
            double[] share = new double[1];
            try {
                await(() -> (share[0] = sameShare(before, frontFrame(), W, map, 2)) < 0.7, "the map to zoom");
            } finally {
                System.out.printf("measure: zoom: map unchanged %.3f%n", share[0]);
            }
        });
        test("MinimisePausesTheEngineAndRestoreResumes", () -> {
            // No window manager here to minimise for real: the window gets the events it would.
            SwingUtilities.invokeAndWait(() -> window.dispatchEvent(new WindowEvent(window, WindowEvent.WINDOW_ICONIFIED)));
            AtomicReference<Boolean> animating = new AtomicReference<>();
            await(() -> {
                engine.post(() -> animating.set(EngineDriver.nativeIsAnimating()));
                return Boolean.FALSE.equals(animating.get());
            }, "the engine to pause");
            long steps = engine.steps();
            animating.set(null);
            engine.post(() -> animating.set(EngineDriver.nativeIsAnimating()));
            await(() -> animating.get() != null, "a task run while paused");
            check(engine.steps() == steps, "no frame stepped while paused");
            SwingUtilities.invokeAndWait(() -> window.dispatchEvent(new WindowEvent(window, WindowEvent.WINDOW_DEICONIFIED)));
            await(() -> engine.steps() > steps + 5, "frames after the restore");
        });

        // What the next start on this data folder must show (see restore).
        Files.write(saved, lastProfile().getBytes(java.nio.charset.StandardCharsets.UTF_8));
        finish();
    }

    static void finish() throws Exception {
        SwingUtilities.invokeAndWait(window::dispose);
        engine.join(60_000);
        check(!engine.isAlive(), "the engine thread ends with the window");
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }

    /**
     * The second start of the app on the first one's data folder (a new JVM, as a phone app
     * restarts): the session comes back from the settings in that folder, with no login form,
     * and the core hands over first exactly the profile the first run ended with.
     */
    static void restore(Path data, Path saved) throws Exception {
        String last = new String(Files.readAllBytes(saved), java.nio.charset.StandardCharsets.UTF_8);
        test("SecondStartOnTheSameDataFolderRestoresTheSession", () -> {
            check(Files.isRegularFile(data.resolve("settings.db")), "the settings live in the data folder " + data);
            check(!last.isEmpty(), "the first run ended with a profile");
            await(() -> engine.isStarted() && engine.framesShown() > 0, "the first frame");
            AtomicReference<Boolean> loggedIn = new AtomicReference<>();
            engine.post(() -> loggedIn.set(GameController.nativeIsLogin()));
            await(() -> loggedIn.get() != null, "the session query");
            check(loggedIn.get(), "the session is restored");
            await(() -> count("updateUserData") > 0, "the stored profile handed over");
            String first = null;
            for (HostCall c : GameActivity.calls())
                if (c.method.equals("updateUserData")) { first = (String) c.args[0]; break; }
            check(last.equals(first), "the stored profile comes back unchanged: " + first);
            // The HUD shows the balances the first run ended with: vk-play's, started again after
            // the same steps.
            awaitBalanceLikeVkPlay(POINTS_BOX, "08-restarted");
            awaitBalanceLikeVkPlay(MANURE_BOX, "08-restarted");
            check(!onEdt(window::isLoginFormShown), "no login form");
        });
        finish();
    }
}
