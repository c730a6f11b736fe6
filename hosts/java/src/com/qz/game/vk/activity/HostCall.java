package com.qz.game.vk.activity;

import java.util.Arrays;

/** One call the core made into the host: the method name and its arguments, boxed. */
public final class HostCall {
    public final String method;
    public final Object[] args;
    public final Thread thread;

    public HostCall(String method, Object... args) {
        this.method = method;
        this.args = args;
        this.thread = Thread.currentThread();
    }

    @Override
    public String toString() {
        return method + Arrays.toString(args);
    }
}
