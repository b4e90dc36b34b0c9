#pragma once

#include "platform/TrustStore.h"

#include <QMap>
#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

// The token in the desktop's keyring (the Secret Service on Linux, the Credential Manager on Windows) through
// QtKeychain: service "kestrova", one entry per AppDir (keyFor). When no keyring answers (no session bus, no
// Secret Service) the token goes to the settings file instead, as before. A locked keyring is asked to unlock once
// per action; when the user cancels, that means "not now": nothing is read, written or deleted, never the file
// instead, and a token kept locked still counts as stored. Keyring calls never block: load() answers from the
// event loop, writes and deletions finish there too.
class KeyringTrustStore : public QObject, public TrustStore
{
    Q_OBJECT

public:
    explicit KeyringTrustStore(TrustStore &file, QObject *parent = nullptr);

    static QString service();
    // The entry's key: the canonical path of the AppDir, so two copies of the program keep their trust apart.
    static QString keyFor(const QString &appDir);

    void load(const QString &appDir, std::function<void()> done) override;
    QString readToken() override;
    bool hasToken() override;
    bool writeToken(const QString &token) override;
    bool deleteToken() override;
    void signedIn() override;
    void setWriteReport(WriteReport report) override { m_report = std::move(report); }
    bool waitIdle(int timeoutMs) override;

    // Whether the keyring answered the last call (false as well before load has heard from it).
    bool keyringAnswers() const override { return m_keyring == Keyring::Answers; }

signals:
    void idle();

private:
    enum class Keyring {
        Unknown,
        Answers,
        Locked, // there, but the user did not unlock it
        Silent,
    };

    void readKeyring(std::function<void()> done);
    void startWrite(const QString &token, bool report);
    void writeKeyring(const QString &token, bool report, int generation);
    void deleteKeyring();
    void track(QKeychain::Job *job);
    // Counts a step that is not a QtKeychain job; the returned function ends it.
    std::function<void()> trackStep();
    void report(Place place);
    bool writeFile(const QString &token);
    QMap<QString, QString> attributes() const;

    TrustStore &m_file;
    QString m_key;
    Keyring m_keyring = Keyring::Unknown;
    QString m_keyringToken;     // what the keyring holds (or is being given)
    QString m_fileToken;        // what the settings file holds
    bool m_lockedEntry = false; // the keyring holds an entry for the AppDir that stayed locked
    WriteReport m_report;
    int m_pending = 0;
    int m_generation = 0; // counts deletions: a write that ends after one has nothing left to do
};
