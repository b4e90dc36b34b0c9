#include "connect/Knocker.h"

#include <QHostInfo>
#include <QUdpSocket>

std::optional<QHostAddress> Knocker::firstIPv4(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &a : addresses)
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    return std::nullopt;
}

UdpKnocker::UdpKnocker(QObject *parent) : QObject(parent), m_socket(new QUdpSocket(this)) {}

void UdpKnocker::knock(const QString &host, quint16 port, const QByteArray &payload)
{
    QHostAddress address;
    if (address.setAddress(host)) {
        m_socket->writeDatagram(payload, address, port);
        return;
    }
    // A name is resolved without blocking the window; the datagram goes as soon as the answer is there.
    QHostInfo::lookupHost(host, this, [this, port, payload](const QHostInfo &info) {
        if (const std::optional<QHostAddress> a = firstIPv4(info.addresses()))
            m_socket->writeDatagram(payload, *a, port);
    });
}
