#pragma once

#include "vault/FieldCipher.h"
#include "vault/KeyScheme.h"
#include "vault/VaultDatabase.h"

#include <QString>

#include <memory>

// The process-wide state: paths, the one cipher, the keys and flags of the signed-in vault, and the vault's
// connection. Made in main and handed to every window by reference.
class Session
{
public:
    Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    QString AppDir; // with a trailing separator
    QString DbPath;
    QString DbPassword;
    QString MachineKey;

    QString KnockPassword; // login.miao as stored; empty when no knock password is set
    bool YubiKeyMode = false;
    QString YubiKeySerial;     // the serial of the key in use, "" when none
    QString YubiKeyKey;        // YubiKeyKeyPrefix + the serial's last 3 characters; NoYubiKeyKey when none
    QString YubiKeyAccessCode; // the access code typed for programming, kept for the run

    // Hand-over between windows: a request to rebuild the host list at the next tick, and the list position to
    // restore afterwards (1-based, as the user clicked it; 0 for none).
    bool ReloadList = false;
    int SelectedIndex = 0;
    int ScrollToIndex = 0;
    QString FilterText;
    bool ShowRecycled = false;

    // Hand-over of a connection to the address choice and RDP options windows.
    QString SelectedEntryKey;
    QString ConnectUser;
    QString ConnectPassword;
    QString RdpHost;
    QString RdpPort;
    QString RdpUser;
    QString RdpPassword;
    quint16 KnockPort = 1618; // the port the router's script listens on

    FieldCipher cipher;
    KeyScheme keys{cipher};
    std::unique_ptr<VaultDatabase> vault;

    void setAppDir(const QString &appDir);

    // No YubiKey in use: serial "" and the placeholder key (nothing is encrypted with it).
    void forgetYubiKey();

    // Creates the vault at DbPath when no file is there (level 3, the initial password), then opens it; once open,
    // it stays so. Throws VaultError.
    void openVault();
};
