/*
 * Turns the texts around a YubiKey into forms that can be compared or written, and picks the
 * client the program talks to. Both hex converters go through hexDigit and give no value at the
 * first character it refuses, so buildConfiguration stops before anything is sent to the key. The
 * parsers keep no state.
 */
#include "platform/YubiKeyClient.h"

#include "platform/Logging.h"
#include "platform/YkpersYubiKey.h"

#ifdef KESTROVA_WITH_SIMULATED_YUBIKEY
#include "platform/SimulatedYubiKey.h"
#endif

#include <QByteArray>

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

// The digits stay text, so no length overflows: " 007a5" gives "7", while "000", "abc" and an
// empty text all give "0".
QString YubiKeyClient::numericReading(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    const qsizetype start = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    return i == start ? QStringLiteral("0") : text.sliced(start, i - start).toString();
}

std::optional<std::array<std::uint8_t, 6>> YubiKeyClient::accessCodeBytes(QStringView code)
{
    // The limit of 12 keeps the index 5 - i / 2 below from going under 0.
    if (code.isEmpty() || code.size() > 12)
        return std::nullopt;
    std::array<std::uint8_t, 6> bytes{};
    // Right-aligned: the last digit is the low nibble of the last byte.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const int d = hexDigit(code[code.size() - 1 - i]);
        if (d < 0)
            return std::nullopt;
        // Even i fills a low nibble, odd i the high one above it: "123" ends in the bytes 01 23.
        bytes[5 - i / 2] |= std::uint8_t(i % 2 ? d << 4 : d);
    }
    return bytes;
}

std::optional<QByteArray> YubiKeyClient::codeBytes(QStringView hex)
{
    // An odd length would leave half a byte; an empty text passes and gives an empty array, not
    // "no value".
    if (hex.size() % 2)
        return std::nullopt;
    QByteArray out(hex.size() / 2, '\0');
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = hexDigit(hex[2 * i]);
        const int lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = char(hi << 4 | lo);
    }
    return out;
}

std::unique_ptr<YubiKeyClient> createYubiKeyClient()
{
#ifdef KESTROVA_WITH_SIMULATED_YUBIKEY
    // A test double: only builds for tests and try-outs have it, never a package.
    const QString stateFile = qEnvironmentVariable(SimulatedYubiKey::Variable);
    // A variable that is unset or empty falls through to the real key.
    if (!stateFile.isEmpty()) {
        qCInfo(logYubiKey) << "a simulated key, its state in" << stateFile;
        return std::make_unique<SimulatedYubiKey>(stateFile);
    }
#endif
    qCInfo(logYubiKey) << "the real key, through ykpers";
    return std::make_unique<YkpersYubiKey>();
}
