#pragma once

#include <QObject>
#include <QString>

// The desktop's word that the screen is locking or that the machine is about to sleep, from whichever service this
// desktop has:
// - logind on the system bus: Session.Lock for this process's session (`loginctl lock-session`, the desktop's lock
//   shortcut on most), Manager.PrepareForSleep(true);
// - the screen saver on the session bus: ActiveChanged(true) of org.freedesktop.ScreenSaver (KDE, XFCE and others)
//   or org.gnome.ScreenSaver.
// With none of them (no bus, no such service) nothing is ever said, and nothing fails.
class QDBusConnection;

class ScreenLockWatcher : public QObject
{
    Q_OBJECT

public:
    // sessionPath: this process's logind session object ("" when unknown: Session.Lock is then not followed).
    ScreenLockWatcher(const QDBusConnection &sessionBus, const QDBusConnection &systemBus, const QString &sessionPath,
                      QObject *parent = nullptr);

    // The desktop's own buses and this process's session (XDG_SESSION_ID).
    explicit ScreenLockWatcher(QObject *parent = nullptr);

    // logind's object path of a session id: /org/freedesktop/login1/session/ and the id escaped as logind does
    // (every byte but a letter or a digit, and a digit in front, as _ and two hex digits).
    static QString sessionPathOf(const QString &sessionId);

signals:
    void screenLocked();
    void aboutToSleep();

private slots:
    void sessionLocked();
    void prepareForSleep(bool start);
    void screenSaverActive(bool active);
};
