#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QUdpSocket;

// Sends the knock: one UDP datagram whose payload is exactly the knock password's bytes. Nothing comes back and
// a failure (an unknown name, no route) is ignored, so it never holds up the tool's start.
class Knocker
{
public:
    virtual ~Knocker() = default;
    virtual void knock(const QString &host, quint16 port, const QByteArray &payload) = 0;

    // The knock is an IPv4 datagram: a name is knocked at the first IPv4 address it resolves to.
    static std::optional<QHostAddress> firstIPv4(const QList<QHostAddress> &addresses);
};

class UdpKnocker : public QObject, public Knocker
{
    Q_OBJECT

public:
    explicit UdpKnocker(QObject *parent = nullptr);
    void knock(const QString &host, quint16 port, const QByteArray &payload) override;

private:
    QUdpSocket *m_socket;
};
