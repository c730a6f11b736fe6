package com.qz.game.vk.activity;

/**
 * What a host shows for the core's UI hooks. {@link GameActivity} forwards every hook call to the
 * installed one, on the engine's thread, while the engine steps; an implementation hands its UI
 * work to its own UI thread and returns at once (it must not wait for the UI: the engine thread
 * would stall, and a UI that waits for the engine would deadlock). Texts are never null.
 */
public interface HostUi {
    void login();

    void showLoading(String text);

    void hideLoading();

    void toast(String text, long seconds);

    void openWebView(String url);

    void showFertilizationDialog(double villageFertilizer);

    void showResumptionIntegralDialog(int grade, String orderNo, double villagePoint, double fruitingAmount);

    void showUI();

    void hideUI();

    /** The stored profile as JSON, or "" when the session ended. */
    void updateUserData(String profileJson);
}
