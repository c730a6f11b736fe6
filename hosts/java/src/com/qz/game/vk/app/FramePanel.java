package com.qz.game.vk.app;

import java.awt.Color;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.Point2D;
import javax.swing.JComponent;

/**
 * Shows the engine's newest frame scaled to the panel with its aspect kept (bars on the long
 * side), and maps panel points to frame pixels for touches. Paints only when Swing asks: the
 * engine thread asks for a repaint after a frame that changed.
 */
public final class FramePanel extends JComponent {
    private final EngineThread engine;

    FramePanel(EngineThread engine) {
        this.engine = engine;
        setOpaque(true);
        setPreferredSize(engine.windowSize());
    }

    /** Pixels of the panel per frame pixel. */
    public double scale() {
        double sx = getWidth() / (double) engine.frameWidth();
        double sy = getHeight() / (double) engine.frameHeight();
        double s = Math.min(sx, sy);
        return s > 0 ? s : 1;
    }

    double offsetX() { return (getWidth() - engine.frameWidth() * scale()) / 2; }

    double offsetY() { return (getHeight() - engine.frameHeight() * scale()) / 2; }

    /** The frame pixel under a panel point, or null outside the frame. */
    public Point2D.Float toFrame(int x, int y) {
        double s = scale();
        float fx = (float) ((x - offsetX()) / s);
        float fy = (float) ((y - offsetY()) / s);
        if (fx < 0 || fy < 0 || fx >= engine.frameWidth() || fy >= engine.frameHeight()) return null;
        return new Point2D.Float(fx, fy);
    }

    /** As toFrame, held to the frame's edge (a drag that leaves the frame). */
    public Point2D.Float toFrameClamped(int x, int y) {
        double s = scale();
        float fx = (float) ((x - offsetX()) / s);
        float fy = (float) ((y - offsetY()) / s);
        fx = Math.max(0, Math.min(engine.frameWidth() - 1, fx));
        fy = Math.max(0, Math.min(engine.frameHeight() - 1, fy));
        return new Point2D.Float(fx, fy);
    }

    /** The panel point that shows a frame pixel. */
    public Point2D.Double toPanel(double frameX, double frameY) {
        return new Point2D.Double(offsetX() + frameX * scale(), offsetY() + frameY * scale());
    }

    @Override
    protected void paintComponent(Graphics g) {
        Graphics2D g2 = (Graphics2D) g.create();
        try {
            g2.setColor(Color.BLACK);
            g2.fillRect(0, 0, getWidth(), getHeight());
            double s = scale();
            int x = (int) Math.round(offsetX());
            int y = (int) Math.round(offsetY());
            int w = (int) Math.round(engine.frameWidth() * s);
            int h = (int) Math.round(engine.frameHeight() * s);
            g2.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
            synchronized (engine.frameLock()) {
                g2.drawImage(engine.frontFrame(), x, y, w, h, null);
            }
        } finally {
            g2.dispose();
        }
    }
}
