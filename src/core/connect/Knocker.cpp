#include "core/connect/Knocker.h"

#include "platform/Logging.h"

#include <QHostInfo>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

std::optional<QHostAddress> Knocker::firstIPv4(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &a : addresses)
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    return std::nullopt;
}

UdpKnocker::UdpKnocker(QObject *parent) : QObject(parent), m_socket(new QUdpSocket(this)) {}

void UdpKnocker::knock(const QString &host, quint16 port, const QByteArray &payload, std::function<void()> then)
{
    QHostAddress address;
    // The payload is the knock password: only where it went is told.
    if (address.setAddress(host)) {
        m_socket->writeDatagram(payload, address, port);
        qCInfo(logConnect) << "knock sent to" << address << "port" << port;
        then();
        return;
    }
    // A name is looked up without blocking the window; whichever comes first, the answer or the time limit, lets
    // the tool start, the knock sent before it when there is an address to send to.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    const auto finish = [pending] {
        if (!*pending)
            return;
        const std::function<void()> start = std::move(*pending);
        *pending = nullptr;
        start();
    };
    const int lookup = QHostInfo::lookupHost(host, this, [this, port, payload, pending, finish](const QHostInfo &info) {
        if (!*pending)
            return; // the time ran out: the tool has started without the knock
        if (const std::optional<QHostAddress> a = firstIPv4(info.addresses())) {
            m_socket->writeDatagram(payload, *a, port);
            qCInfo(logConnect) << "knock sent to" << *a << "port" << port << "for" << info.hostName();
        } else {
            qCInfo(logConnect) << "knock not sent: no IPv4 address for" << info.hostName();
        }
        finish();
    });
    QTimer::singleShot(LookupTimeoutMs, this, [lookup, pending, finish] {
        if (!*pending)
            return;
        QHostInfo::abortHostLookup(lookup);
        qCInfo(logConnect) << "knock not sent: the name was not looked up in time";
        finish();
    });
}
