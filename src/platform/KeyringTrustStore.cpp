#include "platform/KeyringTrustStore.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// An entry that is not there is an answer too: the keyring is up and holds no token for this AppDir.
bool keyringAnswered(const QKeychain::Job &job)
{
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

} // namespace

KeyringTrustStore::KeyringTrustStore(TrustStore &file, QObject *parent) : QObject(parent), m_file(file) {}

QString KeyringTrustStore::service()
{
    return QStringLiteral("kestrova");
}

QString KeyringTrustStore::keyFor(const QString &appDir)
{
    const QFileInfo info(appDir);
    const QString canonical = info.canonicalFilePath();
    return QStringLiteral("token:") + QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

void KeyringTrustStore::track(QKeychain::Job *job)
{
    ++m_pending;
    connect(job, &QKeychain::Job::finished, this, [this] {
        if (--m_pending == 0)
            emit idle();
    });
}

void KeyringTrustStore::load(const QString &appDir, std::function<void()> done)
{
    m_key = keyFor(appDir);
    // The file first: it is what a start without a keyring goes by, even when the keyring never answers.
    m_fileToken = m_file.readToken();
    auto *job = new QKeychain::ReadPasswordJob(service(), this);
    job->setKey(m_key);
    connect(job, &QKeychain::Job::finished, this, [this, job, done = std::move(done)] {
        m_keyring = keyringAnswered(*job) ? Keyring::Answers : Keyring::Silent;
        m_keyringToken = job->error() == QKeychain::NoError ? job->textData() : QString();
        // Never from inside start(): the caller hears back from the event loop, whatever the backend does.
        QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
    });
    track(job);
    job->start();
}

QString KeyringTrustStore::readToken()
{
    return m_keyringToken.isEmpty() ? m_fileToken : m_keyringToken;
}

bool KeyringTrustStore::writeFile(const QString &token)
{
    if (!m_file.writeToken(token))
        return false;
    m_fileToken = token;
    return true;
}

bool KeyringTrustStore::writeToken(const QString &token)
{
    if (m_keyring == Keyring::Silent) {
        // The caller hears of a failure from the result; only where the token went needs a report.
        if (!writeFile(token))
            return false;
        if (m_report)
            m_report(Place::File, SettingsTrustStore::filePath());
        return true;
    }
    startWrite(token, true);
    return true;
}

void KeyringTrustStore::startWrite(const QString &token, bool report)
{
    m_keyringToken = token;
    const int generation = m_generation;
    auto *job = new QKeychain::WritePasswordJob(service(), this);
    job->setKey(m_key);
    job->setTextData(token);
    connect(job, &QKeychain::Job::finished, this, [this, job, token, report, generation] {
        if (generation != m_generation)
            return; // 注销 came in between: the deletion that followed removes what this wrote
        if (job->error() == QKeychain::NoError) {
            m_keyring = Keyring::Answers;
            // The token lives in one place: a copy left in the file would give it away.
            if (!m_fileToken.isEmpty() && m_file.deleteToken())
                m_fileToken.clear();
            if (report && m_report)
                m_report(Place::Keyring, QString());
            return;
        }
        m_keyring = Keyring::Silent;
        m_keyringToken.clear();
        if (!report)
            return; // a migration that did not happen: the token stays in the file, as it was
        const bool written = writeFile(token);
        if (m_report)
            m_report(written ? Place::File : Place::Nowhere, SettingsTrustStore::filePath());
    });
    track(job);
    job->start();
}

bool KeyringTrustStore::deleteToken()
{
    ++m_generation;
    bool deleted = true;
    if (!m_fileToken.isEmpty()) {
        deleted = m_file.deleteToken();
        if (deleted)
            m_fileToken.clear();
    }
    m_keyringToken.clear();
    if (m_keyring != Keyring::Silent) {
        auto *job = new QKeychain::DeletePasswordJob(service(), this);
        job->setKey(m_key);
        track(job);
        job->start();
    }
    return deleted;
}

void KeyringTrustStore::signedIn()
{
    if (m_keyring != Keyring::Answers || m_fileToken.isEmpty())
        return;
    if (!m_keyringToken.isEmpty()) {
        // The keyring's token signed in; the file's is an old copy.
        if (m_file.deleteToken())
            m_fileToken.clear();
        return;
    }
    startWrite(m_fileToken, false);
}

bool KeyringTrustStore::waitIdle(int timeoutMs)
{
    if (m_pending == 0)
        return true;
    QEventLoop loop;
    connect(this, &KeyringTrustStore::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return m_pending == 0;
}
