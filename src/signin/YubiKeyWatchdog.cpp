#include "signin/YubiKeyWatchdog.h"

#include "app/Session.h"
#include "platform/YubiKeyClient.h"

YubiKeyWatchdog::YubiKeyWatchdog(Session &session, YubiKeyClient &yubiKey)
    : m_session(session), m_yubiKey(yubiKey)
{
}

bool YubiKeyWatchdog::keyGone()
{
    m_yubiKey.ykClear();
    m_yubiKey.ykEnableNotifications(true);
    const QString serial = m_yubiKey.ykSerialNumber();
    const int inserted = m_yubiKey.ykIsInserted();
    // A key that cannot be read any more reads as pulled: the run cannot show that its key is still there.
    return (m_session.YubiKeyMode && inserted == 0) ||
           YubiKeyClient::numericReading(serial) != YubiKeyClient::numericReading(m_session.YubiKeySerial);
}
