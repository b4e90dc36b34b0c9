#pragma once

class Session;
class YubiKeyClient;

// After a YubiKey sign-in the key must stay: the main window asks every 3 seconds and ends the program when
// the key was pulled or replaced.
class YubiKeyWatchdog
{
public:
    YubiKeyWatchdog(Session &session, YubiKeyClient &yubiKey);

    // True when the key of this run is gone: none inserted (in YubiKey mode), or one with another serial.
    bool keyGone();

private:
    Session &m_session;
    YubiKeyClient &m_yubiKey;
};
