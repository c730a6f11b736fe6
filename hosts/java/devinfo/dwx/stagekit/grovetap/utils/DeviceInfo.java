package dwx.stagekit.grovetap.utils;

import java.util.ArrayList;
import java.util.List;

/**
 * Device facts the core may ask for. The values are fields so a test can choose them (a phone
 * would read them from the system); every query is recorded by name.
 *
 * Kept in its own source folder so a host can be assembled without it.
 */
public final class DeviceInfo {
    public static volatile String name = "vk-host";
    public static volatile String model = "JVM";
    public static volatile String systemName = System.getProperty("os.name");
    public static volatile String systemVersion = System.getProperty("os.version");
    public static volatile String language = "zh";
    public static volatile boolean tablet = false;
    public static volatile int dpi = 160;

    private static final List<String> queries = new ArrayList<>();

    private DeviceInfo() {}

    public static synchronized List<String> queries() {
        return new ArrayList<>(queries);
    }

    private static synchronized void record(String query) {
        queries.add(query);
    }

    public static String getName() { record("getName"); return name; }

    public static String getModel() { record("getModel"); return model; }

    public static String getSystemName() { record("getSystemName"); return systemName; }

    public static String getSystemVersion() { record("getSystemVersion"); return systemVersion; }

    public static String getLanguage() { record("getLanguage"); return language; }

    public static boolean isTabletDevice() { record("isTabletDevice"); return tablet; }

    public static int getDPI() { record("getDPI"); return dpi; }
}
