#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QUdpSocket;

// Sends the knock: one UDP datagram whose payload is exactly the knock password's bytes, then runs `then`, which
// starts the tool: the router must have the knock before the tool's first packet. Nothing comes back, and a failure
// (an unknown name, no answer in time, no route) sends nothing and still runs `then`, so the tool always starts.
class Knocker
{
public:
    // The longest a name lookup may hold up the tool's start.
    static constexpr int LookupTimeoutMs = 2000;

    virtual ~Knocker() = default;
    // `then` runs at once for an address, after the lookup for a name (at most LookupTimeoutMs later), never twice.
    virtual void knock(const QString &host, quint16 port, const QByteArray &payload, std::function<void()> then) = 0;

    // The knock is an IPv4 datagram: a name is knocked at the first IPv4 address it resolves to.
    static std::optional<QHostAddress> firstIPv4(const QList<QHostAddress> &addresses);
};

class UdpKnocker : public QObject, public Knocker
{
    Q_OBJECT

public:
    explicit UdpKnocker(QObject *parent = nullptr);
    void knock(const QString &host, quint16 port, const QByteArray &payload, std::function<void()> then) override;

private:
    QUdpSocket *m_socket;
};
