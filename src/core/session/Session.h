#pragma once

#include "core/vault/FieldCipher.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/VaultDatabase.h"

#include <QString>

#include <memory>

// The process-wide state: paths, the one cipher, the keys and flags of the signed-in vault, and the vault's
// connection. Made in main and handed by reference to what needs more than the vault and the keys. What one
// window hands to the next travels in its request, not here.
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
