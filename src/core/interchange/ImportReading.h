#pragma once

#include "core/interchange/ImportError.h"
#include "core/interchange/ImportSources.h"

#include <QByteArray>
#include <QFileInfoList>
#include <QList>
#include <QString>
#include <QStringList>

// What the import readers share: how a reader stops at the first thing it cannot read, the limits of what it
// reads, a file's lines and records, and the vault's form of an address.
namespace ImportSources {

// The editor's types a reader gives a host whose tool says how it is reached.
inline const QString SshType = QStringLiteral("ssh");
inline const QString MstscType = QStringLiteral("mstsc");

// Stops the read: throws ImportError with "file:line：why" ("file：why" for line 0).
[[noreturn]] void malformed(const QString &file, int line, const QString &why);

// "file:line", where a host was read, for the messages.
QString origin(const QString &file, int line);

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

// A CSV record with the line it starts on.
struct CsvRecord
{
    QStringList fields;
    int line = 0;
};

// The records after the header of the CSV file at `path` (RFC 4180, UTF-8), each with as many fields as the
// header; `header` is set to the header. An empty file, a quote out of place or a record of another width stops
// the read.
QList<CsvRecord> csvBody(const QString &path, const QString &file, CsvRecord &header);

// The header's columns by name; a column that is required and missing stops the read ("不是<what>的表头").
QList<qsizetype> csvColumns(const CsvRecord &header, const QStringList &names, const QString &file,
                            const QString &what);

// Sets c.address (or c.invalid when the address field cannot hold it) from a host and a port, the port left out
// when it is the usual one of c.type.
void setAddress(Candidate &c, const QString &host, const QString &port);

// Sets c.address (or c.invalid when the address field cannot hold it) from a server as tools write it: "host",
// "host:port", "[v6]", "[v6]:port" or a bare IPv6 address.
void setServerAddress(Candidate &c, const QString &server);

} // namespace ImportSources
