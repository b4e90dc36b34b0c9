#pragma once

#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

// One running copy per user and program folder: two copies on one vault would overwrite each other's work. The
// running copy listens beside its lock, so that a second start can ask it to come to the front.
class SingleInstance
{
public:
    // `purpose` names a lock of its own beside the program's (empty: the running program's).
    explicit SingleInstance(const QString &appDir, const QString &purpose = QString());
    ~SingleInstance();
    // False when another live copy holds the lock; a lock left by a crashed copy is taken over.
    bool tryLock();

    // Once the lock is ours: `comeForward` runs from the event loop whenever another start asks for it. False when
    // nobody can reach us (the start goes on all the same).
    bool listen(std::function<void()> comeForward);
    // For a start that found the lock taken: asks the running copy to come to the front. False when it does not
    // listen (an older copy, or one that is ending).
    bool askToComeForward(int timeoutMs = 2000);

private:
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
