/*
 * Keeps one table row per format, tying its name to its reader's functions; names() and find()
 * both walk that table through all(), so a new row reaches them without further change.
 */
#include "core/interchange/ImportFormats.h"

#include "core/interchange/CsvReader.h"
#include "core/interchange/KeePassXcCsvReader.h"
#include "core/interchange/PuttySessionsReader.h"
#include "core/interchange/RemminaReader.h"
#include "core/interchange/SshConfigReader.h"

namespace ImportFormats {

namespace {

// Fills the defaultPath column for the CSV formats, so the pointer can be called on every row
// without a null check.
QString pathRequired()
{
    return QString();
}

} // namespace

const QList<Format> &all()
{
    // Built on the first call and never changed, so pointers from find() stay valid until static
    // destruction.
    static const QList<Format> formats{
        {QStringLiteral("ssh-config"), SshConfigReader::defaultPath, false, SshConfigReader::read},
        {QStringLiteral("putty-sessions"), PuttySessionsReader::defaultPath, true, PuttySessionsReader::read},
        {QStringLiteral("csv"), pathRequired, false, CsvReader::read},
        {QStringLiteral("keepassxc-csv"), pathRequired, false, KeePassXcCsvReader::read},
        {QStringLiteral("remmina"), RemminaReader::defaultPath, true, RemminaReader::read},
    };
    return formats;
}

QStringList names()
{
    QStringList list;
    for (const Format &f : all())
        list << f.name;
    return list;
}

const Format *find(const QString &name)
{
    // The match is exact and case-sensitive: "csv" is found, "CSV" gives null.
    for (const Format &f : all())
        if (f.name == name)
            return &f;
    return nullptr;
}

} // namespace ImportFormats
