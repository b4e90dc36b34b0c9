#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Terminal.h"
#include "cli/TerminalDialogs.h"
#include "core/connect/Connection.h"
#include "core/connect/Dispatcher.h"
#include "core/connect/Knocker.h"
#include "core/connect/ToolFinder.h"
#include "core/interchange/ImportPlan.h"
#include "core/vault/CodePage936.h"
#include "core/vault/VaultDatabase.h"
#include "platform/Logging.h"
#include "platform/SecretFifo.h"
#include "platform/ToolLauncher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace Cli::Commands {

namespace {

// The RDP options window's sizes: "1024x768" (or "1024*768") … and "full".
std::optional<QStringList> rdpSwitches(const QString &size)
{
    QString wanted = size.trimmed().toLower();
    wanted.replace(u'x', u'*');
    for (const Connection::RdpSize &s : Connection::rdpSizes()) {
        const bool full = s.objectName == QStringLiteral("全屏");
        if (wanted == s.caption || (full && wanted == QStringLiteral("full")))
            return s.switches;
    }
    return std::nullopt;
}

// --address N picks one of the addresses offered, counted from 1.
ExitCode readAddressIndex(CommandContext &context, std::optional<int> &index)
{
    const CommandLine &line = context.line();
    if (!line.isSet(QStringLiteral("address")))
        return Done;
    bool ok = false;
    index = line.value(QStringLiteral("address")).toInt(&ok);
    if (!ok || *index < 1)
        return context.fail(Usage, QCoreApplication::translate("Commands", "--address 需要地址的序号，从 1 起。"));
    return Done;
}

// The named entry; as the main window starts, knocking is on when a knock password is set.
ExitCode loadForConnecting(CommandContext &context, std::optional<CommandContext::LoadedEntry> &entry)
{
    Session &session = context.session();
    const auto readKnockPassword = [&context, &session] {
        session.KnockPassword = context.store().knockPassword();
        return Done;
    };
    return context.loadEntry(context.line().argument(1), entry, readKnockPassword);
}

// The window offers at most three addresses as buttons; --address picks one of them.
ExitCode offeredAddresses(CommandContext &context, const Entries::Fields &f, const std::optional<int> &index,
                          QStringList &offered)
{
    offered = Connection::splitAddresses(f.ip).mid(0, 3);
    if (index && *index > offered.size())
        return context.fail(Usage, QCoreApplication::translate("Commands", "条目“%1”只有 %2 个地址可选。")
                                       .arg(context.line().argument(1))
                                       .arg(offered.size()));
    return Done;
}

} // namespace

// The double-click of the main window: the same dispatcher with the same presence test, knock and start. The
// address choice and the RDP options are windows there; here --address and --rdp-size answer them.
ExitCode connect(CommandContext &context)
{
    const CommandLine &line = context.line();
    std::optional<int> index;
    if (const ExitCode rc = readAddressIndex(context, index))
        return rc;
    std::optional<QStringList> switches;
    if (line.isSet(QStringLiteral("rdp-size"))) {
        switches = rdpSwitches(line.value(QStringLiteral("rdp-size")));
        if (!switches)
            return context.fail(Usage,
                                QCoreApplication::translate(
                                    "Commands", "--rdp-size 可以是 1024x768、1280x800、1366x768、1400x900 或 full。"));
    }
    Session &session = context.session();
    const QString &name = line.argument(1);
    std::optional<CommandContext::LoadedEntry> entry;
    if (const ExitCode rc = loadForConnecting(context, entry))
        return rc;
    const Entries::Fields &f = entry->fields;
    const std::optional<Connection::Type> type = Connection::typeOf(f.type);
    if (!type)
        return context.fail(
            Failed, QCoreApplication::translate("Commands", "条目“%1”的类型“%2”不是 %3 之一，无法连接。")
                        .arg(name, ImportPlan::shown(f.type),
                             Entries::Types.join(QCoreApplication::translate("Commands", "、", "list separator"))));
    QStringList offered;
    if (const ExitCode rc = offeredAddresses(context, f, index, offered))
        return rc;

    // The dispatcher's plain question is whether to use the background desktop: yes unless a size was asked for.
    // Whether to trust a server's changed certificate only the user at the terminal answers.
    Terminal *terminal = context.env().terminal;
    TerminalDialogs dialogs(
        context.err(), [&switches](const QString &) { return !switches; }, {},
        [terminal](const QString &prompt) { return terminal ? terminal->readLine(prompt, true) : std::nullopt; });
    Dispatcher dispatcher(session, dialogs, context.env().launcher, context.env().knocker);
    if (context.env().knockPort)
        dispatcher.setKnockPort(*context.env().knockPort);
    dispatcher.setToolSearch(context.env().toolSearch);
    dispatcher.setNotice([&context](const QString &text) { context.err() << text << Qt::endl; });
    for (const Dispatcher::Request &request : dispatcher.doubleClick(f.name, f.type)) {
        if (request.kind == Dispatcher::Request::Kind::RdpOptions) {
            dispatcher.startRdp2(request.rdp, *switches);
            continue;
        }
        const int chosen = index.value_or(1);
        if (!index) {
            QStringList others;
            for (qsizetype i = 1; i < request.addresses.size(); ++i)
                others << QStringLiteral("%1 %2").arg(i + 1).arg(ImportPlan::shown(request.addresses[i]));
            context.err() << QCoreApplication::translate(
                                 "Commands", "条目有多个地址，连接第 1 个：%1。其他：%2（用 --address N 选择）。")
                                 .arg(ImportPlan::shown(request.addresses.front()),
                                      others.join(QCoreApplication::translate("Commands", "，", "list separator")))
                          << Qt::endl;
        }
        if (const auto rdp = dispatcher.launch(request.type, request.addresses.at(chosen - 1), request.user,
                                               request.password, request.jumps))
            dispatcher.startRdp2(*rdp, *switches);
    }
    // A tool waits for its knock to leave (a name being looked up); the command ends once it has started and has
    // read its password, and FreeRDP once it is connected or has failed. Through jump hosts the forward is ours: the
    // command stays until the tool it serves has ended, and ends it then.
    while (dispatcher.pendingStarts() > 0 || dispatcher.pendingHandOvers() > 0 || Dispatcher::openForwards() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Everything the dispatcher says but a note is a failure: a missing tool, a value it cannot decode, a start
    // that failed.
    if (dialogs.saidAnything())
        return Failed;
    // The launcher in the program folder needs its files for a moment; FreeRDP has none.
    const std::optional<ToolFinder::Found> rdp =
        ToolFinder::find(session.AppDir, Connection::Type::Rdp, false, context.env().toolSearch);
    if (*type == Connection::Type::Rdp && !switches && context.env().rdpCleanUpWaitMs > 0 &&
        !(rdp && rdp->kind == ToolFinder::Kind::FreeRdp)) {
        QEventLoop wait;
        QTimer::singleShot(context.env().rdpCleanUpWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return Done;
}

// OpenSSH in this terminal, in the foreground: the way to reach a host from a shell. The knock goes first when a
// knock password is set; the password reaches ssh through the askpass helper, once; ssh's exit code is ours.
ExitCode ssh(CommandContext &context)
{
    const CommandLine &line = context.line();
    std::optional<int> index;
    if (const ExitCode rc = readAddressIndex(context, index))
        return rc;
    Session &session = context.session();
    std::optional<CommandContext::LoadedEntry> entry;
    if (const ExitCode rc = loadForConnecting(context, entry))
        return rc;
    const Entries::Fields &f = entry->fields;
    QStringList offered;
    if (const ExitCode rc = offeredAddresses(context, f, index, offered))
        return rc;
    const QString address = offered.at(index.value_or(1) - 1);
    if (const std::optional<QString> refused = Connection::refusedConnection(address, f.user))
        return context.fail(Failed, ImportPlan::shown(*refused));
    QString refusal;
    const Connection::Chain jumps = Dispatcher::jumpChain(context.store(), f.name, f.type, f.via, refusal);
    if (!refusal.isEmpty())
        return context.fail(Failed, ImportPlan::shown(refusal));
    for (const Connection::Hop &hop : jumps)
        if (const std::optional<QString> refused = Connection::refusedJump(hop))
            return context.fail(Failed, ImportPlan::shown(*refused));
    // An ssh entry's port is its SSH port; another type's (WinBox 8291, RDP 3389) is not.
    Connection::Address target = Connection::parseAddress(address, QStringLiteral("22"));
    if (f.type != QStringLiteral("ssh"))
        target.port = QStringLiteral("22");

    const ToolFinder::Search &search = context.env().toolSearch;
    const QString ssh = ToolFinder::findExecutable(QStringLiteral("ssh"), search.path);
    if (ssh.isEmpty())
        return context.fail(Failed, QCoreApplication::translate("Commands", "PATH 中没有找到 ssh。"));
    if (ToolFinder::findExecutable(search.askpass, {}).isEmpty())
        return context.fail(Failed,
                            QCoreApplication::translate("Commands", "没有找到密码助手 %1。").arg(search.askpass));

    // The knock would not reach a router behind a jump host.
    if (!session.KnockPassword.isEmpty() && jumps.isEmpty()) {
        if (const std::optional<QString> host = Connection::knockHost(address)) {
            bool sent = false;
            context.env().knocker.knock(*host, context.env().knockPort.value_or(Connection::DefaultKnockPort),
                                        CodePage936::encode(session.KnockPassword), [&sent] { sent = true; });
            while (!sent)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    // Withdrawn when ssh ends; until then the user may be reading an unknown host key's fingerprint. The target's
    // password goes to the ssh we start, each jump host's to the ssh that reaches it, outward from the last.
    QList<ToolFinder::Search::Answer> answers;
    QStringList secrets{f.password, session.KnockPassword};
    QList<bool> read(jumps.size() + 1, false);
    const auto offer = [&answers, &read](const QString &secret, const QString &user, const QString &host) {
        const qsizetype depth = answers.size();
        const QString channel = SecretFifo::offer(secret.toUtf8(), Dispatcher::TerminalHandOverMs,
                                                  [&read, depth](bool wasRead) { read[depth] = wasRead; });
        answers.push_back({channel, user, host});
        return !channel.isEmpty();
    };
    bool pipes = offer(f.password, f.user, target.host);
    for (qsizetype i = jumps.size() - 1; i >= 0; --i) {
        pipes = offer(jumps[i].password, jumps[i].user, jumps[i].address.host) && pipes;
        secrets << jumps[i].password;
    }
    if (!pipes) {
        SecretFifo::withdrawAll();
        return context.fail(Failed, QCoreApplication::translate("Commands", "无法在运行目录中为 ssh 准备密码通道。"));
    }
    ToolLauncher::Options options;
    options.environment = search.askpassEnvironment(answers);
    const QStringList arguments = Connection::sshArguments(target, f.user, line.rest(), jumps);
    qCInfo(logConnect) << "run" << ssh << "arguments" << Logging::maskedArguments(arguments, secrets) << "environment"
                       << Logging::maskedArguments(options.environment, secrets);
    const int code = context.env().launcher.run(ssh, arguments, options);
    // ssh asked for the password once at most: one it never asked for is not left waiting.
    SecretFifo::withdrawAll();
    if (code < 0)
        return context.fail(Failed, QCoreApplication::translate("Commands", "无法运行 %1。").arg(ssh));
    // ssh names a host that refused it by its address; through jump hosts the user learns which entry that was: the
    // first one reached past the last whose password was taken.
    if (code == 255 && !jumps.isEmpty()) {
        for (qsizetype i = 0; i < jumps.size(); ++i) {
            const qsizetype depth = jumps.size() - i; // answers: 0 the target, then the jump hosts outward
            const bool nextRead = i + 1 < jumps.size() ? read[depth - 1] : read[0];
            if (read[depth] && !nextRead) {
                context.err() << QCoreApplication::translate(
                                     "Commands",
                                     "ssh 没有越过跳板“%1”（%2）：它的用户名或密码不对，或它没能连到下一站。")
                                     .arg(ImportPlan::shown(jumps[i].name),
                                          ImportPlan::shown(jumps[i].user + u'@' + jumps[i].address.host))
                              << Qt::endl;
                break;
            }
        }
    }
    return ExitCode(code);
}

} // namespace Cli::Commands
