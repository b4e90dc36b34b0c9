/*
 * Turns lock and sleep signals from the system and session buses into the two Qt signals
 * screenLocked and aboutToSleep. The constructor subscribes to whatever the connected buses offer;
 * from then on the private slots run from the event loop, drop the "ended" half of the on/off
 * signals and emit the rest. One lock may be reported by several sources, so a receiver has to
 * cope with screenLocked arriving more than once.
 */
#include "platform/ScreenLockWatcher.h"

#include "platform/Logging.h"

#include <QByteArray>
#include <QDBusConnection>

namespace {

const QString Login1 = QStringLiteral("org.freedesktop.login1");

} // namespace

ScreenLockWatcher::ScreenLockWatcher(const QDBusConnection &sessionBus, const QDBusConnection &systemBus,
                                     const QString &sessionPath, QObject *parent)
    : QObject(parent)
{
    // A bus that is not there connects nothing: connect() answers false, which is no error here.
    QDBusConnection system = systemBus;
    if (system.isConnected()) {
        // QtDBus takes an empty path as "any path", so without this test the Lock signal of every
        // session would count as ours.
        if (!sessionPath.isEmpty())
            system.connect(Login1, sessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                           QStringLiteral("Lock"), this, SLOT(sessionLocked()));
        system.connect(Login1, QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool)));
    }
    QDBusConnection session = sessionBus;
    if (session.isConnected()) {
        // Any path: KDE sends from /ScreenSaver as well as from /org/freedesktop/ScreenSaver.
        for (const QString &service :
             {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")})
            session.connect(service, QString(), service, QStringLiteral("ActiveChanged"), this,
                            SLOT(screenSaverActive(bool)));
    }
}

ScreenLockWatcher::ScreenLockWatcher(QObject *parent)
    : ScreenLockWatcher(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                        sessionPathOf(QString::fromLocal8Bit(qgetenv("XDG_SESSION_ID"))), parent)
{
}

QString ScreenLockWatcher::sessionPathOf(const QString &sessionId)
{
    if (sessionId.isEmpty())
        return QString();
    QString path = QStringLiteral("/org/freedesktop/login1/session/");
    const QByteArray id = sessionId.toUtf8();
    // Works on UTF-8 bytes, not characters. "c1" stays "c1", while "12" becomes "_312": the
    // leading 1 (0x31) is escaped and the 2 may stand. The cast to uchar keeps bytes above 0x7f
    // from turning into negative numbers.
    for (qsizetype i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || (digit && i > 0))
            path += QLatin1Char(c);
        else
            path += QStringLiteral("_%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return path;
}

void ScreenLockWatcher::sessionLocked()
{
    qCInfo(logVault) << "the desktop session locks";
    emit screenLocked();
}

void ScreenLockWatcher::prepareForSleep(bool start)
{
    if (!start)
        return; // the wake-up
    qCInfo(logVault) << "the machine is about to sleep";
    emit aboutToSleep();
}

// The signal also comes with false when the saver ends; that must not count as another lock.
void ScreenLockWatcher::screenSaverActive(bool active)
{
    if (!active)
        return;
    qCInfo(logVault) << "the screen saver locks the screen";
    emit screenLocked();
}
