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

// One host of a jump host chain as the source names it: found among the entries of the import and the stored ones
// by the plan (ImportPlan).
struct JumpHop
{
    // By the entry's name (an ssh config's Host), or by an address of the entry's list (a Remmina tunnel's server).
    enum class By { Name, Address } by = By::Name;
    QString name; // By::Name
    QString host; // By::Address
    QString port; // the port the entry must have; empty: any (By::Name only)
    QString user; // the user the entry must have; empty: any
};

// The jump host a source reaches a host through: a chain, first hop first; the entry's jump host is the last, which
// must reach the others itself (each hop's own jump host is the hop before it).
struct Jump
{
    QString said; // what the source says, for the plan's line: "ProxyJump a,b", "SSH 隧道 10.0.0.1:22"
    QList<JumpHop> hops;
    QString unusable; // set when the source's jump cannot be taken whatever the vault holds (why)
};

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
    std::optional<Jump> jump;        // none: the source reaches the host directly
    std::optional<Entries::State> state; // the list's star and recycle bin, when the source keeps them
};

struct Source
{
    QList<Candidate> candidates;
    QStringList notes; // what was left out on purpose (an Include, a Match block), for the user to know
};

} // namespace ImportSources
