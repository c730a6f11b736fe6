package com.qz.game.vk.app;

import com.qz.game.vk.activity.HostUi;
import com.qz.game.vk.core.GameController;
import com.qz.game.vk.core.HostScreens;
import com.qz.game.vk.core.StatusCallback;
import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.Component;
import java.awt.Container;
import java.awt.Desktop;
import java.awt.Dimension;
import java.awt.FlowLayout;
import java.awt.Font;
import java.awt.Graphics;
import java.awt.GridBagConstraints;
import java.awt.GridBagLayout;
import java.awt.GridLayout;
import java.awt.Insets;
import java.awt.LayoutManager;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.MouseWheelEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.geom.Point2D;
import java.net.URI;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import javax.swing.BorderFactory;
import javax.swing.BoxLayout;
import javax.swing.JButton;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JLayeredPane;
import javax.swing.JPanel;
import javax.swing.JPasswordField;
import javax.swing.JSpinner;
import javax.swing.JTextField;
import javax.swing.SpinnerNumberModel;
import javax.swing.SwingConstants;
import javax.swing.SwingUtilities;
import javax.swing.Timer;
import org.vk.engine.EngineDriver;

/**
 * The app's window: the game's frames, HUD included (the core draws it), with the phone app's
 * own screens over them. It is the host UI of the core's hooks ({@link HostUi}), and shows the
 * core's own screens where vk-play does: the loading hooks put up the core's loading dialog and
 * the login hook the core's login scene ({@link HostScreens}), with the host's form (it calls
 * nativeLogin and shows its failure) over the scene's panel. Its own are toasts for their
 * duration, the manure and point-exchange dialogs whose confirm calls the natives and toasts the
 * outcome, a log-out / log-in button below the game, and web pages through the desktop's browser
 * (printed when there is none).
 *
 * <p>Threads: the hook methods arrive on the engine thread and only hand their work to Swing's
 * event thread; the UI's own events (mouse, buttons) are handed to the engine thread. Nothing
 * here waits for the other thread. The mouse is touch 0 in frame pixels (press, drag, release);
 * the wheel is a pinch about the pointer. Minimising the window pauses the engine; restoring
 * resumes it; closing it ends the engine thread.
 */
public final class GameWindow extends JFrame implements HostUi {
    private static final Color INK = new Color(60, 45, 30);
    private static final Color PANEL = new Color(250, 246, 236);
    private static final Color ACCENT = new Color(214, 120, 40);

    private final EngineThread engine;
    private final FramePanel game;
    private final JButton account = new JButton("登录");
    private boolean loggedIn;
    private final JPanel toastBox = new JPanel();
    private final List<String> toastLog = new ArrayList<>();
    /** Whether the core's loading dialog is asked for (engine thread writes, any thread reads). */
    private volatile boolean loadingShown;

    /** Over the core's login scene: no tint of its own, the scene is the background. */
    private final Shade loginShade = new Shade(new Color(0, 0, 0, 0));
    private final JTextField phone = new JTextField(14);
    private final JPasswordField password = new JPasswordField(14);
    private final JLabel loginMessage = new JLabel(" ");
    private final JButton loginSubmit = new JButton("登录");
    private final JButton loginCancel = new JButton("取消");
    private boolean loginPending;

    private enum Dialog { NONE, FERTILIZATION, EXCHANGE }

    private final Shade dialogShade = new Shade();
    private final JLabel dialogTitle = new JLabel("", SwingConstants.CENTER);
    private final JLabel dialogLine1 = new JLabel();
    private final JLabel dialogLine2 = new JLabel();
    private final JSpinner dialogAmount = new JSpinner(new SpinnerNumberModel(1.0, 0.0, 1.0, 1.0));
    private final JButton dialogConfirm = new JButton("确定");
    private final JButton dialogCancel = new JButton("取消");
    private Dialog dialog = Dialog.NONE;
    private String dialogOrderNo = "";

    private boolean mouseDown;

    public GameWindow(EngineThread engine) {
        super("vk village");
        this.engine = engine;
        this.game = new FramePanel(engine);
        setDefaultCloseOperation(DISPOSE_ON_CLOSE);

        JLayeredPane layers = new JLayeredPane();
        layers.setLayout(new FillLayout());
        layers.setPreferredSize(game.getPreferredSize());
        layers.add(game, JLayeredPane.DEFAULT_LAYER);

        // Below the game, not over it: the balances are the game's HUD's to show.
        account.setFont(account.getFont().deriveFont(Font.PLAIN, 12f));
        account.setMargin(new Insets(1, 8, 1, 8));
        account.setFocusable(false);
        // Log out (the core clears the village and reports the empty profile), or open the form.
        account.addActionListener(e -> {
            if (loggedIn) engine.post(GameController::nativeLoginOut);
            else showLoginForm();
        });
        JPanel accountBar = new JPanel(new FlowLayout(FlowLayout.RIGHT, 6, 2));
        accountBar.setBackground(new Color(40, 32, 24));
        accountBar.add(account);

        toastBox.setOpaque(false);
        toastBox.setLayout(new BoxLayout(toastBox, BoxLayout.Y_AXIS));
        JPanel bottom = clear(new BorderLayout());
        JPanel toastRow = clear(new FlowLayout(FlowLayout.CENTER));
        toastRow.setBorder(BorderFactory.createEmptyBorder(0, 0, 40, 0));
        toastRow.add(toastBox);
        bottom.add(toastRow, BorderLayout.SOUTH);
        layers.add(bottom, JLayeredPane.POPUP_LAYER);

        buildLoginForm();
        loginShade.setVisible(false);
        layers.add(loginShade, JLayeredPane.DRAG_LAYER);
        buildDialog();
        dialogShade.setVisible(false);
        layers.add(dialogShade, JLayeredPane.DRAG_LAYER);

        JPanel content = new JPanel(new BorderLayout());
        content.add(layers, BorderLayout.CENTER);
        content.add(accountBar, BorderLayout.SOUTH);
        setContentPane(content);
        installMouse();
        addWindowListener(new WindowAdapter() {
            @Override
            public void windowIconified(WindowEvent e) { engine.pauseEngine(); }

            @Override
            public void windowDeiconified(WindowEvent e) { engine.resumeEngine(); }

            @Override
            public void windowClosed(WindowEvent e) { engine.shutdown(); }
        });
        pack();
    }

    // ---- frames and input ----

    /** The engine thread took a changed frame: paint it. */
    public void frameChanged() {
        game.repaint();
    }

    private void installMouse() {
        MouseAdapter mouse = new MouseAdapter() {
            @Override
            public void mousePressed(MouseEvent e) {
                if (!SwingUtilities.isLeftMouseButton(e) || mouseDown) return;
                Point2D.Float p = game.toFrame(e.getX(), e.getY());
                if (p == null) return;
                mouseDown = true;
                engine.touch(EngineDriver.TOUCH_BEGAN, 0, p.x, p.y);
            }

            @Override
            public void mouseDragged(MouseEvent e) {
                if (!mouseDown) return;
                Point2D.Float p = game.toFrameClamped(e.getX(), e.getY());
                engine.touch(EngineDriver.TOUCH_MOVED, 0, p.x, p.y);
            }

            @Override
            public void mouseReleased(MouseEvent e) {
                if (!SwingUtilities.isLeftMouseButton(e) || !mouseDown) return;
                mouseDown = false;
                Point2D.Float p = game.toFrameClamped(e.getX(), e.getY());
                engine.touch(EngineDriver.TOUCH_ENDED, 0, p.x, p.y);
            }

            @Override
            public void mouseWheelMoved(MouseWheelEvent e) {
                Point2D.Float p = game.toFrame(e.getX(), e.getY());
                if (p == null || mouseDown) return;
                double notchesIn = -e.getPreciseWheelRotation();
                engine.post(() -> WheelPinch.send(p.x, p.y, notchesIn, EngineDriver::nativeTouches));
            }
        };
        game.addMouseListener(mouse);
        game.addMouseMotionListener(mouse);
        game.addMouseWheelListener(mouse);
    }

    // ---- the login form ----

    private void buildLoginForm() {
        JPanel card = card();
        JLabel title = new JLabel("登录", SwingConstants.CENTER);
        title.setFont(title.getFont().deriveFont(Font.BOLD, 18f));
        title.setForeground(INK);
        JPanel fields = clear(new GridLayout(0, 1, 0, 4));
        fields.add(new JLabel("手机号"));
        fields.add(phone);
        fields.add(new JLabel("密码"));
        fields.add(password);
        loginMessage.setForeground(new Color(190, 40, 30));
        fields.add(loginMessage);
        JPanel buttons = clear(new FlowLayout(FlowLayout.CENTER, 12, 0));
        primary(loginSubmit);
        buttons.add(loginSubmit);
        buttons.add(loginCancel);
        card.add(title, BorderLayout.NORTH);
        card.add(fields, BorderLayout.CENTER);
        card.add(buttons, BorderLayout.SOUTH);
        loginShade.add(card);
        loginSubmit.addActionListener(e -> submitLogin());
        password.addActionListener(e -> submitLogin());
        phone.addActionListener(e -> password.requestFocusInWindow());
        loginCancel.addActionListener(e -> {
            if (!loginPending) closeLoginForm();
        });
    }

    /** Closes the form and the core's login scene under it (Swing's thread). */
    private void closeLoginForm() {
        if (!loginShade.isVisible()) return;
        loginShade.setVisible(false);
        engine.post(() -> HostScreens.nativeSetLogin(false));
    }

    /** Opens the login form over the core's login scene (Swing's thread). */
    public void showLoginForm() {
        if (loginShade.isVisible()) return;
        engine.post(() -> HostScreens.nativeSetLogin(true));
        password.setText("");
        loginMessage.setText(" ");
        loginShade.setVisible(true);
        (phone.getText().isEmpty() ? phone : password).requestFocusInWindow();
    }

    /** Fills the password field and submits the form, as a person would (Swing's thread). */
    public void submitLogin(String secret) {
        password.setText(secret);
        submitLogin();
    }

    private void submitLogin() {
        if (loginPending) return;
        String p = phone.getText().trim();
        char[] secret = password.getPassword();
        if (p.isEmpty() || secret.length == 0) {
            loginMessage.setText("请输入手机号和密码");
            return;
        }
        String pw = new String(secret);
        Arrays.fill(secret, '\0');
        loginPending = true;
        loginSubmit.setEnabled(false);
        loginMessage.setText("正在登录…");
        engine.post(() -> GameController.nativeLogin(p, pw, new StatusCallback() {
            @Override
            public void success() {
                super.success();
                SwingUtilities.invokeLater(() -> {
                    loginPending = false;
                    loginSubmit.setEnabled(true);
                    password.setText("");
                    loginMessage.setText(" ");
                    closeLoginForm();
                });
            }

            @Override
            public void fail(int code, String message) {
                super.fail(code, message);
                String m = message == null || message.isEmpty() ? "登录失败" : message;
                SwingUtilities.invokeLater(() -> {
                    loginPending = false;
                    loginSubmit.setEnabled(true);
                    password.setText("");
                    password.requestFocusInWindow();
                    loginMessage.setText(m);
                    addToast(m, 2);
                });
            }
        }));
    }

    // ---- the farm dialogs ----

    private void buildDialog() {
        JPanel card = card();
        dialogTitle.setFont(dialogTitle.getFont().deriveFont(Font.BOLD, 18f));
        dialogTitle.setForeground(INK);
        JPanel lines = clear(new GridLayout(0, 1, 0, 6));
        dialogLine1.setForeground(INK);
        dialogLine2.setForeground(INK);
        lines.add(dialogLine1);
        lines.add(dialogLine2);
        lines.add(dialogAmount);
        JPanel buttons = clear(new FlowLayout(FlowLayout.CENTER, 12, 0));
        primary(dialogConfirm);
        buttons.add(dialogConfirm);
        buttons.add(dialogCancel);
        card.add(dialogTitle, BorderLayout.NORTH);
        card.add(lines, BorderLayout.CENTER);
        card.add(buttons, BorderLayout.SOUTH);
        dialogShade.add(card);
        dialogConfirm.addActionListener(e -> confirmDialog());
        dialogCancel.addActionListener(e -> closeDialog());
    }

    private void openDialog(Dialog kind, String title, String line1, String line2, double value, double min,
            double max, double step) {
        dialog = kind;
        dialogTitle.setText(title);
        dialogLine1.setText(line1);
        dialogLine2.setText(line2);
        boolean possible = max > 0 && max >= min;
        dialogAmount.setModel(possible ? new SpinnerNumberModel(value, min, max, step)
                                       : new SpinnerNumberModel(0.0, 0.0, 0.0, 1.0));
        dialogAmount.setEnabled(possible);
        dialogConfirm.setEnabled(possible);
        dialogConfirm.setText(kind == Dialog.FERTILIZATION ? "施肥" : "兑换");
        dialogShade.setVisible(true);
    }

    private void closeDialog() {
        dialog = Dialog.NONE;
        dialogShade.setVisible(false);
    }

    private void confirmDialog() {
        if (dialog == Dialog.NONE) return;
        double amount = ((Number) dialogAmount.getValue()).doubleValue();
        Dialog kind = dialog;
        String orderNo = dialogOrderNo;
        closeDialog();
        String done = kind == Dialog.FERTILIZATION ? "施肥成功" : "兑换成功";
        StatusCallback outcome = new StatusCallback() {
            @Override
            public void success() {
                super.success();
                // As the phone app does: the exchanged points go onto the loaded profile at once
                // (the backend has credited them on its side). This runs on the engine thread.
                if (kind == Dialog.EXCHANGE) GameController.nativeUpdateAccount(2, amount);
                SwingUtilities.invokeLater(() -> addToast(done, 2));
            }

            @Override
            public void fail(int code, String message) {
                super.fail(code, message);
                String m = message == null || message.isEmpty() ? "操作失败" : message;
                SwingUtilities.invokeLater(() -> addToast(m, 2));
            }
        };
        if (kind == Dialog.FERTILIZATION) {
            engine.post(() -> GameController.nativeDoFertilization(amount, outcome));
        } else {
            engine.post(() -> GameController.nativeDoResumptionIntegral(orderNo, amount, outcome));
        }
    }

    static String landName(int grade) {
        switch (grade) {
            case 1: return "粮食用地";
            case 2: return "经济用地";
            case 3: return "养殖用地";
            case 4: return "畜牧用地";
            default: return "土地";
        }
    }

    // ---- toasts ----

    private void addToast(String text, long seconds) {
        synchronized (toastLog) {
            toastLog.add(text);
        }
        JLabel label = new JLabel(text, SwingConstants.CENTER);
        label.setForeground(Color.WHITE);
        label.setFont(label.getFont().deriveFont(Font.PLAIN, 14f));
        JPanel bubble = new Tinted(new Color(0, 0, 0, 180), new BorderLayout());
        bubble.setBorder(BorderFactory.createEmptyBorder(6, 14, 6, 14));
        bubble.add(label);
        bubble.setAlignmentX(Component.CENTER_ALIGNMENT);
        toastBox.add(bubble);
        toastBox.revalidate();
        toastBox.repaint();
        Timer t = new Timer((int) Math.max(1000, Math.min(60_000, seconds * 1000)), e -> {
            toastBox.remove(bubble);
            toastBox.revalidate();
            toastBox.repaint();
        });
        t.setRepeats(false);
        t.start();
    }

    // ---- HostUi: called on the engine thread, handed to Swing ----

    @Override
    public void login() { SwingUtilities.invokeLater(this::showLoginForm); }

    /** The core's loading dialog: this runs on the engine thread, so it is put up at once. */
    @Override
    public void showLoading(String text) {
        loadingShown = true;
        HostScreens.nativeSetLoading(true, text);
    }

    @Override
    public void hideLoading() {
        loadingShown = false;
        HostScreens.nativeSetLoading(false, null);
    }

    @Override
    public void toast(String text, long seconds) { SwingUtilities.invokeLater(() -> addToast(text, seconds)); }

    @Override
    public void openWebView(String url) {
        String shown = redactToken(url);
        if (!url.isEmpty() && Desktop.isDesktopSupported() && Desktop.getDesktop().isSupported(Desktop.Action.BROWSE)) {
            System.out.println("web: " + shown);
            // browse() may wait for the browser; neither the engine nor Swing should.
            Thread opener = new Thread(() -> {
                try {
                    Desktop.getDesktop().browse(new URI(url));
                } catch (Exception e) {
                    System.out.println("web: cannot open " + shown + ": " + e.getMessage());
                }
            }, "vk-browse");
            opener.setDaemon(true);
            opener.start();
        } else {
            System.out.println("web (no browser here): " + shown);
        }
    }

    @Override
    public void showFertilizationDialog(double villageFertilizer) {
        double stock = Double.isFinite(villageFertilizer) ? Math.floor(villageFertilizer) : 0;
        SwingUtilities.invokeLater(() -> openDialog(Dialog.FERTILIZATION, "施肥",
                "我的肥料: " + amount(villageFertilizer), stock >= 1 ? "施撒数量:" : "肥料不足",
                Math.min(10, stock), 1, stock, 1));
    }

    @Override
    public void showResumptionIntegralDialog(int grade, String orderNo, double villagePoint, double fruitingAmount) {
        double most = Double.isFinite(fruitingAmount) ? fruitingAmount : 0;
        SwingUtilities.invokeLater(() -> {
            dialogOrderNo = orderNo;
            openDialog(Dialog.EXCHANGE, "积分兑换", landName(grade) + "  订单号: " + orderNo,
                    "我的积分: " + amount(villagePoint) + "   可兑换: " + amount(most), most,
                    Math.min(1, most), most, 1);
        });
    }

    /** The game's HUD hides and shows itself around the game's dialogs: nothing of ours to hide. */
    @Override
    public void showUI() {}

    @Override
    public void hideUI() {}

    @Override
    public void updateUserData(String profileJson) {
        SwingUtilities.invokeLater(() -> {
            loggedIn = !profileJson.isEmpty();
            account.setText(loggedIn ? "退出" : "登录");
            // The session is over: a dialog of that session must not act on the next one.
            if (profileJson.isEmpty()) closeDialog();
        });
    }

    /** An amount in a dialog: whole numbers without decimals, others with two. */
    static String amount(double value) {
        if (Double.isFinite(value) && Math.abs(value - Math.rint(value)) < 1e-9) return String.format(Locale.ROOT, "%.0f", value);
        return String.format(Locale.ROOT, "%.2f", value);
    }

    /** The URL with the token's value replaced by "<token>", for printing. */
    static String redactToken(String url) {
        return url.replaceAll("token=[^&]*", "token=<token>");
    }

    // ---- for tests and tools (Swing's thread) ----

    public EngineThread engine() { return engine; }

    public FramePanel gamePanel() { return game; }

    public JTextField loginPhoneField() { return phone; }

    public JPasswordField loginPasswordField() { return password; }

    public JButton loginSubmitButton() { return loginSubmit; }

    public String loginMessageText() { return loginMessage.getText(); }

    public boolean isLoginFormShown() { return loginShade.isVisible(); }

    /** Whether the core's loading dialog is asked for now (any thread). */
    public boolean isLoadingShown() { return loadingShown; }

    public boolean isDialogShown() { return dialogShade.isVisible(); }

    public JButton dialogConfirmButton() { return dialogConfirm; }

    /** The button below the game: log out when logged in, else open the login form. */
    public JButton accountButton() { return account; }

    /** Every toast since the window opened, oldest first (any thread). */
    public List<String> toastsShown() {
        synchronized (toastLog) {
            return new ArrayList<>(toastLog);
        }
    }

    // ---- small Swing pieces ----

    private static JPanel clear(LayoutManager layout) {
        JPanel p = new JPanel(layout);
        p.setOpaque(false);
        return p;
    }

    private static JPanel card() {
        JPanel card = new JPanel(new BorderLayout(0, 10)) {
            @Override
            public Dimension getPreferredSize() {
                Dimension d = super.getPreferredSize();
                return new Dimension(Math.max(300, d.width), d.height);
            }
        };
        card.setBackground(PANEL);
        card.setBorder(BorderFactory.createCompoundBorder(BorderFactory.createLineBorder(new Color(200, 180, 150)),
                BorderFactory.createEmptyBorder(14, 18, 14, 18)));
        return card;
    }

    private static void primary(JButton b) {
        b.setBackground(ACCENT);
        b.setForeground(Color.WHITE);
        b.setFont(b.getFont().deriveFont(Font.BOLD));
    }

    /** A panel painted with a translucent colour (Swing's opaque flag cannot do translucency). */
    static class Tinted extends JPanel {
        private final Color tint;

        Tinted(Color tint, LayoutManager layout) {
            super(layout);
            this.tint = tint;
            setOpaque(false);
        }

        @Override
        protected void paintComponent(Graphics g) {
            g.setColor(tint);
            g.fillRect(0, 0, getWidth(), getHeight());
            super.paintComponent(g);
        }
    }

    /** A modal layer over the game: dims it, centres its card and takes every mouse event. */
    static final class Shade extends Tinted {
        Shade() {
            this(new Color(0, 0, 0, 110));
        }

        Shade(Color tint) {
            super(tint, new GridBagLayout());
            MouseAdapter swallow = new MouseAdapter() {};
            addMouseListener(swallow);
            addMouseMotionListener(swallow);
            addMouseWheelListener(swallow);
        }

        @Override
        public Component add(Component c) {
            GridBagConstraints at = new GridBagConstraints();
            at.insets = new Insets(10, 10, 10, 10);
            super.add(c, at);
            return c;
        }
    }

    /** Every child fills the parent (the layers over the game). */
    static final class FillLayout implements LayoutManager {
        @Override
        public void addLayoutComponent(String name, Component comp) {}

        @Override
        public void removeLayoutComponent(Component comp) {}

        @Override
        public Dimension preferredLayoutSize(Container parent) {
            Dimension d = new Dimension();
            for (Component c : parent.getComponents()) {
                d.width = Math.max(d.width, c.getPreferredSize().width);
                d.height = Math.max(d.height, c.getPreferredSize().height);
            }
            return d;
        }

        @Override
        public Dimension minimumLayoutSize(Container parent) { return new Dimension(100, 100); }

        @Override
        public void layoutContainer(Container parent) {
            for (Component c : parent.getComponents()) c.setBounds(0, 0, parent.getWidth(), parent.getHeight());
        }
    }
}
