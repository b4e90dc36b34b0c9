// Code page 936: decoding never fails, and every text comes back through encode then decode.
#include "FuzzSupport.h"
#include "core/vault/CodePage936.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // The bytes as stored bytes: any of them decode, to something that encodes again.
    const QString decoded = CodePage936::decode(reinterpret_cast<const char *>(bytes), qsizetype(size));
    Fuzz::require(size == 0 || !decoded.isEmpty(), "bytes decode to something");
    Fuzz::require(decoded.isValidUtf16(), "a decoded text is valid UTF-16", decoded);
    Fuzz::require(CodePage936::decode(CodePage936::encode(decoded)) == decoded, "a decoded text round-trips", decoded);

    // The bytes as a text.
    FuzzedDataProvider data(bytes, size);
    const QString text = Fuzz::text(data);
    const QByteArray encoded = CodePage936::encode(text);
    if (Fuzz::hasCodePageForm(text))
        Fuzz::require(CodePage936::decode(encoded) == text, "encode then decode gives the text back", text);
    return 0;
}
