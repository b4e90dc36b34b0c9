#pragma once

class KeyScheme;
class VaultDatabase;

// Each moves the vault one security level up in place, with the keys the sign-in computed from the password
// that was just accepted. The check value and every row change in one transaction: a crash leaves the vault at
// the old level or at the new one, never between. Throws VaultError; nothing is changed then.
void UpgradeLevel0To1(VaultDatabase &db, KeyScheme &keys);
void UpgradeLevel1To2(VaultDatabase &db, KeyScheme &keys);
void UpgradeLevel2To3(VaultDatabase &db, KeyScheme &keys);
