#pragma once

#include <QString>

#include <functional>

// Where the trusted-machine token lives: the current user's settings or the desktop's keyring, never the vault.
// The core reads and writes it synchronously; a store that talks to a service (the keyring) loads what it holds
// once at the start and finishes its writes later, from the event loop, reporting how they ended.
class TrustStore
{
public:
    // Where a written token ended up.
    enum class Place {
        Keyring, // the desktop's keyring
        File,    // the owner-only settings file (filePath) because no keyring answered
        Nowhere, // neither could be written
        NotNow,  // the keyring is there but stayed locked (its unlock prompt was cancelled): nothing changed
    };
    using WriteReport = std::function<void(Place place, const QString &filePath)>;

    virtual ~TrustStore() = default;
    virtual QString readToken() = 0; // empty: no token this run can read
    // Whether a token is stored, readable or not (one in a keyring that stayed locked counts).
    virtual bool hasToken() { return !readToken().isEmpty(); }
    virtual bool writeToken(const QString &token) = 0; // false when the store cannot be written
    virtual bool deleteToken() = 0;
    // Whether the desktop's keyring answered: a token that must never be written to a file (level 4) needs it.
    virtual bool keyringAnswers() const { return false; }
    // A level-4 token: it opens the vault without Argon2id, so it lives in the keyring only, never in a file.
    static bool isKeyringOnly(const QString &token) { return token.startsWith(QLatin1String("k4$")); }

    // Reads what the store holds for the AppDir; done runs once readToken knows it: from the event loop for a
    // store that asks a service, at once for one that reads when asked.
    virtual void load(const QString &appDir, std::function<void()> done);
    // After a successful sign-in: a token left in the settings file moves to the keyring.
    virtual void signedIn() {}
    // Where a write went when it is not simply the store's own place: the file instead of the keyring, or a
    // failure known only after writeToken returned true; NotNow for a write or a deletion that a locked keyring
    // kept from happening. Empty: nobody listens.
    virtual void setWriteReport(WriteReport report) { (void)report; }
    // Waits, at most timeoutMs, until every write and deletion started has ended. For the command line and the
    // program's end only: never while a window is up.
    virtual bool waitIdle(int timeoutMs)
    {
        (void)timeoutMs;
        return true;
    }
};

// load() and a bounded wait for it, for the command line.
bool loadAndWait(TrustStore &store, const QString &appDir, int timeoutMs);

// Windows: value "token" under HKEY_CURRENT_USER\Software\quorvel. Elsewhere: an ini file in the user's
// config folder (XDG_CONFIG_HOME), readable by its owner only, where the token is sealed (XChaCha20-Poly1305)
// under a key made from the whole machine id and the user's id: a copy of the home folder alone opens nothing.
// A token an older version left there unsealed is read once and sealed in its place.
class SettingsTrustStore : public TrustStore
{
public:
    SettingsTrustStore(); // this machine's id and the running user
    SettingsTrustStore(const QByteArray &machineId, uint userId);

    QString readToken() override;
    bool writeToken(const QString &token) override;
    bool deleteToken() override;

    static QString filePath(); // the ini file (empty on Windows)
    // What the user is told when the token went into that file.
    static QString inFileMessage(const QString &filePath);

private:
    QByteArray m_machineId;
    uint m_userId = 0;
};
