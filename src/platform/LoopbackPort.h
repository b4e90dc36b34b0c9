#pragma once

#include <QtGlobal>

#include <optional>

// Ports on 127.0.0.1 for a forward of ours.
namespace LoopbackPort {

// `preferred` when nothing listens on it (a port below 1024 is never free to us), else a port the system has free;
// nothing when none can be had. Another program may take it before the forward does: the forward then fails.
std::optional<quint16> freePort(quint16 preferred);

// Whether something listens on 127.0.0.1:port, seen without connecting to it (a connection would go through a
// forward to its target).
bool listening(quint16 port);

} // namespace LoopbackPort
