#pragma once

#include "core/interchange/ImportSources.h"

#include <QList>
#include <QString>
#include <QStringList>

// The other tools' formats an import reads, in one table: the command line's --from, the import window's chooser
// and the fuzzer take their formats and what they need to know of each from here.
namespace ImportFormats {

struct Format
{
    QString name;             // as --from takes it and the window lists it
    QString (*defaultPath)(); // where it is read from when no path is given; empty when a path is required
    bool readsFolder;         // a folder of files rather than one file (the window's chooser asks for a folder)
    // Reads a file (a folder when readsFolder). Throws ImportError, naming the file and line, for a file that is
    // not what the format writes.
    ImportSources::Source (*read)(const QString &path);
};

// Every format, in the order the usage and the window list them.
const QList<Format> &all();
// Their names, in that order.
QStringList names();
// The format of that name; none for a name no format has.
const Format *find(const QString &name);

} // namespace ImportFormats
