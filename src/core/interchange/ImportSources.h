#pragma once

#include "core/hosts/Entries.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Hosts kept by other tools, read into candidate entries. Every file is untrusted: a value is only ever text in a
// field, and anything the reader does not understand stops the whole read with the file and line named.
namespace ImportSources {

// One host as the source describes it, before the editor's checks.
struct Candidate
{
    QString name;
    QString address; // the vault's form: host or host:port; empty when the source names none
    QString user;
    std::optional<QString> password; // none: the source keeps no password for it
    QString type;                    // one of the editor's types; empty when the source leaves it open (--type decides)
    QString protocol;                // set when the source names a protocol we cannot connect with
    QString group;                   // empty: none given
    QString qq, phone, remark;       // empty: the editor's default
    QString invalid;                 // set when a value cannot be stored as it is (why)
    QString origin;                  // "file:line", for the messages
    QString note;                    // what of the source the stored entry leaves out, for its line of the plan
    std::optional<Entries::State> state; // the list's star and recycle bin, when the source keeps them
};

struct Source
{
    QList<Candidate> candidates;
    QStringList notes; // what was left out on purpose (an Include, a Match block), for the user to know
};

// The formats --from takes, in the order the usage lists them.
const QStringList &formats();
// Where a format is read from when no path is given; empty when a path is required.
QString defaultPath(const QString &format);

// Reads `path` (a file, or a folder for putty-sessions and remmina) as `format`. No value, and error set to a text
// naming the file and line, for a file that is not what the format writes.
std::optional<Source> read(const QString &format, const QString &path, QString *error);

// Whether a format reads a folder rather than a file, for the window's chooser.
bool readsFolder(const QString &format);

} // namespace ImportSources
