#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Base64 {

// One unbroken line, standard alphabet with "=" padding.
QString encode(const QByteArray &bytes);

// Strict: only the standard alphabet, padding only at the end and a length that is a multiple of four.
// Line breaks (CR, LF) are skipped, since stored values may have been written with them. Anything else
// is not Base64 and gives no value.
std::optional<QByteArray> decode(QStringView text);
// The same into out, which has room for text.size() / 4 * 3 bytes: the byte count, or -1 when it is not Base64.
qsizetype decode(QStringView text, unsigned char *out);

} // namespace Base64
