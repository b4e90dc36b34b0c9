/*
 * Keeps a tray icon and its menu in step with one window. The menu exists from the start, the icon
 * only once hostAvailable has answered true, so the code tests m_icon before using it. An event
 * filter on the window decides whether the icon offers the menu and whether minimising hides the
 * window. Showing and hiding are done here, while locking and exit are only signalled.
 */
#include "gui/hosts/TrayIcon.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>

TrayIcon::TrayIcon(QWidget *window, std::function<bool()> trusted, std::function<bool()> hostAvailable)
    : QObject(window), m_window(window), m_trusted(std::move(trusted)), m_hostAvailable(std::move(hostAvailable)),
      m_menu(new QMenu(window))
{
    m_menu->setObjectName(QStringLiteral("托盘菜单"));
    const auto item = [this](const char16_t *name, const QString &caption, const std::function<void()> &run) {
        QAction *action = m_menu->addAction(caption);
        action->setObjectName(QString::fromUtf16(name));
        connect(action, &QAction::triggered, this, run);
    };
    item(u"显示", tr("显示"), [this] { restore(); });
    item(u"隐藏", tr("隐藏"), [this] { m_window->hide(); });
    item(u"锁定", tr("锁定"), [this] { emit lockRequested(); });
    item(u"退出", tr("退出"), [this] { emit exitRequested(); });
    window->installEventFilter(this);
    // With the interval of 2000 ms, a tray that starts 5 s after the program is found at the third
    // tick, about 6 s in; the timer then stops.
    if (!lookForHost()) {
        // Nothing tells a program that a tray has started: ask again until one has.
        m_hostPoll = new QTimer(this);
        m_hostPoll->setInterval(HostPollMs);
        connect(m_hostPoll, &QTimer::timeout, this, [this] {
            if (lookForHost())
                m_hostPoll->stop();
        });
        m_hostPoll->start();
    }
    updateMenu();
}

bool TrayIcon::lookForHost()
{
    // One icon is made at most; later calls just confirm it.
    if (m_icon)
        return true;
    // An empty function counts as no tray, since calling it would throw.
    if (!m_hostAvailable || !m_hostAvailable())
        return false;
    m_icon = new QSystemTrayIcon(m_window->windowIcon(), this);
    m_icon->setToolTip(QStringLiteral("Kestrova"));
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    // The window may have gained or lost focus before there was an icon, so the state kept by
    // updateMenu() is applied now.
    m_icon->setContextMenu(m_offersMenu ? m_menu : nullptr);
    // After an exit has begun the icon is made but never shown.
    if (m_shown)
        m_icon->show();
    return true;
}

void TrayIcon::remove()
{
    m_shown = false;
    if (m_hostPoll)
        m_hostPoll->stop();
    if (m_icon)
        m_icon->hide();
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        restore();
}

void TrayIcon::restore()
{
    // True means the call was dealt with elsewhere, and this window must stay as it is.
    if (m_restoreElsewhere && m_restoreElsewhere())
        return;
    m_window->show();
    // Only the minimised flag is cleared, so a window that was maximised comes back maximised.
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
            // The icon is tested first: without one, a hidden window would have no icon to bring
            // it back. The trust function is asked only at the moment of minimising, so a change
            // of trust counts from the next time.
            updateMenu();
        } else if (event->type() == QEvent::WindowStateChange && m_window->isMinimized() && m_icon && m_trusted &&
                   m_trusted()) {
            // On a trusted machine a minimised window leaves only the icon.
            QTimer::singleShot(0, m_window, &QWidget::hide);
        }
    }
    // The filter only watches; the base class returns false, and the window still gets its events.
    return QObject::eventFilter(watched, event);
}
