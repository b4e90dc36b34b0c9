#pragma once

#include "core/hosts/Entries.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Hosts kept by other tools, read into candidate entries: what every reader gives (ImportFormats lists the
// readers). Every file is untrusted: a value is only ever text in a field, and anything a reader does not
// understand stops the whole read with the file and line named (ImportError).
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

} // namespace ImportSources
