#include "core/signin/YubiKeyWatchdog.h"

#include "core/session/Session.h"
#include "platform/Logging.h"
#include "platform/YubiKeyClient.h"

YubiKeyWatchdog::YubiKeyWatchdog(Session &session, YubiKeyClient &yubiKey) : m_session(session), m_yubiKey(yubiKey) {}

bool YubiKeyWatchdog::keyGone()
{
    m_yubiKey.ykClear();
    m_yubiKey.ykEnableNotifications(true);
    // One opening per tick: the key cannot type while it is open.
    const YubiKeyReadings seen = m_yubiKey.readAll();
    // A key that cannot be read any more reads as pulled: the run cannot show that its key is still there.
    const bool gone =
        (m_session.YubiKeyMode && seen.inserted == 0) ||
        YubiKeyClient::numericReading(seen.serial) != YubiKeyClient::numericReading(m_session.YubiKeySerial);
    if (gone)
        qCInfo(logYubiKey).noquote() << "the key of this run" << m_session.YubiKeySerial << "is gone; now"
                                     << (seen.inserted == 1 ? QStringLiteral("key ") + seen.serial
                                                            : QStringLiteral("no key"))
                                     << m_yubiKey.lastError();
    return gone;
}
