#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class QMenu;
class QWidget;

// The program's icon in the tray while the main window exists, with its menu 托盘菜单 (显示, 隐藏, 退出). It behaves
// the same with a tray host or without one, so what it does can be tried anywhere; without a host nothing is shown,
// and minimising never hides the window, which there would be no way to bring back.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // `trusted` tells whether this machine is trusted, when the window is minimised. `withHost` says whether the
    // desktop has a tray to show the icon in.
    TrayIcon(QWidget *window, std::function<bool()> trusted, bool withHost = QSystemTrayIcon::isSystemTrayAvailable());

    QMenu *menu() const { return m_menu; }
    QSystemTrayIcon *icon() const { return m_icon; } // none without a host
    bool hasHost() const { return m_withHost; }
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

signals:
    void exitRequested(); // 退出

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateMenu();

    QWidget *m_window;
    std::function<bool()> m_trusted;
    bool m_withHost;
    QMenu *m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    bool m_offersMenu = false;
    bool m_shown = true;
};
