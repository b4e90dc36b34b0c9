#pragma once

#include "core/hosts/EntryStore.h"
#include "core/vault/FieldCipher.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/VaultDatabase.h"

#include <QString>

#include <memory>
#include <optional>

// The process-wide state: paths, the one cipher, the keys and flags of the signed-in vault, the vault's connection
// and the store over both. Made in main and handed by reference to what needs more than the store. What one window
// hands to the next travels in its request, not here.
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

    QString KnockPassword; // the knock password in plain (login.miao opened); empty when none is set
    bool YubiKeyMode = false;
    QString YubiKeySerial;     // the serial of the key in use, "" when none
    QString YubiKeyKey;        // YubiKeyKeyPrefix + the serial's last 3 characters; NoYubiKeyKey when none
    QString YubiKeyAccessCode; // the access code typed for programming, kept for the run
    // The signed-in vault still opens with the initial password, a public default: whoever copies the file can
    // open it. Set by the sign-in whatever signed in (the typed text, the trust token, the YubiKey).
    bool UsesInitialPassword = false;

    FieldCipher cipher;
    KeyScheme keys{cipher};
    std::unique_ptr<VaultDatabase> vault;

    void setAppDir(const QString &appDir);

    // No YubiKey in use: serial "" and the placeholder key (nothing is encrypted with it).
    void forgetYubiKey();

    // 锁定: every key of the signed-in vault wiped (the DES keys, the level-4 keys) and the opened knock password
    // with them; the vault stays open. Only a sign-in (SignInFlow::unlock) gives the keys back.
    void lock();
    bool isLocked() const { return m_locked; }
    void unlocked() { m_locked = false; }

    // Creates the vault at DbPath when no file is there (level 3, the initial password), then opens it; once open,
    // it stays so. Throws VaultError.
    void openVault();

    // The open vault under the keys of this run, as windows and commands read and write it; once openVault()
    // has opened it.
    EntryStore &store()
    {
        Q_ASSERT(m_store);
        return *m_store;
    }

private:
    bool m_locked = false;
    std::optional<EntryStore> m_store;
};
