#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running copy per user and program folder: two copies on one vault would overwrite each other's work.
class SingleInstance
{
public:
    // `purpose` names a lock of its own beside the program's (empty: the running program's).
    explicit SingleInstance(const QString &appDir, const QString &purpose = QString());
    // False when another live copy holds the lock; a lock left by a crashed copy is taken over.
    bool tryLock();

private:
    std::unique_ptr<QLockFile> m_lock;
};
