package com.qz.game.vk.core;

/** Callback for the notice and app-version queries: records the data or the failure. */
public class DataCallback {
    public int successes;
    public int failures;
    public Object data;
    public int code;
    public String message;

    public void success(Object data) {
        successes++;
        this.data = data;
    }

    public void fail(int code, String message) {
        failures++;
        this.code = code;
        this.message = message;
    }

    public boolean answered() { return successes + failures > 0; }
}
