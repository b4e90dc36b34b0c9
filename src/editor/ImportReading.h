#pragma once

#include "editor/ImportSources.h"

#include <QByteArray>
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

// The file's lines as text (line ends and a leading byte order mark taken off); a byte sequence that is not UTF-8
// stops the read at its line.
QStringList textLines(const QByteArray &bytes, const QString &file);

// Sets c.address (or c.invalid when the address field cannot hold it) from a server as tools write it: "host",
// "host:port", "[v6]", "[v6]:port" or a bare IPv6 address.
void setServerAddress(Candidate &c, const QString &server);

} // namespace ImportSources
