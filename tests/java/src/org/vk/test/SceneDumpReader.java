package org.vk.test;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Reads vk-play's scene dumps (--dump-scene, the script's "dump") and finds nodes in them with
 * vk-play's node paths ("FOODSTUFF_LAND", "@OpenLandDilaog/@Button:2", "@UserDataView/>%1"; see
 * PlaySession.h), and where vk-play would tap them. A small JSON reader: objects, arrays, strings, numbers, literals.
 */
final class SceneDumpReader {
    /** A rectangle in design units, origin bottom-left. */
    static final class Box {
        final double x, y, w, h;

        Box(double x, double y, double w, double h) {
            this.x = x;
            this.y = y;
            this.w = w;
            this.h = h;
        }

        double midX() { return x + w / 2; }

        double midY() { return y + h / 2; }

        @Override
        public String toString() { return "[" + x + ", " + y + " " + w + "x" + h + "]"; }
    }

    private final String text;
    private int at;

    private SceneDumpReader(String text) {
        this.text = text;
    }

    @SuppressWarnings("unchecked")
    static Map<String, Object> read(Path file) throws IOException {
        SceneDumpReader r = new SceneDumpReader(new String(Files.readAllBytes(file), StandardCharsets.UTF_8));
        Object v = r.value();
        if (!(v instanceof Map)) throw new IOException(file + ": not a scene dump");
        return (Map<String, Object>) v;
    }

    /** The node at `path` below the root (the running scene), or null. */
    static Map<String, Object> find(Map<String, Object> root, String path) {
        Map<String, Object> node = root;

        for (String part : path.split("/")) {
            if (part.isEmpty()) continue;
            int[] remaining = {1};
            String key = part;
            int colon = key.lastIndexOf(':');
            if (colon >= 0 && colon + 1 < key.length() && key.substring(colon + 1).chars().allMatch(Character::isDigit)) {
                remaining[0] = Math.max(1, Integer.parseInt(key.substring(colon + 1)));
                key = key.substring(0, colon);
            }
            boolean direct = key.startsWith(">");
            if (direct) key = key.substring(1);
            Field field = key.startsWith("@") ? Field.TYPE : key.startsWith("%") ? Field.TAG : Field.NAME;
            if (field != Field.NAME) key = key.substring(1);
            node = findBelow(node, key, field, direct, remaining);
            if (node == null) return null;
        }
        return node == root ? null : node;
    }

    @SuppressWarnings("unchecked")
    static List<Map<String, Object>> children(Map<String, Object> node) {
        Object c = node.get("children");
        return c instanceof List ? (List<Map<String, Object>>) c : new ArrayList<>();
    }

    private enum Field { NAME, TYPE, TAG }

    private static boolean matches(Map<String, Object> node, String key, Field field) {
        switch (field) {
            case TYPE: return key.equals(node.get("type"));
            case TAG: return node.get("tag") instanceof Number && key.equals(String.valueOf(((Number) node.get("tag")).intValue()));
            default: return key.equals(node.get("name"));
        }
    }

    private static Map<String, Object> findBelow(Map<String, Object> root, String key, Field field, boolean direct,
            int[] remaining) {
        for (Map<String, Object> child : children(root)) {
            if (matches(child, key, field) && --remaining[0] == 0) return child;
            if (direct) continue;
            Map<String, Object> found = findBelow(child, key, field, direct, remaining);
            if (found != null) return found;
        }
        return null;
    }

    @SuppressWarnings("unchecked")
    static Box bounds(Map<String, Object> node) {
        Map<String, Object> b = (Map<String, Object>) node.get("bounds");
        return new Box(num(b.get("x")), num(b.get("y")), num(b.get("w")), num(b.get("h")));
    }

    /**
     * Where vk-play taps the node: the centre of its content rectangle, or for a holder (no size,
     * or a layer spanning the window) the centre of its visible children's rectangles. `root` is
     * the dump's scene.
     */
    static Box tapArea(Map<String, Object> root, Map<String, Object> node) {
        Box own = bounds(node);
        String type = String.valueOf(node.get("type"));
        Box scene = bounds(root);
        // The dump does not say which types are layers; a layer is sized to the window when made.
        boolean spansWindow = own.w == scene.w && own.h == scene.h;
        boolean holder = own.w <= 0 || own.h <= 0 || spansWindow || type.endsWith("Layer")
                || type.endsWith("Dialog") || type.endsWith("Dilaog");
        if (!holder || children(node).isEmpty()) return own;
        double minX = Double.MAX_VALUE, minY = Double.MAX_VALUE, maxX = -Double.MAX_VALUE, maxY = -Double.MAX_VALUE;
        boolean any = false;
        for (Map<String, Object> child : children(node)) {
            if (Boolean.FALSE.equals(child.get("visible"))) continue;
            Box c = bounds(child);
            minX = Math.min(minX, c.x);
            minY = Math.min(minY, c.y);
            maxX = Math.max(maxX, c.x + c.w);
            maxY = Math.max(maxY, c.y + c.h);
            any = true;
        }
        return any ? new Box(minX, minY, maxX - minX, maxY - minY) : own;
    }

    private static double num(Object o) {
        return o instanceof Number ? ((Number) o).doubleValue() : 0;
    }

    // ---- JSON ----

    private Object value() throws IOException {
        skip();
        if (at >= text.length()) throw new IOException("unexpected end of the dump");
        char c = text.charAt(at);
        if (c == '{') return object();
        if (c == '[') return array();
        if (c == '"') return string();
        if (text.startsWith("true", at)) { at += 4; return Boolean.TRUE; }
        if (text.startsWith("false", at)) { at += 5; return Boolean.FALSE; }
        if (text.startsWith("null", at)) { at += 4; return null; }
        int start = at;
        while (at < text.length() && "+-0123456789.eE".indexOf(text.charAt(at)) >= 0) at++;
        if (start == at) throw new IOException("unexpected '" + c + "' at " + at);
        return Double.parseDouble(text.substring(start, at));
    }

    private Map<String, Object> object() throws IOException {
        Map<String, Object> m = new LinkedHashMap<>();
        at++;
        skip();
        if (text.charAt(at) == '}') { at++; return m; }
        while (true) {
            skip();
            String key = string();
            skip();
            expect(':');
            m.put(key, value());
            skip();
            if (text.charAt(at) == ',') { at++; continue; }
            expect('}');
            return m;
        }
    }

    private List<Object> array() throws IOException {
        List<Object> l = new ArrayList<>();
        at++;
        skip();
        if (text.charAt(at) == ']') { at++; return l; }
        while (true) {
            l.add(value());
            skip();
            if (text.charAt(at) == ',') { at++; continue; }
            expect(']');
            return l;
        }
    }

    private String string() throws IOException {
        expect('"');
        StringBuilder b = new StringBuilder();
        while (true) {
            char c = text.charAt(at++);
            if (c == '"') return b.toString();
            if (c != '\\') { b.append(c); continue; }
            char e = text.charAt(at++);
            switch (e) {
                case 'n': b.append('\n'); break;
                case 't': b.append('\t'); break;
                case 'r': b.append('\r'); break;
                case 'b': b.append('\b'); break;
                case 'f': b.append('\f'); break;
                case 'u': b.append((char) Integer.parseInt(text.substring(at, at + 4), 16)); at += 4; break;
                default: b.append(e);
            }
        }
    }

    private void expect(char c) throws IOException {
        if (at >= text.length() || text.charAt(at) != c) throw new IOException("expected '" + c + "' at " + at);
        at++;
    }

    private void skip() {
        while (at < text.length() && Character.isWhitespace(text.charAt(at))) at++;
    }
}
