#pragma once

#include "platform/TrustStore.h"

#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

// The token in the desktop's keyring (the Secret Service on Linux, the Credential Manager on Windows) through
// QtKeychain: service "kestrova", one entry per AppDir (keyFor). When no keyring answers (no session bus, no
// Secret Service, the user cancels its unlock prompt) the token goes to the settings file instead, as before.
// Keyring calls never block: load() answers from the event loop, writes and deletions finish there too.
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
    bool writeToken(const QString &token) override;
    bool deleteToken() override;
    void signedIn() override;
    void setWriteReport(WriteReport report) override { m_report = std::move(report); }
    bool waitIdle(int timeoutMs) override;

    // Whether the keyring answered the last call (false as well before load has heard from it).
    bool keyringAnswers() const { return m_keyring == Keyring::Answers; }

signals:
    void idle();

private:
    enum class Keyring { Unknown, Answers, Silent };

    void startWrite(const QString &token, bool report);
    void track(QKeychain::Job *job);
    bool writeFile(const QString &token);

    TrustStore &m_file;
    QString m_key;
    Keyring m_keyring = Keyring::Unknown;
    QString m_keyringToken; // what the keyring holds (or is being given)
    QString m_fileToken;    // what the settings file holds
    WriteReport m_report;
    int m_pending = 0;
    int m_generation = 0; // counts deletions: a write that ends after one has nothing left to do
};
