#pragma once

#include <QString>

class Dialogs;
class EntryStore;

// The knock password's rules and the router script that admits exactly its knock.
namespace KnockPassword {

// Knock passwords are compared and stored with every blank removed.
QString withoutBlanks(const QString &text);

// Eight lines, each ending in CR LF. Line 3 matches a payload of exactly the knock password's bytes: characters
// special to a regular expression or to a RouterOS string are escaped, and control characters and characters beyond
// ASCII are written as the code page bytes the knock sends.
QString routerScript(const QString &knock, const QString &keepAddress1, const QString &keepAddress2);

// The first setting of the knock password: the current master password, then the knock password twice, with the
// rules and their messages. True when it was stored; knocking starts with the next start or switch-on.
bool setUp(EntryStore &store, Dialogs &dialogs);

// Line 3's pattern for the knock password, as it stands between the quotes.
QString patternText(const QString &knock);

} // namespace KnockPassword
