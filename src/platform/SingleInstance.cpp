#include "platform/SingleInstance.h"

#include "platform/FileUtil.h"
#include "platform/SecretFifo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// What a second start says; anything else on the socket is ignored.
constexpr char ComeForward[] = "come-forward\n";

} // namespace

SingleInstance::SingleInstance(const QString &appDir, const QString &purpose)
{
    // The program's own runtime folder (the user's, owner-only), chosen without asking QStandardPaths, which warns
    // on standard error where XDG_RUNTIME_DIR is not set (su sessions). The name tells program folders apart.
    // Every run must find the same lock: where the runtime name is taken by another user, the user's own cache
    // folder instead of a folder made for one run.
    QString base = SecretFifo::stableRuntimeFolder();
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/kestrova");
        FileUtil::makeOwnerOnlyFolders(base);
    }
    const QString canonical = QFileInfo(appDir).canonicalFilePath();
    const QByteArray id =
        QCryptographicHash::hash((canonical.isEmpty() ? appDir : canonical).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString suffix = purpose.isEmpty() ? QString() : u'-' + purpose;
    const QString stem = base + QStringLiteral("/kestrova-") + QString::fromLatin1(id) + suffix;
    m_lock = std::make_unique<QLockFile>(stem + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // only a dead owner makes the lock stale, never its age
    m_socketPath = stem + QStringLiteral(".sock");
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryLock()
{
    return m_lock->tryLock(0);
}

bool SingleInstance::listen(std::function<void()> comeForward)
{
    if (!m_lock->isLocked())
        return false;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever holds the lock owns the socket's name: one left by a copy that was killed goes.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        m_server.reset();
        return false;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [server = m_server.get(), comeForward = std::move(comeForward)] {
                         while (QLocalSocket *socket = server->nextPendingConnection()) {
                             QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                             QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, comeForward] {
                                 if (!socket->canReadLine())
                                     return;
                                 const QByteArray line = socket->readLine(64);
                                 socket->disconnectFromServer();
                                 if (line == ComeForward && comeForward)
                                     comeForward();
                             });
                         }
                     });
    return true;
}

bool SingleInstance::askToComeForward(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(ComeForward);
    const bool sent = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}
