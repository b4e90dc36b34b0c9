/*
 * Ties a tray icon and its menu to a window, which is also their owner through QObject parenthood.
 * An event filter on that window follows activation, to attach or detach the menu, and minimising,
 * to hide the window. The menu and the state flags exist even when no icon was made, so m_icon is
 * tested before each use.
 */
#include "hostlist/TrayIcon.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>

TrayIcon::TrayIcon(QWidget *window, std::function<bool()> trusted, bool withHost)
    : QObject(window), m_window(window), m_trusted(std::move(trusted)), m_withHost(withHost), m_menu(new QMenu(window))
{
    m_menu->setObjectName(QStringLiteral("托盘菜单"));
    const auto item = [this](const char16_t *caption, const std::function<void()> &run) {
        QAction *action = m_menu->addAction(QString::fromUtf16(caption));
        action->setObjectName(QString::fromUtf16(caption));
        connect(action, &QAction::triggered, this, run);
    };
    item(u"显示", [this] { restore(); });
    item(u"隐藏", [this] { m_window->hide(); });
    item(u"退出", [this] { emit exitRequested(); });
    if (m_withHost && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon = new QSystemTrayIcon(window->windowIcon(), this);
        m_icon->setToolTip(QStringLiteral("Kestrova"));
        connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
        m_icon->show();
    }
    window->installEventFilter(this);
    updateMenu();
}

void TrayIcon::remove()
{
    m_shown = false;
    if (m_icon)
        m_icon->hide();
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    // Other reasons, such as a middle click, are ignored.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        restore();
}

void TrayIcon::restore()
{
    m_window->show();
    // Clears only the minimised bit, so a maximised window comes back maximised.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

void TrayIcon::updateMenu()
{
    m_offersMenu = !m_window->isActiveWindow();
    if (m_icon)
        m_icon->setContextMenu(m_offersMenu ? m_menu : nullptr);
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::ActivationChange) {
            // m_trusted is asked at each minimising, so a changed answer counts from the next one;
            // an empty function means never hiding.
            updateMenu();
        } else if (event->type() == QEvent::WindowStateChange && m_window->isMinimized() && m_withHost && m_trusted &&
                   m_trusted()) {
            // On a trusted machine a minimised window leaves only the icon.
            QTimer::singleShot(0, m_window, &QWidget::hide);
        }
    }
    return QObject::eventFilter(watched, event);
}
