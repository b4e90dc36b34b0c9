#pragma once

#include "core/vault/KeyScheme.h"

#include <QString>

#include <optional>

class Dialogs;
class EntryStore;

namespace MasterPassword {

// Re-encrypts the vault for a new master password (as typed, 8 characters or more): the new
// check value, every encrypted column of data and, when the notepad exists, every note, in one transaction, so
// a crash leaves the vault wholly under the old password or wholly under the new one. The layout is kept (level 4
// gets a new salt and a new vault key, and its knock password is sealed again); a level-0 vault comes out at level 1
// (its data key becomes one derived from the password). After the commit the store's keys are the new keys, so anything
// that still reads the list reads it right. Returns the new level. Throws VaultError with nothing changed, the keys
// included.
SecurityLevel change(EntryStore &store, const QString &newPassword);

// What came of the exchange; only Changed changed anything.
enum class Outcome {
    Changed,
    Cancelled,        // no current password given
    Refused,          // a password too short, or the new one typed differently twice
    WrongPassword,    // the current password is not the vault's
    ChangedElsewhere, // another program changed the master password since the sign-in
    Failed,           // the vault could not be rewritten
};

// At least 8 characters besides blanks: the rule for a new master password and for the current one typed.
bool longEnough(const QString &typed);

// The whole exchange with the user: current password, the new one twice (all three in masked boxes), the rules
// and their messages, the change and "密码修改成功！". The new password is stored exactly as typed, blanks
// included. The caller ends the program after Changed: only a new sign-in starts afresh.
Outcome run(EntryStore &store, Dialogs &dialogs);

} // namespace MasterPassword
