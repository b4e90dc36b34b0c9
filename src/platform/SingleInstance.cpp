#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString &appDir, const QString &purpose)
{
    // The runtime folder is the user's own; the name tells program folders apart.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    QDir().mkpath(base);
    const QString canonical = QFileInfo(appDir).canonicalFilePath();
    const QByteArray id =
        QCryptographicHash::hash((canonical.isEmpty() ? appDir : canonical).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString suffix = purpose.isEmpty() ? QString() : u'-' + purpose;
    m_lock = std::make_unique<QLockFile>(base + QStringLiteral("/kestrova-") + QString::fromLatin1(id) + suffix +
                                         QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // only a dead owner makes the lock stale, never its age
}

bool SingleInstance::tryLock()
{
    return m_lock->tryLock(0);
}
