#include "core/vault/CodePage936.h"

#include <QtEndian>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <stdexcept>

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char *Utf16 = "UTF-16LE";
#else
constexpr const char *Utf16 = "UTF-16BE";
#endif

// iconv_open is far dearer than a conversion, so each direction is opened once per thread.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts as much as possible; returns the errno of the stop, or 0 when everything was converted.
    int convert(const char *&in, size_t &inLeft, char *&out, size_t &outLeft)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_cd, const_cast<char **>(&in), &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
            return errno;
        return 0;
    }

private:
    iconv_t m_cd;
};

Converter &cp936Encoder()
{
    thread_local Converter c("CP936", Utf16);
    return c;
}
Converter &gb18030Encoder()
{
    thread_local Converter c("GB18030", Utf16);
    return c;
}
Converter &cp936Decoder()
{
    thread_local Converter c(Utf16, "CP936");
    return c;
}
Converter &gb18030Decoder()
{
    thread_local Converter c(Utf16, "GB18030");
    return c;
}

bool isAscii(const char16_t *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] >= 0x80)
            return false;
    return true;
}

bool isAscii(const char *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

// The code page's double-byte characters as iconv decodes each one on its own: lead bytes 0x81-0xFE, trail bytes
// 0x40-0xFE; 0 where the pair is no character. The code page is stateless, so a text made of ASCII and pairs
// found here decodes to exactly what iconv makes of it, without iconv's cost per call (most of the price of a
// short Chinese value). Anything else goes to iconv whole.
constexpr int FirstLead = 0x81, LastLead = 0xFE, FirstTrail = 0x40, LastTrail = 0xFE;
constexpr int TrailCount = LastTrail - FirstTrail + 1;

class PairTable
{
public:
    PairTable();
    char16_t at(unsigned char lead, unsigned char trail) const
    {
        if (lead < FirstLead || lead > LastLead || trail < FirstTrail || trail > LastTrail)
            return 0;
        return m_units[(lead - FirstLead) * TrailCount + (trail - FirstTrail)];
    }

private:
    std::array<char16_t, (LastLead - FirstLead + 1) * TrailCount> m_units{};
};

PairTable::PairTable()
{
    for (int lead = FirstLead; lead <= LastLead; ++lead) {
        for (int trail = FirstTrail; trail <= LastTrail; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const char *in = pair;
            size_t inLeft = 2;
            char16_t unit = 0;
            char *o = reinterpret_cast<char *>(&unit);
            size_t outLeft = 2;
            if (cp936Decoder().convert(in, inLeft, o, outLeft) == 0 && inLeft == 0 && outLeft == 0)
                m_units[(lead - FirstLead) * TrailCount + (trail - FirstTrail)] = unit;
        }
    }
}

const PairTable &pairTable()
{
    static const auto table = std::make_unique<const PairTable>();
    return *table;
}

// Decodes a text of ASCII and known pairs into out (room for size units); false at anything else.
bool decodePairs(const unsigned char *p, qsizetype size, char16_t *&out)
{
    const PairTable &table = pairTable();
    for (qsizetype i = 0; i < size;) {
        if (p[i] < 0x80) {
            *out++ = p[i++];
            continue;
        }
        const char16_t unit = i + 1 < size ? table.at(p[i], p[i + 1]) : 0;
        if (unit == 0)
            return false;
        *out++ = unit;
        i += 2;
    }
    return true;
}

// Code page bytes of a run of UTF-16 units; what the code page cannot map gets its GB18030 form.
void encodeRun(const char16_t *src, qsizetype n, char *&o, size_t &outLeft)
{
    const char *in = reinterpret_cast<const char *>(src);
    size_t inLeft = static_cast<size_t>(n) * 2;
    while (inLeft > 0) {
        const int err = cp936Encoder().convert(in, inLeft, o, outLeft);
        if (err == 0)
            break;
        // A surrogate pair is one character.
        const char16_t unit = qFromUnaligned<char16_t>(in);
        size_t unitBytes = 2;
        if (QChar::isHighSurrogate(unit) && inLeft >= 4 && QChar::isLowSurrogate(qFromUnaligned<char16_t>(in + 2)))
            unitBytes = 4;
        const char *one = in;
        size_t oneLeft = unitBytes;
        if (gb18030Encoder().convert(one, oneLeft, o, outLeft) != 0) {
            // Only an unpaired surrogate or one of the few private-use points GB18030 gave away: no byte
            // form exists for it.
            *o++ = '?';
            --outLeft;
        }
        in += unitBytes;
        inLeft -= unitBytes;
    }
}

} // namespace

namespace CodePage936 {

QByteArray encode(const QString &text)
{
    const auto *src = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    if (isAscii(src, n)) {
        QByteArray out(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i)
            out[i] = static_cast<char>(src[i]);
        return out;
    }

    // At most 4 bytes per UTF-16 unit (a GB18030 sequence for a lone BMP character).
    QByteArray out(n * 4, Qt::Uninitialized);
    char *o = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    // glibc drops the tag characters U+E0000-U+E007F without a word when the target cannot hold them, so they
    // never go to the code page converter: they take the GB18030 path directly.
    const auto isTagAt = [&](qsizetype i) {
        return i + 1 < n && src[i] == 0xDB40 && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDC7F;
    };
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && !isTagAt(end))
            ++end;
        encodeRun(src + pos, end - pos, o, outLeft);
        if (end < n) {
            const char *in = reinterpret_cast<const char *>(src + end);
            size_t inLeft = 4;
            gb18030Encoder().convert(in, inLeft, o, outLeft);
            end += 2;
        }
        pos = end;
    }
    out.truncate(o - out.data());
    return out;
}

QString decode(const char *bytes, qsizetype size)
{
    if (isAscii(bytes, size))
        return QString::fromLatin1(bytes, size);

    QString out(size, Qt::Uninitialized); // never more UTF-16 units than bytes
    {
        char16_t *o = reinterpret_cast<char16_t *>(out.data());
        if (decodePairs(reinterpret_cast<const unsigned char *>(bytes), size, o)) {
            out.truncate(o - reinterpret_cast<char16_t *>(out.data()));
            return out;
        }
    }
    const char *in = bytes;
    size_t inLeft = static_cast<size_t>(size);
    char *o = reinterpret_cast<char *>(out.data());
    size_t outLeft = static_cast<size_t>(size) * 2;
    while (inLeft > 0) {
        if (cp936Decoder().convert(in, inLeft, o, outLeft) == 0)
            break;
        // What the code page does not know may be one of our GB18030 forms: four bytes, or two.
        bool done = false;
        for (size_t len : {size_t(4), size_t(2)}) {
            if (inLeft < len)
                continue;
            const char *one = in;
            size_t oneLeft = len;
            char *o2 = o;
            size_t out2 = outLeft;
            if (gb18030Decoder().convert(one, oneLeft, o2, out2) == 0) {
                in += len;
                inLeft -= len;
                o = o2;
                outLeft = out2;
                done = true;
                break;
            }
        }
        if (!done) {
            qToUnaligned<char16_t>(u'\uFFFD', o);
            o += 2;
            outLeft -= 2;
            ++in;
            --inLeft;
        }
    }
    out.truncate((o - reinterpret_cast<char *>(out.data())) / 2);
    return out;
}

} // namespace CodePage936
