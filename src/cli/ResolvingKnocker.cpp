#include "cli/ResolvingKnocker.h"

#include <QHostAddress>
#include <QHostInfo>

void ResolvingKnocker::knock(const QString &host, quint16 port, const QByteArray &payload)
{
    if (QHostAddress address; address.setAddress(host)) {
        m_inner.knock(host, port, payload);
        return;
    }
    // The same address the window's lookup takes, found before the command can end.
    if (const std::optional<QHostAddress> a = firstIPv4(QHostInfo::fromName(host).addresses()))
        m_inner.knock(a->toString(), port, payload);
}
