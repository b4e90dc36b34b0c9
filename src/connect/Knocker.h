#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QUdpSocket;

// Sends the knock: one UDP datagram whose payload is exactly the knock password's bytes. Nothing comes back and
// a failure (an unknown name, no route) is ignored, so it never holds up the tool's start.
class Knocker
{
public:
    virtual ~Knocker() = default;
    virtual void knock(const QString &host, quint16 port, const QByteArray &payload) = 0;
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
