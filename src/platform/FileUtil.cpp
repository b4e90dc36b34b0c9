/*
 * Wraps the file system calls in which the order of steps or the access rights matter, each with a
 * Windows and a POSIX way where the two differ. Failures come back as false, not as exceptions.
 * The functions share no state.
 */
#include "platform/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace FileUtil {

bool createOwnerOnly(const QString &path)
{
#ifdef Q_OS_WIN
    QFile f(path);
    return !f.exists() && f.open(QIODevice::NewOnly | QIODevice::WriteOnly);
#else
    // O_EXCL makes the existence check and the creation one step, and mode 0600 applies from the
    // start, so the file is never open to others, even briefly.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
#endif
}

bool renameNoReplace(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    return MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()),
                       MOVEFILE_WRITE_THROUGH) != 0;
#else
    // A hard link fails when the name is taken, so no other file can be overwritten.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    ::unlink(QFile::encodeName(from).constData());
    return true;
#endif
}

bool renameReplace(const QString &from, const QString &to)
{
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing, and UTF-16 keeps names intact
    // on Windows.
    std::filesystem::rename(from.toStdU16String(), to.toStdU16String(), ec);
    return !ec;
}

bool syncPath(const QString &path)
{
#ifdef Q_OS_WIN
    QFile f(path);
    // Folders are not flushed on Windows; the call counts as done.
    if (QFileInfo(path).isDir())
        return true;
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(f.handle()))) != 0;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

bool ownedProgram(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return true;
#else
    const auto ours = [](const QString &file, bool follow) {
        struct stat st;
        const QByteArray name = QFile::encodeName(file);
        if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
            return false;
        // 022 is the write bits of group and others: 0755 passes, 0775 does not. A link's own mode
        // bits say nothing about who may change it, so only its owner counts.
        return (st.st_uid == ::getuid() || st.st_uid == 0) && (S_ISLNK(st.st_mode) || (st.st_mode & 022) == 0);
    };
    const QFileInfo info(path);
    // Empty when the file is missing or a link leads nowhere.
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        return false;
    return ours(info.absoluteFilePath(), false) && ours(info.absolutePath(), true) && ours(target, true) &&
           ours(QFileInfo(target).absolutePath(), true);
#endif
}

bool restrictToOwner(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool makeOwnerOnlyFolders(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir().mkpath(path);
#else
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    // Parents come first, down from the nearest folder that exists: with only /a there, /a/b/c
    // makes /a/b, then /a/b/c. The root is its own parent, which ends the climb.
    if (parent != absolute && !makeOwnerOnlyFolders(parent))
        return false;
    // Another process making the same folder at the same moment is no failure.
    if (::mkdir(QFile::encodeName(absolute).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // EEXIST also comes up when a plain file has the name, so the result is checked.
    return QFileInfo(absolute).isDir();
#endif
}

} // namespace FileUtil
