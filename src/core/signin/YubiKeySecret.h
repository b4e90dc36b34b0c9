#pragma once

#include "core/vault/KeyScheme.h"

#include <QString>

#include <optional>

class FieldCipher;

// The static secret a YubiKey types: the master password and the key's serial, encrypted under a key made
// from the same serial, so the secret signs in only together with the key that carries it.
namespace YubiKeySecret {

// YubiKeyKeyPrefix followed by the last 3 characters of the serial.
QString keyFor(const QString &serial);

// EncryptString(password + "|" + serial, key): Base64 text of 12, 24, 32 … characters.
QString staticSecret(FieldCipher &cipher, const QString &password, const QString &serial, const QString &key);

// The longest secret a key holds (16 codes in the fixed part, 16 in the key part).
constexpr int MaxLength = 32;

struct Match
{
    SecurityLevel level;
    QString K8;       // the first 8 characters of the master password
    QString password; // level 4: the whole password the secret carries, still to be proved by the sign-in
};

struct CheckResult
{
    bool error = false; // the typed text is no secret at all: the sign-in leaves YubiKey mode
    std::optional<Match> match;
};

// The YubiKey variant of the sign-in check: the typed text against the check value of the login row (none: no
// row, or NULL), for the key with this serial and key. Levels 1 to 3; a vault at level 0 never opens with a
// YubiKey. At level 4 the check value tells nothing about the password: a secret of the right form for this serial
// matches, and the sign-in proves its password with Argon2id.
CheckResult check(FieldCipher &cipher, const QString &typed, const std::optional<QString> &checkValue,
                  const QString &serial, const QString &key);

} // namespace YubiKeySecret
