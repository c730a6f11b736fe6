package org.vk.test;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * A loopback backend that answers each path from a script: queued one-off replies first, then
 * the path's standing reply, else a 404 page. Every request is recorded.
 */
final class ScriptedBackend {
    static final class Request {
        final String method;
        final String pathAndQuery;
        final Map<String, List<String>> headers;
        final String body;

        Request(String method, String pathAndQuery, Map<String, List<String>> headers, String body) {
            this.method = method;
            this.pathAndQuery = pathAndQuery;
            this.headers = headers;
            this.body = body;
        }

        String header(String name) {
            for (Map.Entry<String, List<String>> e : headers.entrySet())
                if (e.getKey().equalsIgnoreCase(name)) return e.getValue().get(0);
            return null;
        }
    }

    private static final class Reply {
        final int status;
        final String body;

        Reply(int status, String body) {
            this.status = status;
            this.body = body;
        }
    }

    private final HttpServer server;
    private final Map<String, Deque<Reply>> once = new HashMap<>();
    private final Map<String, Reply> standing = new HashMap<>();
    private final List<Request> requests = new ArrayList<>();

    ScriptedBackend() throws IOException {
        // Headers and body leave in two writes; without TCP_NODELAY, Nagle's algorithm and the
        // client's delayed ACK would hold every reply back by tens of milliseconds.
        System.setProperty("sun.net.httpserver.nodelay", "true");
        server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
        server.createContext("/", this::handle);
        server.start();
    }

    String url() {
        return "http://127.0.0.1:" + server.getAddress().getPort();
    }

    void stop() {
        server.stop(0);
    }

    /** Every later request for the path (query included) gets this JSON body with status 200. */
    synchronized void always(String path, String json) {
        standing.put(path, new Reply(200, json));
    }

    /** The next request for the path gets this body and status. */
    synchronized void next(String path, int status, String body) {
        once.computeIfAbsent(path, k -> new ArrayDeque<>()).add(new Reply(status, body));
    }

    synchronized void next(String path, String json) {
        next(path, 200, json);
    }

    synchronized List<Request> requests() {
        return new ArrayList<>(requests);
    }

    /**
     * The requests for the path (query included), in arrival order. Tests pick the request they
     * mean from these by path and content: requests started by other operations (the profile
     * a login fetches) may arrive before or after it.
     */
    synchronized List<Request> requests(String path) {
        List<Request> out = new ArrayList<>();
        for (Request r : requests)
            if (r.pathAndQuery.equals(path)) out.add(r);
        return out;
    }

    synchronized int count(String path) {
        int n = 0;
        for (Request r : requests)
            if (r.pathAndQuery.equals(path)) n++;
        return n;
    }

    synchronized void clear() {
        requests.clear();
        once.clear();
    }

    private void handle(HttpExchange exchange) throws IOException {
        String body = new String(exchange.getRequestBody().readAllBytes(), StandardCharsets.UTF_8);
        String path = exchange.getRequestURI().getRawPath();
        String query = exchange.getRequestURI().getRawQuery();
        String pathAndQuery = query == null ? path : path + "?" + query;
        Reply reply;
        synchronized (this) {
            requests.add(new Request(exchange.getRequestMethod(), pathAndQuery,
                    new HashMap<>(exchange.getRequestHeaders()), body));
            Deque<Reply> queued = once.get(pathAndQuery);
            reply = queued != null && !queued.isEmpty() ? queued.poll() : standing.get(pathAndQuery);
        }
        if (reply == null) reply = new Reply(404, "<html>not found</html>");
        byte[] bytes = reply.body.getBytes(StandardCharsets.UTF_8);
        exchange.getResponseHeaders().set("Content-Type", "application/json;charset=UTF-8");
        exchange.sendResponseHeaders(reply.status, bytes.length);
        try (OutputStream out = exchange.getResponseBody()) {
            out.write(bytes);
        }
    }
}
