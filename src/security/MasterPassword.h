#pragma once

#include "vault/KeyScheme.h"

#include <QString>

class Dialogs;
class VaultDatabase;

namespace MasterPassword {

// Re-encrypts the vault for a new master password (blanks already removed, 8 characters or more): the new
// check value, every encrypted column of data and, when the notepad exists, every note, in one transaction, so
// a crash leaves the vault wholly under the old password or wholly under the new one. The layout is kept; a
// level-0 vault comes out at level 1 (its data key becomes one derived from the password). After the commit
// `keys` holds the new keys, so anything that still reads the list reads it right. Returns the new level.
// Throws VaultError with nothing changed, `keys` included.
SecurityLevel change(VaultDatabase &db, KeyScheme &keys, const QString &newPassword);

// What came of the exchange; only Changed changed anything.
enum class Outcome {
    Changed,
    Cancelled,        // no current password given
    Refused,          // a password too short, or the new one typed differently twice
    WrongPassword,    // the current password is not the vault's
    ChangedElsewhere, // another program changed the master password since the sign-in
    Failed,           // the vault could not be rewritten
};

// The whole exchange with the user: current password, the new one twice, the rules and their messages, the
// change and "密码修改成功！". The caller ends the program after Changed: only a new sign-in starts afresh.
Outcome run(VaultDatabase &vault, KeyScheme &keys, Dialogs &dialogs);

} // namespace MasterPassword
