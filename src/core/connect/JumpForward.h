#pragma once

#include "core/connect/Connection.h"
#include "core/connect/ToolFinder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ToolLauncher;

// A local forward through jump hosts, for the tools that cannot go through them themselves (Remote Desktop,
// WinBox): ssh -N -L 127.0.0.1:PORT:TARGET:TPORT through the chain, every jump host's password through the askpass
// helper, each from a pipe of its own. It lives until stop(), until ssh ends, or until the program ends.
class JumpForward : public std::enable_shared_from_this<JumpForward>
{
public:
    // Told once: the forwarded address (127.0.0.1 and the port), or why there is none (in the user's language). The
    // host keys ssh met for the first time and kept are in `firstKeys` (ssh's own lines).
    using Ready = std::function<void(const std::optional<Connection::Address> &local, const QString &failure,
                                     const QStringList &firstKeys)>;

    // How long ssh may take to reach the last jump host and listen.
    static constexpr int ReadyMs = 60000;

    // Where the forward listens. A Unix socket in the user's runtime folder, owner-only, is for us alone; a port on
    // 127.0.0.1 is open to every local user while it lasts, for the tools that take nothing else (WinBox).
    enum class Listen { Socket, Port };

    // Starts ssh. A socket is told as its path with the target's port; a port is the target's own where it is free.
    // `ready` is never called from inside open().
    static std::shared_ptr<JumpForward> open(ToolLauncher &launcher, const ToolFinder::Search &search,
                                             const Connection::Chain &jumps, const Connection::Address &target,
                                             Listen listen, Ready ready);

    // Ends ssh, and the forward with it; nothing once it has ended.
    void stop();
    bool running() const { return m_running; }

    // Every forward still open: the program ending does this.
    static void stopAll();
    // The forwards still open.
    static int openCount();

private:
    JumpForward() = default;
    bool listening() const;
    void ended();
    void fail(const QString &failure);
    void tell(const std::optional<Connection::Address> &local, const QString &failure);
    QString whyItEnded(int exitCode) const;

    Connection::Chain m_jumps;
    Connection::Address m_target;
    quint16 m_port = 0; // Listen::Port
    QString m_socket;   // Listen::Socket: its path
    Ready m_ready;
    std::function<void()> m_stop;
    bool m_running = false;
    QStringList m_lines;     // what ssh wrote until the forward was ready
    QStringList m_firstKeys; // "Permanently added" lines
};
