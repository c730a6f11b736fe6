package com.qz.game.vk.app;

import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** The few profile fields the status bar shows, read from the core's stored profile JSON. */
final class Profile {
    final String name;
    final double points;
    final double fertilizer;
    final double yuanBao;

    private Profile(String name, double points, double fertilizer, double yuanBao) {
        this.name = name;
        this.points = points;
        this.fertilizer = fertilizer;
        this.yuanBao = yuanBao;
    }

    /** Null for an empty or unreadable profile. */
    static Profile parse(String json) {
        if (json == null || json.isEmpty() || !json.trim().startsWith("{")) return null;
        String nick = text(json, "nickName");
        String phone = text(json, "phone");
        return new Profile(nick != null && !nick.isEmpty() ? nick : (phone != null ? phone : ""),
                number(json, "villagePoint"), number(json, "villageFertilizer"), number(json, "yuanBao"));
    }

    /** The status bar's line. */
    String statusLine() {
        return name + "   积分 " + amount(points) + "   肥料 " + amount(fertilizer) + "   元宝 " + amount(yuanBao);
    }

    /** Whole numbers without decimals, others with two. */
    static String amount(double value) {
        if (Double.isFinite(value) && Math.abs(value - Math.rint(value)) < 1e-9) return String.format(Locale.ROOT, "%.0f", value);
        return String.format(Locale.ROOT, "%.2f", value);
    }

    private static double number(String json, String key) {
        Matcher m = Pattern.compile("\"" + key + "\"\\s*:\\s*(-?[0-9][0-9.eE+-]*)", Pattern.CASE_INSENSITIVE).matcher(json);
        if (!m.find()) return 0;
        try {
            return Double.parseDouble(m.group(1));
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    private static String text(String json, String key) {
        Matcher m = Pattern.compile("\"" + key + "\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\"", Pattern.CASE_INSENSITIVE)
                .matcher(json);
        if (!m.find()) return null;
        return m.group(1).replace("\\\"", "\"").replace("\\\\", "\\");
    }
}
