#include "cli/ResolvingKnocker.h"

#include <QHostAddress>
#include <QHostInfo>

void ResolvingKnocker::knock(const QString &host, quint16 port, const QByteArray &payload)
{
    if (QHostAddress address; address.setAddress(host)) {
        m_inner.knock(host, port, payload);
        return;
    }
    // The knock is an IPv4 datagram: the first IPv4 address of the name, as the window's lookup takes it.
    for (const QHostAddress &a : QHostInfo::fromName(host).addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            m_inner.knock(a.toString(), port, payload);
            return;
        }
    }
}
