#include "platform/SecretFifo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <QList>

#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace SecretFifo {

#ifdef Q_OS_UNIX

namespace {

// A folder that is ours, a real folder (no link) and closed to everyone else.
bool ownedPrivateFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

struct Offer
{
    QByteArray path;
    dev_t device = 0; // the pipe made: whatever else comes to stand under its name is not written to
    ino_t inode = 0;
    int pin = -1; // holds the pipe made, so no pipe made later under its name can have its inode number
    QByteArray secret;
    QElapsedTimer age;
    int timeoutMs = 0;
    std::function<void(bool)> done;
    QTimer timer;

    ~Offer()
    {
        if (pin >= 0)
            ::close(pin);
        secret.fill('\0');
        ::unlink(path.constData());
    }
};

QList<std::weak_ptr<Offer>> &waiting()
{
    static QList<std::weak_ptr<Offer>> offers;
    return offers;
}

} // namespace

void withdrawAll()
{
    for (const std::weak_ptr<Offer> &weak : std::exchange(waiting(), {})) {
        if (const std::shared_ptr<Offer> o = weak.lock()) {
            o->timer.stop();
            // The connection holds the offer alive; without it the offer goes with `o`.
            QObject::disconnect(&o->timer, nullptr, nullptr, nullptr);
        }
    }
}

namespace {

// base/kestrova-UID when it is ours, a real folder and owner-only (made when missing); else empty.
QByteArray ownFolderUnder(const QString &base)
{
    const QByteArray ours = QFile::encodeName(base) + "/kestrova-" + QByteArray::number(::getuid());
    if ((::mkdir(ours.constData(), 0700) == 0 || errno == EEXIST) && ownedPrivateFolder(ours))
        return ours;
    return QByteArray();
}

} // namespace

QString privateFolderUnder(const QString &base)
{
    if (const QByteArray ours = ownFolderUnder(base); !ours.isEmpty())
        return QFile::decodeName(ours);
    // Someone else holds that name (made first by another user, say): a fresh folder of our own.
    QByteArray fresh = QFile::encodeName(base) + "/kestrova-" + QByteArray::number(::getuid()) + "-XXXXXX";
    return ::mkdtemp(fresh.data()) && ownedPrivateFolder(fresh) ? QFile::decodeName(fresh) : QString();
}

QString stableRuntimeFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && ownedPrivateFolder(xdg))
        return QFile::decodeName(xdg);
    return QFile::decodeName(ownFolderUnder(QStringLiteral("/tmp")));
}

QString runtimeFolder()
{
    if (const QString stable = stableRuntimeFolder(); !stable.isEmpty())
        return stable;
    // A fresh folder, once made, serves the whole run.
    static QString fresh;
    if (fresh.isEmpty() || !ownedPrivateFolder(QFile::encodeName(fresh)))
        fresh = privateFolderUnder(QStringLiteral("/tmp"));
    return fresh;
}

QString offer(const QByteArray &secret, int timeoutMs, std::function<void(bool read)> done)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return QString();
    auto o = std::make_shared<Offer>();
    const QString name =
        QStringLiteral("/kestrova-%1.pw").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    o->path = QFile::encodeName(folder + name);
    if (::mkfifo(o->path.constData(), 0600) != 0) {
        o->path.clear(); // not ours to remove
        return QString();
    }
#ifdef O_PATH
    o->pin = ::open(o->path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#endif
    struct stat made;
    if ((o->pin >= 0 ? ::fstat(o->pin, &made) : ::lstat(o->path.constData(), &made)) != 0 || !S_ISFIFO(made.st_mode))
        return QString();
    o->device = made.st_dev;
    o->inode = made.st_ino;
    o->secret = secret;
    o->timeoutMs = timeoutMs;
    o->done = std::move(done);
    o->age.start();
    // A writer can open a pipe without blocking only once its reader has: until then, look again shortly. The
    // offer keeps itself alive through this connection until it is done.
    QObject::connect(&o->timer, &QTimer::timeout, [keep = o]() mutable {
        Offer &self = *keep;
        int fd = ::open(self.path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENXIO && self.age.elapsed() < self.timeoutMs)
            return;
        // Only the pipe we made, still ours: never a link or a file put under its name.
        struct stat opened;
        if (fd >= 0 && (::fstat(fd, &opened) != 0 || !S_ISFIFO(opened.st_mode) || opened.st_uid != ::getuid() ||
                        opened.st_dev != self.device || opened.st_ino != self.inode)) {
            ::close(fd);
            fd = -1;
        }
        bool read = false;
        if (fd >= 0) {
            // The pipe's buffer holds a password whole; the reader sees the end once we close.
            QByteArray line = self.secret + '\n';
            read = ::write(fd, line.constData(), size_t(line.size())) == line.size();
            line.fill('\0');
            ::close(fd);
        }
        self.timer.stop();
        ::unlink(self.path.constData());
        self.secret.fill('\0');
        const std::function<void(bool)> callback = std::move(self.done);
        QTimer::singleShot(0, [last = std::move(keep)] {});
        if (callback)
            callback(read);
    });
    waiting().removeIf([](const std::weak_ptr<Offer> &w) { return w.expired(); });
    waiting() << o;
    o->timer.start(20);
    return folder + name;
}

#else

QString privateFolderUnder(const QString &)
{
    return QString();
}

QString stableRuntimeFolder()
{
    return QString();
}

QString runtimeFolder()
{
    return QString();
}

QString offer(const QByteArray &, int, std::function<void(bool)>)
{
    return QString();
}

void withdrawAll() {}

#endif

} // namespace SecretFifo
