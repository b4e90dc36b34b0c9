#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "connect/Connection.h"
#include "connect/Dispatcher.h"
#include "connect/Knocker.h"
#include "connect/ToolFinder.h"
#include "platform/SecretFifo.h"
#include "platform/ToolLauncher.h"
#include "vault/CodePage936.h"
#include "vault/VaultDatabase.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace Cli::Commands {

// OpenSSH in this terminal, in the foreground: the way to reach a host from a shell. The knock goes first when a
// knock password is set; the password reaches ssh through the askpass helper, once; ssh's exit code is ours.
ExitCode ssh(CommandContext &context)
{
    const CommandLine &line = context.line();
    std::optional<int> index;
    if (line.isSet(QStringLiteral("address"))) {
        bool ok = false;
        index = line.value(QStringLiteral("address")).toInt(&ok);
        if (!ok || *index < 1)
            return context.fail(Usage, QStringLiteral("--address 需要地址的序号，从 1 起。"));
    }
    Session &session = context.session();
    const auto readKnockPassword = [&context, &session] {
        if (const std::optional<LoginRow> login = context.vault().readLogin(); login && !login->miao.isEmpty())
            session.KnockPassword = login->miao;
        return Done;
    };
    const QString &name = line.argument(1);
    std::optional<CommandContext::LoadedEntry> entry;
    if (const ExitCode rc = context.loadEntry(name, entry, readKnockPassword))
        return rc;
    const Entries::Fields &f = entry->fields;
    const QStringList offered = Connection::splitAddresses(f.ip).mid(0, 3);
    if (index && *index > offered.size())
        return context.fail(Usage, QStringLiteral("条目“%1”只有 %2 个地址可选。").arg(name).arg(offered.size()));
    const QString address = offered.at(index.value_or(1) - 1);
    // An ssh entry's port is its SSH port; another type's (WinBox 8291, RDP 3389) is not.
    Connection::Address target = Connection::parseAddress(address, QStringLiteral("22"));
    if (f.type != QStringLiteral("ssh"))
        target.port = QStringLiteral("22");

    const ToolFinder::Search &search = context.env().toolSearch;
    const QString ssh = ToolFinder::findExecutable(QStringLiteral("ssh"), search.path);
    if (ssh.isEmpty())
        return context.fail(Failed, QStringLiteral("PATH 中没有找到 ssh。"));
    if (ToolFinder::findExecutable(search.askpass, {}).isEmpty())
        return context.fail(Failed, QStringLiteral("没有找到密码助手 %1。").arg(search.askpass));

    if (!session.KnockPassword.isEmpty()) {
        if (const std::optional<QString> host = Connection::knockHost(address)) {
            bool sent = false;
            context.env().knocker.knock(*host, context.env().knockPort.value_or(Connection::DefaultKnockPort),
                                        CodePage936::encode(session.KnockPassword), [&sent] { sent = true; });
            while (!sent)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    // Withdrawn when ssh ends; until then the user may be reading an unknown host key's fingerprint.
    const QString channel = SecretFifo::offer(f.password.toUtf8(), Dispatcher::TerminalHandOverMs);
    if (channel.isEmpty())
        return context.fail(Failed, QStringLiteral("无法在运行目录中为 ssh 准备密码通道。"));
    ToolLauncher::Options options;
    options.environment = {QStringLiteral("SSH_ASKPASS=") + search.askpass, QStringLiteral("SSH_ASKPASS_REQUIRE=force"),
                           QString::fromLatin1(SecretFifo::AskpassVariable) + u'=' + channel};
    const int code = context.env().launcher.run(ssh, Connection::sshArguments(target, f.user, line.rest()), options);
    // ssh asked for the password once at most: one it never asked for is not left waiting.
    SecretFifo::withdrawAll();
    if (code < 0)
        return context.fail(Failed, QStringLiteral("无法运行 %1。").arg(ssh));
    return ExitCode(code);
}

} // namespace Cli::Commands
