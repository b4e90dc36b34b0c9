#pragma once

#include <QString>

// The YubiKey's share of the process-wide state, beside Session::YubiKeyMode: made in main, handed by
// reference to the login window's flow and to the main window.
struct YubiKeyState
{
    YubiKeyState();

    QString YubiKeySerial;     // the serial of the key in use, "" when none
    QString YubiKeyKey;        // YubiKeyKeyPrefix + the serial's last 3 characters; NoYubiKeyKey when none
    QString YubiKeyAccessCode; // the access code typed for programming, kept for the run

    // No key in use: serial "" and the placeholder key (nothing is encrypted with it).
    void forgetKey();
};
