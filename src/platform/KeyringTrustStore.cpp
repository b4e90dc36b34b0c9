#include "platform/KeyringTrustStore.h"

#include "platform/Logging.h"
#include "platform/SecretServiceUnlock.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// An entry that is not there is an answer too: the keyring is up and holds no token for this AppDir.
bool keyringAnswered(const QKeychain::Job &job)
{
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

// The keyring is there but would not let us in (locked, or the user said no): not a reason to use the file.
bool keyringRefused(const QKeychain::Job &job)
{
    return job.error() == QKeychain::AccessDenied || job.error() == QKeychain::AccessDeniedByUser;
}

// The keyring's answer as the diagnostics tell it: never the token, only whether there was one.
QString answer(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return QStringLiteral("done");
    case QKeychain::EntryNotFound:
        return QStringLiteral("no entry");
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("refused (locked, or the user said no)");
    default:
        return QStringLiteral("no keyring answers (%1)").arg(job.errorString());
    }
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

QMap<QString, QString> KeyringTrustStore::attributes() const
{
    // What QtKeychain stores the entry under in the Secret Service.
    return {{QStringLiteral("user"), m_key}, {QStringLiteral("server"), service()}};
}

void KeyringTrustStore::track(QKeychain::Job *job)
{
    ++m_pending;
    connect(job, &QKeychain::Job::finished, this, [this] {
        if (--m_pending == 0)
            emit idle();
    });
}

std::function<void()> KeyringTrustStore::trackStep()
{
    ++m_pending;
    return [guard = QPointer<KeyringTrustStore>(this)] {
        if (guard && --guard->m_pending == 0)
            emit guard->idle();
    };
}

void KeyringTrustStore::report(Place place)
{
    if (m_report)
        m_report(place, SettingsTrustStore::filePath());
}

void KeyringTrustStore::load(const QString &appDir, std::function<void()> done)
{
    m_key = keyFor(appDir);
    // The file first: it is what a start without a keyring goes by, even when the keyring never answers.
    m_fileToken = m_file.readToken();
    qCInfo(logKeyring).noquote() << "looking up" << m_key << "(the settings file holds"
                                 << (m_fileToken.isEmpty() ? "no token)" : "a token)");
    // A locked entry is unlocked first, with one prompt: QtKeychain's own lookup would prompt once for each form it
    // looks for, and report a cancel as no entry at all.
    const auto stepDone = trackStep();
    SecretServiceUnlock::unlockEntries(attributes(), [guard = QPointer<KeyringTrustStore>(this), done = std::move(done),
                                                      stepDone](SecretServiceUnlock::Result result, bool found) {
        if (guard) {
            if (result == SecretServiceUnlock::Result::StillLocked) {
                qCInfo(logKeyring) << "the keyring stayed locked;" << (found ? "an entry is there" : "no entry seen");
                guard->m_keyring = Keyring::Locked;
                guard->m_lockedEntry = found;
                QMetaObject::invokeMethod(guard, done, Qt::QueuedConnection);
            } else {
                guard->readKeyring(done);
            }
        }
        stepDone();
    });
}

void KeyringTrustStore::readKeyring(std::function<void()> done)
{
    auto *job = new QKeychain::ReadPasswordJob(service(), this);
    job->setKey(m_key);
    connect(job, &QKeychain::Job::finished, this, [this, job, done = std::move(done)] {
        if (keyringRefused(*job))
            m_keyring = Keyring::Locked;
        else
            m_keyring = keyringAnswered(*job) ? Keyring::Answers : Keyring::Silent;
        m_keyringToken = job->error() == QKeychain::NoError ? job->textData() : QString();
        qCInfo(logKeyring).noquote() << "read:" << answer(*job)
                                     << (m_keyringToken.isEmpty() ? "(no token from it)" : "(a token from it)");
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

bool KeyringTrustStore::hasToken()
{
    return !readToken().isEmpty() || m_lockedEntry;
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
        const bool written = writeFile(token);
        qCInfo(logKeyring) << "no keyring: the token" << (written ? "went to" : "could not go to")
                           << "the settings file";
        if (!written)
            return false;
        report(Place::File);
        return true;
    }
    startWrite(token, true);
    return true;
}

void KeyringTrustStore::startWrite(const QString &token, bool report)
{
    m_keyringToken = token;
    const int generation = m_generation;
    // The collection the entry goes into is unlocked first, with one prompt; a cancel writes nothing anywhere.
    const auto stepDone = trackStep();
    SecretServiceUnlock::unlockDefaultCollection([guard = QPointer<KeyringTrustStore>(this), token, report, generation,
                                                  stepDone](SecretServiceUnlock::Result result) {
        if (guard && generation == guard->m_generation) {
            if (result == SecretServiceUnlock::Result::StillLocked) {
                qCInfo(logKeyring) << "write: the keyring stayed locked; the token goes nowhere";
                guard->m_keyring = Keyring::Locked;
                guard->m_keyringToken.clear();
                if (report)
                    guard->report(Place::NotNow);
            } else {
                guard->writeKeyring(token, report, generation);
            }
        }
        stepDone();
    });
}

void KeyringTrustStore::writeKeyring(const QString &token, bool report, int generation)
{
    auto *job = new QKeychain::WritePasswordJob(service(), this);
    job->setKey(m_key);
    job->setTextData(token);
    connect(job, &QKeychain::Job::finished, this, [this, job, token, report, generation] {
        qCInfo(logKeyring).noquote() << "write:" << answer(*job);
        if (generation != m_generation)
            return; // 注销 came in between: the deletion that followed removes what this wrote
        if (job->error() == QKeychain::NoError) {
            m_keyring = Keyring::Answers;
            m_lockedEntry = false;
            // The token lives in one place: a copy left in the file would give it away.
            if (!m_fileToken.isEmpty() && m_file.deleteToken())
                m_fileToken.clear();
            if (report)
                this->report(Place::Keyring);
            return;
        }
        m_keyringToken.clear();
        if (keyringRefused(*job)) {
            // A keyring that said no is still there: the token goes nowhere else.
            m_keyring = Keyring::Locked;
            if (report)
                this->report(Place::NotNow);
            return;
        }
        m_keyring = Keyring::Silent;
        if (!report)
            return; // a migration that did not happen: the token stays in the file, as it was
        const bool written = writeFile(token);
        qCInfo(logKeyring) << "the token" << (written ? "went to" : "could not go to") << "the settings file";
        this->report(written ? Place::File : Place::Nowhere);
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
    // A keyring that stayed locked holds nothing of ours unless an entry was seen there.
    if (m_keyring == Keyring::Silent || (m_keyring == Keyring::Locked && !m_lockedEntry))
        return deleted;
    const int generation = m_generation;
    const auto stepDone = trackStep();
    SecretServiceUnlock::unlockEntries(attributes(), [guard = QPointer<KeyringTrustStore>(this), generation,
                                                      stepDone](SecretServiceUnlock::Result result, bool found) {
        if (guard && generation == guard->m_generation) {
            if (result == SecretServiceUnlock::Result::StillLocked) {
                qCInfo(logKeyring) << "delete: the keyring stayed locked; nothing deleted there";
                guard->m_keyring = Keyring::Locked;
                guard->m_lockedEntry = found;
                guard->report(Place::NotNow);
            } else {
                guard->m_lockedEntry = false;
                guard->deleteKeyring();
            }
        }
        stepDone();
    });
    return deleted;
}

void KeyringTrustStore::deleteKeyring()
{
    auto *job = new QKeychain::DeletePasswordJob(service(), this);
    job->setKey(m_key);
    connect(job, &QKeychain::Job::finished, this, [job] { qCInfo(logKeyring).noquote() << "delete:" << answer(*job); });
    track(job);
    job->start();
}

void KeyringTrustStore::signedIn()
{
    if (m_keyring != Keyring::Answers || m_fileToken.isEmpty())
        return;
    if (!m_keyringToken.isEmpty()) {
        // The keyring's token signed in; the file's is an old copy.
        qCInfo(logKeyring) << "signed in with the keyring's token: the settings file's copy is deleted";
        if (m_file.deleteToken())
            m_fileToken.clear();
        return;
    }
    qCInfo(logKeyring) << "signed in with the settings file's token: it moves into the keyring";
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
