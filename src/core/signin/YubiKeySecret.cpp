#include "core/signin/YubiKeySecret.h"

#include "BuildSettings.h"
#include "core/vault/Base64.h"
#include "core/vault/FieldCipher.h"

namespace YubiKeySecret {

QString keyFor(const QString &serial)
{
    return QString::fromUtf16(BuildSettings::YubiKeyKeyPrefix) + serial.right(3);
}

QString staticSecret(FieldCipher &cipher, const QString &password, const QString &serial, const QString &key)
{
    return cipher.EncryptString(password + u'|' + serial, key);
}

CheckResult check(FieldCipher &cipher, const QString &typed, const std::optional<QString> &checkValue,
                  const QString &serial, const QString &key)
{
    CheckResult r;
    // What the key typed is Base64 cipher text; anything else is a typed password.
    const std::optional<QString> W = Base64::decode(typed) ? cipher.DecryptString(typed, key) : std::nullopt;
    if (!W) {
        r.error = true;
        return r;
    }
    // An empty check value admits nothing. A shorter K8 belongs to no master password this program wrote,
    // and an empty one would mean whatever key the cipher used last.
    const QString K8 = W->left(8);
    if (!checkValue || checkValue->isEmpty() || K8.size() < 8)
        return r;
    const QString tail = u'|' + serial;
    if (SealedLogin::isSealed(*checkValue)) {
        if (W->endsWith(tail))
            r.match = Match{SecurityLevel::Level4, K8, W->chopped(tail.size())};
        return r;
    }

    // Level by level, as far as needed, with the keys K8 gives (the key scheme's own decryption of the check
    // value); a check value that does not decrypt is an error of the check.
    KeyScheme keys(cipher);
    keys.DeriveKeys(K8);
    for (const SecurityLevel level : {SecurityLevel::Level1, SecurityLevel::Level2, SecurityLevel::Level3}) {
        keys.EnterLevel(level);
        const std::optional<QString> password = keys.DecryptCheckValue(*checkValue);
        if (!password) {
            r.error = true;
            return r;
        }
        if (*W == *password + tail) {
            r.match = Match{level, K8, {}};
            return r;
        }
    }
    return r;
}

} // namespace YubiKeySecret
