/*
 * Finds a port by binding it for a moment, and tells whether one is in use without connecting. The
 * two functions keep no state, so each answer holds only for the moment it was given.
 */
#include "platform/LoopbackPort.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <cstring>

namespace LoopbackPort {

namespace {

std::optional<quint16> bindable(quint16 port)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, port))
        return std::nullopt;
    // For port 0 the system picks one, and this is its real number. The probe closes on return.
    return probe.serverPort();
}

} // namespace

std::optional<quint16> freePort(quint16 preferred)
{
    if (preferred >= 1024)
        if (const std::optional<quint16> port = bindable(preferred))
            return port;
    return bindable(0);
}

bool listening(quint16 port)
{
#ifdef Q_OS_LINUX
    // "sl local_address rem_address st …": 0100007F:1F90 is 127.0.0.1:8080 (the address in the host's byte order),
    // state 0A is LISTEN.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const unsigned char loopback[4] = {127, 0, 0, 1};
    quint32 address = 0;
    // Copying the bytes as they lie in memory gives the number the kernel prints, whatever the
    // host's byte order.
    std::memcpy(&address, loopback, sizeof address);
    // Four digits, as in the table: port 80 becomes ":0050".
    const QByteArray portText = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QByteArray local = QByteArray::number(address, 16).toUpper().rightJustified(8, '0') + portText;
    const QByteArray any = QByteArray("00000000") + portText;
    // The first line holds the column titles.
    table.readLine();
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 3 && (fields[1] == local || fields[1] == any) && fields[3] == "0A")
            return true;
    }
    return false;
#else
    QTcpServer probe;
    return !probe.listen(QHostAddress::LocalHost, port);
#endif
}

} // namespace LoopbackPort
