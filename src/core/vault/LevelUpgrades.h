#pragma once

#include <QString>

class KeyScheme;
class VaultDatabase;

// Each moves the vault one security level up in place, with the keys the sign-in computed from the password
// that was just accepted. The check value and every row change in one transaction: a crash leaves the vault at
// the old level or at the new one, never between. Throws VaultError; nothing is changed then.
void UpgradeLevel0To1(VaultDatabase &db, KeyScheme &keys);
void UpgradeLevel1To2(VaultDatabase &db, KeyScheme &keys);
void UpgradeLevel2To3(VaultDatabase &db, KeyScheme &keys);
// Level 3 to 4 needs the password itself (Argon2id runs over all of it), not only the keys made from it: a new salt
// and vault key, every value sealed, the rows given identities and name indexes. Once that is committed, the file is
// rewritten with level 4's larger pages (closing and opening the connection).
void UpgradeLevel3To4(VaultDatabase &db, KeyScheme &keys, const QString &password);

// A new salt and vault key for `password` given to `to`, then in one transaction: the login row's new check value, and
// every value of data, notepad and the knock password read with `from` and sealed with `to`, every row given an
// identity and a name index. For the upgrade and for a change of the master password at level 4. Throws VaultError
// for a value that does not open; nothing is changed then.
void SealForPassword(VaultDatabase &db, KeyScheme &from, KeyScheme &to, const QString &password);
