#pragma once

#include "connect/Knocker.h"

// The window's knocker looks a host name up in the background and sends when the answer comes; a command that
// ends right after the tool's start would end before that. This one looks the name up first, then knocks through
// the other with the address. A name that does not resolve is not knocked, as a failed knock never stops the start.
class ResolvingKnocker : public Knocker
{
public:
    explicit ResolvingKnocker(Knocker &inner) : m_inner(inner) {}
    void knock(const QString &host, quint16 port, const QByteArray &payload) override;

private:
    Knocker &m_inner;
};
