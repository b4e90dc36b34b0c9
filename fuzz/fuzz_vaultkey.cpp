// Level 4's stored texts from a hostile file: a PHC string, a wrapped vault key and a sealed value. No crash, no
// allocation a text asks for; a PHC string is accepted only in its one canonical form, within the bounds; nothing
// the fuzzer writes opens or unwraps.
#include "FuzzSupport.h"
#include "core/vault/KeyDerivation.h"
#include "core/vault/VaultKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static const VaultKey key = *VaultKey::fromBytes(SecretBytes(VaultKey::KeyBytes));
    static const SecretBytes passwordKey(VaultKey::KeyBytes);
    static const SealedColumn column(u"data", u"密码");
    FuzzedDataProvider data(bytes, size);
    const QString text = Fuzz::text(data);
    const QString rowId = Fuzz::text(data);

    PhcError error = PhcError::None;
    const std::optional<Argon2Params> params = KeyDerivation::parsePhc(text, &error);
    Fuzz::require(params.has_value() == (error == PhcError::None), "a refusal says why", text);
    if (params) {
        Fuzz::require(KeyDerivation::check(*params) == PhcError::None, "what is accepted is within the bounds", text);
        Fuzz::require(KeyDerivation::toPhc(*params) == text, "only the canonical form is accepted", text);
    }

    OpenFailure openFailure = OpenFailure::None;
    Fuzz::require(!key.open(column, rowId, text, &openFailure) && openFailure != OpenFailure::None,
                  "a forged value does not open", text);
    UnwrapFailure unwrapFailure = UnwrapFailure::None;
    Fuzz::require(!VaultKey::unwrap(text, passwordKey, &unwrapFailure) && unwrapFailure != UnwrapFailure::None,
                  "a forged vault key does not unwrap", text);

    // Whatever the text, it seals and opens back for any row identity.
    const QString sealed = key.seal(column, rowId, text);
    const std::optional<QString> back = key.open(column, rowId, sealed);
    Fuzz::require(back.has_value(), "a sealed value opens", text);
    if (text.isValidUtf16())
        Fuzz::require(*back == text, "seal then open gives the text back", text);
    return 0;
}
