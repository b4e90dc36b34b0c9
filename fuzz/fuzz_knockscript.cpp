// The router script's line 3 for any knock password: read back by a reader of RouterOS quoted strings and of the
// regular expression syntax of its layer-7 patterns, written here apart from the generator, the pattern matches
// exactly the bytes the knock sends, anchored at both ends.
#include "FuzzSupport.h"
#include "core/security/KnockPassword.h"
#include "core/vault/CodePage936.h"

#include <QStringList>

#include <optional>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A RouterOS quoted string starting after its opening quote: the bytes it stands for, and where it ended. No
// value for an escape RouterOS does not know, a "$" that would substitute a variable, or no closing quote.
std::optional<QByteArray> readQuoted(const QByteArray &line, qsizetype &at)
{
    QByteArray out;
    while (at < line.size()) {
        const char c = line[at++];
        if (c == '"')
            return out;
        if (c == '$')
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at >= line.size())
            return std::nullopt;
        const char e = line[at++];
        switch (e) {
        case '"':
        case '\\':
        case '$':
        case '?':
            out += e;
            break;
        case '_':
            out += ' ';
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        default: {
            const int high = hexDigit(e);
            const int low = at < line.size() ? hexDigit(line[at]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            ++at;
            out += char(high * 16 + low);
        }
        }
    }
    return std::nullopt;
}

// An extended regular expression of literals only, "^...$": the one byte string it matches. No value when any
// character would be an operator, or an escape stands before an ordinary character (undefined there), or a NUL
// would end the pattern early.
std::optional<QByteArray> readLiteralPattern(const QByteArray &pattern)
{
    static const QByteArray special = "\\^$.|?*+()[]{}";
    if (pattern.size() < 2 || !pattern.startsWith('^') || !pattern.endsWith('$'))
        return std::nullopt;
    QByteArray out;
    for (qsizetype i = 1; i < pattern.size() - 1; ++i) {
        const char c = pattern[i];
        if (c == '\0')
            return std::nullopt;
        if (c == '\\') {
            if (i + 1 >= pattern.size() - 1 || !special.contains(pattern[i + 1]))
                return std::nullopt;
            out += pattern[++i];
        } else if (special.contains(c)) {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // The knock password as the program holds it: without blanks, and decrypted, so without U+0000 (the cipher
    // never gives it back).
    QString knock = KnockPassword::withoutBlanks(Fuzz::text(data));
    knock.remove(QChar(0));

    const QString script = KnockPassword::routerScript(knock, QStringLiteral("1.2.3.4"), QStringLiteral("5.6.7.8"));
    const QStringList lines = script.split(QStringLiteral("\r\n"));
    Fuzz::require(lines.size() == 9 && lines.last().isEmpty(), "eight lines, each ending in CR LF", script);
    // The script is plain ASCII: what is not goes in as escapes.
    const QString &line3 = lines[2];
    for (const QChar c : line3)
        Fuzz::require(c.unicode() >= 0x20 && c.unicode() < 0x7F, "line 3 is printable ASCII", line3);

    const QByteArray line = line3.toLatin1();
    const QByteArray head = "add name=miao regexp=\"";
    Fuzz::require(line.startsWith(head), "line 3 adds the pattern", line3);
    qsizetype at = head.size();
    const std::optional<QByteArray> pattern = readQuoted(line, at);
    Fuzz::require(pattern.has_value() && at == line.size(), "line 3 is one quoted string RouterOS reads", line3);
    const std::optional<QByteArray> matched = readLiteralPattern(*pattern);
    Fuzz::require(matched.has_value(), "the pattern is literal bytes between anchors", line3);
    Fuzz::require(*matched == CodePage936::encode(knock), "the pattern matches exactly the knock's bytes", line3);
    return 0;
}
