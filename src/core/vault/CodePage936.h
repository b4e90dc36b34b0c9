#pragma once

#include <QByteArray>
#include <QString>

// The byte form of texts that the cipher works on: code page 936, byte-identical to the Windows code page for
// every character it maps. A character it cannot map is written in its GB18030 form instead of being lost;
// GBK trail bytes are never 0x30-0x39, so the four-byte sequences cannot be mistaken on the way back.
namespace CodePage936 {

QByteArray encode(const QString &text);

// Never fails: bytes that decode to nothing valid (a wrong key) become U+FFFD.
QString decode(const char *bytes, qsizetype size);
inline QString decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}

} // namespace CodePage936
