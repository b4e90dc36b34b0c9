// Base64 and the string cipher on any text under any key: no crash; what encrypts comes back on decryption.
#include "FuzzSupport.h"
#include "core/vault/Base64.h"
#include "core/vault/FieldCipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static FieldCipher cipher;
    FuzzedDataProvider data(bytes, size);
    const QString key = Fuzz::text(data);
    const QString text = Fuzz::text(data);

    // Any text as a stored value: Base64 decides, then whole blocks decide; no crash either way.
    const std::optional<QByteArray> decoded = Base64::decode(text);
    const std::optional<QString> plain = cipher.DecryptString(text, key);
    if (decoded && decoded->size() % 8 == 0)
        Fuzz::require(plain.has_value(), "whole Base64 blocks decrypt", text);
    if (!decoded)
        Fuzz::require(!plain.has_value(), "what is not Base64 gives no value", text);
    if (decoded) {
        // The two decoders agree, and what Base64 gives back encodes to the same bytes.
        QByteArray out(text.size() / 4 * 3 + 3, '\0');
        const qsizetype n = Base64::decode(text, reinterpret_cast<unsigned char *>(out.data()));
        Fuzz::require(n == decoded->size() && out.left(n) == *decoded, "both Base64 decoders agree", text);
        Fuzz::require(Base64::decode(Base64::encode(*decoded)) == decoded, "Base64 round trip", text);
    }

    // A text encrypts to Base64 of whole blocks and decrypts to itself.
    const QString cipherText = cipher.EncryptString(text, key);
    const std::optional<QString> back = cipher.DecryptString(cipherText, key);
    Fuzz::require(back.has_value(), "an encryption decrypts", text);
    if (Fuzz::comesBack(text))
        Fuzz::require(*back == text, "encrypt then decrypt gives the text back", text);
    return 0;
}
