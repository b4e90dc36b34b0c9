#pragma once

#include <QString>

class Session;
class YubiKeyClient;

// After a YubiKey sign-in the key must stay: the main window asks every 3 seconds and ends the program when
// the key was pulled or replaced.
class YubiKeyWatchdog
{
public:
    // Said before the program ends for it (and by the login window of a lock, which watches the key meanwhile). The
    // untranslated text: shown through QCoreApplication::translate("YubiKeyWatchdog", Pulled).
    static constexpr const char *Pulled = QT_TRANSLATE_NOOP("YubiKeyWatchdog", "YubiKey被拔出，程序强制退出！");

    YubiKeyWatchdog(Session &session, YubiKeyClient &yubiKey);

    // True when the key of this run is gone: none inserted (in YubiKey mode), or one with another serial.
    bool keyGone();

private:
    Session &m_session;
    YubiKeyClient &m_yubiKey;
};
