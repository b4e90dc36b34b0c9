/*
 * Runs an ssh process that forwards a local port or Unix socket to a target through a chain of
 * jump hosts, and tells the caller once whether it came up. Opening checks the hops and tools,
 * offers the passwords, starts ssh and then polls until it listens. Success, the end of ssh and a
 * timeout all end in one function that uses up the caller's callback, so the first of them decides
 * what is reported. A list of weak pointers shared by all forwards lets them be counted or stopped
 * together.
 */
#include "core/connect/JumpForward.h"

#include "platform/Logging.h"
#include "platform/LoopbackPort.h"
#include "platform/SecretFifo.h"
#include "platform/ToolLauncher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QTimer>

namespace {

// The pointers are weak so that being listed does not keep a forward alive; users of the list must
// expect entries that no longer lock.
QList<std::weak_ptr<JumpForward>> &opened()
{
    static QList<std::weak_ptr<JumpForward>> forwards;
    return forwards;
}

// Hops in the order they are passed through, for messages: two named a and b give "a → b".
QString names(const Connection::Chain &jumps)
{
    QStringList out;
    for (const Connection::Hop &hop : jumps)
        out << hop.name;
    return out.join(QStringLiteral(" → "));
}

} // namespace

std::shared_ptr<JumpForward> JumpForward::open(ToolLauncher &launcher, const ToolFinder::Search &search,
                                               const Connection::Chain &jumps, const Connection::Address &target,
                                               Listen listen, Ready ready)
{
    std::shared_ptr<JumpForward> forward(new JumpForward);
    forward->m_jumps = jumps;
    forward->m_target = target;
    forward->m_ready = std::move(ready);
    // Failures found here are reported from the event loop, so `ready` does not run before the
    // caller has the returned pointer. The queued lambda holds the forward until then.
    const auto failLater = [forward](const QString &failure) {
        QTimer::singleShot(0, [forward, failure] { forward->fail(failure); });
        return forward;
    };
    for (const Connection::Hop &hop : jumps)
        if (const std::optional<QString> refused = Connection::refusedJump(hop))
            return failLater(*refused);
    const QString ssh = ToolFinder::findExecutable(QStringLiteral("ssh"), search.path);
    if (ssh.isEmpty())
        return failLater(QCoreApplication::translate("JumpForward", "PATH 中没有找到 ssh，无法经跳板连接。"));
    if (ToolFinder::findExecutable(search.askpass, {}).isEmpty())
        return failLater(
            QCoreApplication::translate("JumpForward", "没有找到密码助手 %1，无法经跳板连接。").arg(search.askpass));
    QString listenAt;
    if (listen == Listen::Socket) {
        const QString folder = SecretFifo::runtimeFolder();
        if (folder.isEmpty())
            return failLater(
                QCoreApplication::translate("JumpForward", "无法在运行目录中为 ssh 准备密码通道，未启动连接。"));
        // 64 random bits as 16 hex digits, padded with zeros (255 becomes 00000000000000ff), so
        // that forwards open at the same time get different socket names.
        forward->m_socket =
            folder +
            QStringLiteral("/kestrova-%1.sock").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        listenAt = forward->m_socket;
    } else {
        const std::optional<quint16> port = LoopbackPort::freePort(target.port.toUShort());
        if (!port)
            return failLater(QCoreApplication::translate("JumpForward", "本机没有空闲的端口可供经跳板转发。"));
        forward->m_port = *port;
        listenAt = QStringLiteral("127.0.0.1:%1").arg(*port);
    }

    // ssh asks for the last jump host's password itself, and the ssh it starts for each one before it: the
    // answers go outward from the last.
    QList<ToolFinder::Search::Answer> answers;
    // For jumps A, B, C this offers the passwords of C, B, A, in that order.
    for (qsizetype i = jumps.size() - 1; i >= 0; --i) {
        const Connection::Hop &hop = jumps[i];
        const QString channel = SecretFifo::offer(hop.password.toUtf8(), ReadyMs);
        if (channel.isEmpty())
            return failLater(
                QCoreApplication::translate("JumpForward", "无法在运行目录中为 ssh 准备密码通道，未启动连接。"));
        answers.push_back({channel, hop.user, hop.address.host});
    }
    ToolLauncher::Options options;
    // Nobody is at a terminal to answer ssh: a host key met for the first time is kept (and said), a changed one
    // refused by ssh.
    options.environment = search.askpassEnvironment(answers) << QStringLiteral("KESTROVA_ASKPASS_NEW_HOST_KEY=yes");
    options.watchMs = ReadyMs;
    // The output and timer callbacks hold the forward weakly; only the callback for ssh's end owns
    // it.
    const std::weak_ptr<JumpForward> weak = forward;
    options.outputLine = [weak](const QByteArray &line) {
        const std::shared_ptr<JumpForward> f = weak.lock();
        if (!f)
            return;
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (text.isEmpty())
            return;
        // Kept apart from m_lines, whose oldest lines are dropped, so a newly stored host key
        // still reaches `ready`.
        if (text.contains(QStringLiteral("Permanently added")))
            f->m_firstKeys << text;
        f->m_lines << text;
        // A 41st line pushes out the oldest: enough remains to explain a failure while a long
        // session does not grow the list.
        if (f->m_lines.size() > 40)
            f->m_lines.removeFirst();
    };
    // ssh's end holds the forward: nothing else need keep it.
    options.ended = [f = forward](int exitCode) {
        qCInfo(logConnect) << "the forward to" << f->m_target.host << "ended with exit code" << exitCode;
        // State and socket are cleared before the caller hears of it. If the forward had already
        // been reported ready, the fail() after this does nothing.
        f->ended();
        f->fail(f->whyItEnded(exitCode));
    };
    // The launcher gets the address of a member, so the forward must outlive its use; the `ended`
    // callback above keeps it alive.
    options.stop = &forward->m_stop;
    const QStringList arguments = Connection::forwardArguments(jumps, listenAt, target);
    QStringList secrets;
    for (const Connection::Hop &hop : jumps)
        secrets << hop.password;
    qCInfo(logConnect) << "forward through" << jumps.size() << "jump hosts:" << ssh
                       << Logging::maskedArguments(arguments, secrets);
    if (!launcher.startWith(ssh, arguments, QString(), options))
        return failLater(QCoreApplication::translate("JumpForward", "无法启动 %1。").arg(ssh));
    forward->m_running = true;
    opened() << forward;

    // Ready once ssh listens on the port; a connection to see it would already go through to the target.
    auto *timer = new QTimer;
    // Shared because the timer's lambda runs long after open() has returned.
    auto age = std::make_shared<QElapsedTimer>();
    age->start();
    QObject::connect(timer, &QTimer::timeout, timer, [weak, timer, age] {
        const std::shared_ptr<JumpForward> f = weak.lock();
        // An empty m_ready means the outcome has been told, for instance because ssh ended early,
        // so polling stops.
        if (!f || !f->m_ready) {
            timer->deleteLater();
            return;
        }
        // m_running is checked too, as something else could be listening on the port after ssh has
        // gone. For a socket, the address carries its path as host and the target's own port.
        if (f->m_running && f->listening()) {
            timer->deleteLater();
            f->tell(f->m_socket.isEmpty() ? Connection::Address{QStringLiteral("127.0.0.1"), QString::number(f->m_port)}
                                          : Connection::Address{f->m_socket, f->m_target.port},
                    QString());
        } else if (age->elapsed() > ReadyMs) {
            timer->deleteLater();
            f->stop();
            f->fail(QCoreApplication::translate("JumpForward", "经跳板 %1 的转发在 %2 秒内没有建立。")
                        .arg(names(f->m_jumps), QString::number(ReadyMs / 1000)));
        }
    });
    timer->start(100);
    return forward;
}

bool JumpForward::listening() const
{
    // An empty m_socket marks a forward that listens on a port.
    if (m_socket.isEmpty())
        return LoopbackPort::listening(m_port);
    const QFileInfo socket(m_socket);
    // A Unix socket exists but is neither a regular file nor a directory.
    return socket.exists() && !socket.isFile() && !socket.isDir();
}

void JumpForward::ended()
{
    m_running = false;
    m_stop = {};
    // ssh leaves its socket behind.
    if (!m_socket.isEmpty())
        QFile::remove(m_socket);
}

void JumpForward::stop()
{
    // Emptied before the call, so a second or nested stop() does not call it again. m_running
    // stays true until ssh's end is reported, and openCount() goes by that.
    if (auto stop = std::exchange(m_stop, {}))
        stop();
    // Gone at once: at the program's end nobody waits for ssh to go.
    if (!m_socket.isEmpty())
        QFile::remove(m_socket);
}

void JumpForward::stopAll()
{
    // The list is taken out whole first, so nothing that happens during a stop can change it under
    // the loop.
    for (const std::weak_ptr<JumpForward> &weak : std::exchange(opened(), {}))
        if (const std::shared_ptr<JumpForward> f = weak.lock())
            f->stop();
}

int JumpForward::openCount()
{
    QList<std::weak_ptr<JumpForward>> &list = opened();
    // Counting also prunes: entries that are gone or whose ssh has ended leave the list here. A
    // forward still waiting to listen counts as open.
    list.removeIf([](const std::weak_ptr<JumpForward> &weak) {
        const std::shared_ptr<JumpForward> f = weak.lock();
        return !f || !f->m_running;
    });
    return int(list.size());
}

void JumpForward::fail(const QString &failure)
{
    tell(std::nullopt, failure);
}

void JumpForward::tell(const std::optional<Connection::Address> &local, const QString &failure)
{
    // Taking the callback out before calling it makes the report happen once, even if the callback
    // leads back here. First-time host keys go along on failure as well as on success.
    if (auto ready = std::exchange(m_ready, {}))
        ready(local, failure, m_firstKeys);
}

QString JumpForward::whyItEnded(int exitCode) const
{
    // ssh names the host that refused a password "user@host"; the user knows it by its entry's name.
    for (const Connection::Hop &hop : m_jumps) {
        const QString whom = hop.user + u'@' + hop.address.host.toLower() + QStringLiteral(": Permission denied");
        for (const QString &line : m_lines)
            if (line.startsWith(whom))
                return QCoreApplication::translate("JumpForward", "跳板“%1”拒绝了用户名或密码：%2").arg(hop.name, line);
    }
    // No refusal was recognised, so ssh's last line stands as the reason; it is empty if ssh said
    // nothing.
    const QString last = m_lines.isEmpty() ? QString() : m_lines.last();
    return QCoreApplication::translate("JumpForward", "经跳板 %1 到 %2 的转发没有建立（ssh 退出码 %3）：%4")
        .arg(names(m_jumps), m_target.host + u':' + m_target.port, QString::number(exitCode), last);
}
