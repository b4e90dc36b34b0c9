#include "connect/Knocker.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>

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
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                m_socket->writeDatagram(payload, a, port);
                return;
            }
        }
    });
}
