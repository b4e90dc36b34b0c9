#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running copy per user and program folder: two copies on one vault would overwrite each other's work.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &appDir);
    // False when another live copy holds the lock; a lock left by a crashed copy is taken over.
    bool tryLock();

private:
    std::unique_ptr<QLockFile> m_lock;
};
