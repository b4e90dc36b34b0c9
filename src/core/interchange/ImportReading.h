#pragma once

#include "core/interchange/ImportSources.h"

#include <QByteArray>
#include <QFileInfoList>
#include <QString>
#include <QStringList>

// What the import readers share: how a reader stops at the first thing it cannot read, and a file's lines.
namespace ImportSources {

// Thrown by a reader at the first thing it cannot read; caught where the format is read.
struct Malformed
{
    QString text;
};

// Stops the read with "file:line：why" ("file：why" for line 0).
[[noreturn]] void malformed(const QString &file, int line, const QString &why);

// What an import reads at most. A real ssh config or CSV export of ten thousand hosts is a few MB; a PuTTY session
// is a few KB, a Remmina profile less. Past these it is not a real source, and reading it on would only hold
// memory (a parsed text takes several times its size).
inline constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
inline constexpr qsizetype MaxFolderFiles = 5000;
inline constexpr qint64 MaxFolderBytes = 32 * 1024 * 1024;

// A folder source's files, in name order; a folder with more than MaxFolderFiles of them stops the read.
QFileInfoList folderFiles(const QString &folder, const QStringList &nameFilters = {});

// The bytes of `path` (named `file` in messages), at most MaxFileBytes; `folderBytes`, when given, counts what a
// folder source has read so far and stops the read past MaxFolderBytes.
QByteArray readSourceFile(const QString &path, const QString &file, qint64 *folderBytes = nullptr);

// The file's lines as text (line ends and a leading byte order mark taken off); a byte sequence that is not UTF-8
// stops the read at its line.
QStringList textLines(const QByteArray &bytes, const QString &file);

// Sets c.address (or c.invalid when the address field cannot hold it) from a server as tools write it: "host",
// "host:port", "[v6]", "[v6]:port" or a bare IPv6 address.
void setServerAddress(Candidate &c, const QString &server);

} // namespace ImportSources
