/*
 * Turns bytes into Base64 text and back, working on UTF-16 units directly. Both directions move 24
 * bits at a time, three bytes against four characters, and share one alphabet, from which the
 * decoding table is built at compile time. Decoding takes whole groups in a fast loop and hands
 * over to a slower one, which deals with padding, line breaks and errors, at the first group that
 * is not four alphabet characters.
 */
#include "core/vault/Base64.h"

#include <array>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 128> makeDecodeTable()
{
    std::array<signed char, 128> t{};
    for (auto &v : t)
        v = -1;
    // Stops at 64, so the string's closing NUL stays -1 like every other character outside the
    // alphabet.
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(Alphabet[i])] = static_cast<signed char>(i);
    return t;
}
constexpr auto DecodeTable = makeDecodeTable();

} // namespace

namespace Base64 {

QString encode(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    // Rounds up to whole groups: 8 bytes give 4 * (10 / 3) = 12 characters, the last of them "=".
    QString out(4 * ((n + 2) / 3), Qt::Uninitialized);
    auto *o = reinterpret_cast<char16_t *>(out.data());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        *o++ = Alphabet[(v >> 18) & 63];
        *o++ = Alphabet[(v >> 12) & 63];
        *o++ = Alphabet[(v >> 6) & 63];
        *o++ = Alphabet[v & 63];
    }
    // One or two bytes are left: one gives two characters and "==", two give three characters and
    // "=".
    if (i < n) {
        const unsigned v = (p[i] << 16) | (i + 1 < n ? p[i + 1] << 8 : 0);
        *o++ = Alphabet[(v >> 18) & 63];
        *o++ = Alphabet[(v >> 12) & 63];
        *o++ = i + 1 < n ? Alphabet[(v >> 6) & 63] : u'=';
        *o++ = u'=';
    }
    return out;
}

std::optional<QByteArray> decode(QStringView text)
{
    // Each group of four characters yields at most three bytes, so this is enough for refused text
    // too; truncate then cuts what padding and line breaks left unused.
    QByteArray out(text.size() / 4 * 3, Qt::Uninitialized);
    const qsizetype size = decode(text, reinterpret_cast<unsigned char *>(out.data()));
    if (size < 0)
        return std::nullopt;
    out.truncate(size);
    return out;
}

qsizetype decode(QStringView text, unsigned char *out)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    unsigned char *o = out;

    // Whole groups of four alphabet characters, which is all a value written in one line is but its last group.
    const auto value = [](char16_t c) { return c < 128 ? int(DecodeTable[c]) : -1; };
    while (end - p >= 4) {
        const int a = value(p[0]), b = value(p[1]), c = value(p[2]), d = value(p[3]);
        // Values are 0 to 63 or -1, so the OR is negative exactly when one of the four is outside
        // the alphabet. p still stands at the group's start then.
        if ((a | b | c | d) < 0)
            break;
        const unsigned v = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
        *o++ = static_cast<unsigned char>(v >> 16);
        *o++ = static_cast<unsigned char>(v >> 8);
        *o++ = static_cast<unsigned char>(v);
        p += 4;
    }

    // The rest one character at a time, from a group boundary: padding, line breaks, anything invalid.
    unsigned quad = 0;
    int inQuad = 0;
    int padding = 0;
    for (; p != end; ++p) {
        const char16_t c = *p;
        if (c == u'\r' || c == u'\n')
            continue;
        if (c == u'=') {
            // Padding fills the last one or two places of the last group.
            if (inQuad < 2 || ++padding > 2)
                return -1;
            // Padding shifts in zero bits, so the bytes sit where a full group has them: "QQ=="
            // makes quad 0x410000, and only its top byte 0x41 is written.
            quad <<= 6;
            ++inQuad;
        } else {
            if (padding > 0 || c >= 128 || DecodeTable[c] < 0)
                return -1;
            quad = (quad << 6) | static_cast<unsigned>(DecodeTable[c]);
            ++inQuad;
        }
        if (inQuad == 4) {
            *o++ = static_cast<unsigned char>(quad >> 16);
            if (padding < 2)
                *o++ = static_cast<unsigned char>(quad >> 8);
            if (padding < 1)
                *o++ = static_cast<unsigned char>(quad);
            quad = 0;
            inQuad = 0;
            if (padding > 0)
                padding = 3; // closed: nothing may follow but line breaks
        }
    }
    // Characters left over from an unfinished group make the text invalid, though earlier groups
    // are already in out. An empty text is valid and gives 0.
    if (inQuad != 0)
        return -1;
    return o - out;
}

} // namespace Base64
