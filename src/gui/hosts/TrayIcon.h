#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class QMenu;
class QTimer;
class QWidget;

// The program's icon in the tray while the main window exists, with its menu 托盘菜单 (显示, 隐藏, 锁定, 退出). It
// behaves the same with a tray host or without one, so what it does can be tried anywhere; without a host nothing is
// shown, and minimising never hides the window, which there would be no way to bring back. A tray that starts after the
// program (a desktop starting its panel late) gets the icon when it appears.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // `trusted` tells whether this machine is trusted, when the window is minimised. `hostAvailable` says whether
    // the desktop has a tray to show the icon in; it is asked again every few seconds until it has one.
    TrayIcon(QWidget *window, std::function<bool()> trusted,
             std::function<bool()> hostAvailable = &QSystemTrayIcon::isSystemTrayAvailable);

    // How often a desktop without a tray is asked again.
    static constexpr int HostPollMs = 2000;

    QMenu *menu() const { return m_menu; }
    QSystemTrayIcon *icon() const { return m_icon; } // none without a host
    bool hasHost() const { return m_icon != nullptr; }
    // The menu is the icon's own while the main window is not in front; in front, a right click offers nothing.
    bool offersMenu() const { return m_offersMenu; }
    // Until remove(): every way out takes the icon away first, so none is left behind.
    bool isShown() const { return m_shown; }
    void remove();

    // What the tray reports. A tray of the older kind reports a double click; one that speaks the status-notifier
    // protocol (KDE, GNOME with the usual extension) reports only its activation: both bring the window back.
    void activated(QSystemTrayIcon::ActivationReason reason);
    // 显示: shown, restored from minimised, in front.
    void restore();

    // While it answers true, 显示 and a click on the icon call `elsewhere` instead of showing the window (a locked
    // vault shows the login window).
    void setRestoreElsewhere(std::function<bool()> elsewhere) { m_restoreElsewhere = std::move(elsewhere); }

signals:
    void exitRequested(); // 退出
    void lockRequested(); // 锁定

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateMenu();
    // Makes and shows the icon once a host is there; false while there is none.
    bool lookForHost();

    QWidget *m_window;
    std::function<bool()> m_restoreElsewhere;
    std::function<bool()> m_trusted;
    std::function<bool()> m_hostAvailable;
    QTimer *m_hostPoll = nullptr;
    QMenu *m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    bool m_offersMenu = false;
    bool m_shown = true;
};
