package com.qz.game.vk.core;

/** Callback for login, point exchange and fertilization: records what the core reported. */
public class StatusCallback {
    public int successes;
    public int failures;
    public int code;
    public String message;

    public void success() { successes++; }

    public void fail(int code, String message) {
        failures++;
        this.code = code;
        this.message = message;
    }

    public boolean answered() { return successes + failures > 0; }
}
