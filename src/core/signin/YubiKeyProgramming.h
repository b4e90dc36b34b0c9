#pragma once

class Dialogs;
class Session;
class YubiKeyClient;

// The main window's YKey button: writes the static secret of the master password into the inserted key, so
// that a touch types it into the login window. Three attempts; after them the key's access code is asked for
// once and one more attempt follows.
class YubiKeyProgramming
{
public:
    YubiKeyProgramming(Session &session, Dialogs &dialogs, YubiKeyClient &yubiKey);

    // One click. signedInWithYubiKey: this run signed in with a key (the button is green), which refuses.
    void run(bool signedInWithYubiKey);

private:
    enum class Step { Done, AskedForAccessCode };
    Step attemptAll(bool signedInWithYubiKey, int &attempts, int &prompts);

    Session &m_session;
    Dialogs &m_dialogs;
    YubiKeyClient &m_yubiKey;
};
