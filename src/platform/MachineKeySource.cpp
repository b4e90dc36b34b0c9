/*
 * Derives a machine's identity from the system: a key of eight uppercase hex digits, and the full
 * id as 16 raw bytes. On Windows the key comes from the volume serial of C: and there is no raw
 * id; elsewhere both come from the machine id file, through one shared reader that takes the
 * parser as an argument. An empty result means no usable id.
 */
#include "platform/MachineKeySource.h"

#include <QFile>

#include <algorithm>
#include <cctype>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QString SystemMachineKey::fromMachineId(const QByteArray &id)
{
    QString digits;
    for (char c : id) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += QChar::fromLatin1(c).toUpper();
        else if (c != '-' && !std::isspace(static_cast<unsigned char>(c)))
            return QString(); // not an id
    }
    if (digits.size() < 8)
        return QString();
    // The last eight digits are the key: an id ending in "89ab-cdef" gives "89ABCDEF".
    const QString key = digits.right(8);
    return key == QLatin1String("00000000") ? QString() : key;
}

QByteArray SystemMachineKey::machineIdBytes(const QByteArray &id)
{
    QByteArray digits;
    for (char c : id)
        if (c != '-' && !std::isspace(static_cast<unsigned char>(c)))
            digits += c;
    // fromHex skips characters that are not hex, so the digits are checked separately.
    const QByteArray bytes = QByteArray::fromHex(digits);
    const bool hex =
        std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    // 32 digits make 16 bytes; an id of nothing but zeros is refused.
    if (!hex || digits.size() != 32 || bytes.count('\0') == bytes.size())
        return QByteArray();
    return bytes;
}

#ifndef Q_OS_WIN
namespace {

// What `parse` makes of the first machine id file it can use; empty when none.
template <typename Parse> auto fromMachineIdFile(Parse parse) -> decltype(parse(QByteArray()))
{
    // A file that opens but does not parse is passed over for the next one.
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly))
            if (auto value = parse(f.readAll()); !value.isEmpty())
                return value;
    }
    return {};
}

} // namespace
#endif

QByteArray SystemMachineKey::machineId()
{
#ifdef Q_OS_WIN
    return QByteArray();
#else
    return fromMachineIdFile(machineIdBytes);
#endif
}

QString SystemMachineKey::read()
{
#ifdef Q_OS_WIN
    DWORD serial = 0;
    if (!GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) || serial == 0)
        return QString();
    // Padded to eight digits: 0x1A2B3C gives "001A2B3C".
    return QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
#else
    return fromMachineIdFile(fromMachineId); // it skips the file's line end itself
#endif
}
