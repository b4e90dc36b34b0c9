// The sign-in against any stored check value: no crash, and a text is admitted only when the check value decrypts
// to exactly it at the level it is admitted at; a check value made from one text never admits another.
#include "FuzzSupport.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/Sqlite.h"

namespace {

const SecurityLevel Levels[] = {SecurityLevel::Level0, SecurityLevel::Level1, SecurityLevel::Level2,
                                SecurityLevel::Level3};

// Admitted: then the key scheme's other reader of the check value (the master password change, the knock
// password) gives back exactly the typed text.
void checkAdmission(KeyScheme &keys, const QString &typed, const QString &checkValue)
{
    SignInDecision d;
    try {
        d = keys.SignIn(typed, checkValue);
    } catch (const VaultError &) {
        // Only a level-4 check value that is not of its form is a damaged login row rather than a wrong password.
        Fuzz::require(SealedLogin::isSealed(checkValue) && !SealedLogin::parse(checkValue),
                      "only a damaged level-4 check value throws", checkValue);
        return;
    }
    if (!d.level)
        return;
    keys.EnterLevel(*d.level);
    Fuzz::require(keys.DecryptCheckValue(checkValue) == typed, "admitted only by its own check value", typed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static FieldCipher cipher;
    KeyScheme keys(cipher);
    FuzzedDataProvider data(bytes, size);
    const QString typed = Fuzz::text(data);
    const QString other = Fuzz::text(data);
    const QString stored = Fuzz::text(data);

    // A level-4 check value of the right form asks for one Argon2id run at the cost it names (up to 4 GiB, by
    // design): its unwrapping is the tests' and the known answers' subject, not the fuzzer's.
    if (!SealedLogin::parse(stored))
        checkAdmission(keys, typed, stored);

    // A check value made from `other` at some level: `typed` is admitted only when it is `other`.
    const SecurityLevel level = data.PickValueInArray(Levels);
    const QString made = keys.CheckValue(other, level);
    if (made.isEmpty())
        return 0;
    checkAdmission(keys, typed, made);
    // A text that does not come back from the cipher is stored as what comes back, and only that one is admitted
    // (checkAdmission).
    if (!Fuzz::comesBack(other))
        return 0;
    if (keys.SignIn(typed, made).level)
        Fuzz::require(typed == other, "a check value admits only the text it was made from", typed + u'|' + other);
    Fuzz::require(keys.SignIn(other, made).level.has_value(), "a check value admits its own text", other);
    return 0;
}
