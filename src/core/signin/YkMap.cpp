#include "core/signin/YkMap.h"

namespace ykmap {

namespace {

// The usage code of an ASCII character, Shift in the top bit; 0 for none.
int codeOf(char16_t c)
{
    static constexpr char16_t ShiftedDigits[] = u"!@#$%^&*()";
    // From usage 0x2d on; backslash and the vertical bar use 0x32 (Non-US # and ~), not 0x31.
    static constexpr char16_t Punctuation[] = u"-=[]\0\\;'`,./";
    static constexpr char16_t ShiftedPunctuation[] = u"_+{}\0|:\"~<>?";

    if (c >= u'a' && c <= u'z')
        return 0x04 + (c - u'a');
    if (c >= u'A' && c <= u'Z')
        return 0x84 + (c - u'A');
    if (c >= u'1' && c <= u'9')
        return 0x1e + (c - u'1');
    if (c == u'0')
        return 0x27;
    if (c == 0)
        return 0;
    for (int i = 0; i < 10; ++i) {
        if (ShiftedDigits[i] == c)
            return 0x9e + i;
    }
    for (int i = 0; i < 12; ++i) {
        if (Punctuation[i] == c)
            return 0x2d + i;
        if (ShiftedPunctuation[i] == c)
            return 0xad + i;
    }
    return 0;
}

} // namespace

QString ScanCodeHex(QStringView text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar ch : text) {
        if (const int code = codeOf(ch.unicode())) {
            out += QLatin1Char(Hex[code >> 4]);
            out += QLatin1Char(Hex[code & 0xf]);
        }
    }
    return out;
}

} // namespace ykmap
