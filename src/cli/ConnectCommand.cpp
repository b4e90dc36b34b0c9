#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/TerminalDialogs.h"
#include "connect/Connection.h"
#include "connect/Dispatcher.h"
#include "vault/VaultDatabase.h"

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

} // namespace

// The double-click of the main window: the same dispatcher with the same presence test, knock and start. The
// address choice and the RDP options are windows there; here --address and --rdp-size answer them.
ExitCode connect(CommandContext &context)
{
    const CommandLine &line = context.line();
    std::optional<int> index;
    if (line.isSet(QStringLiteral("address"))) {
        bool ok = false;
        index = line.value(QStringLiteral("address")).toInt(&ok);
        if (!ok || *index < 1)
            return context.fail(Usage, QStringLiteral("--address 需要地址的序号，从 1 起。"));
    }
    std::optional<QStringList> switches;
    if (line.isSet(QStringLiteral("rdp-size"))) {
        switches = rdpSwitches(line.value(QStringLiteral("rdp-size")));
        if (!switches)
            return context.fail(Usage,
                                QStringLiteral("--rdp-size 可以是 1024x768、1280x800、1366x768、1400x900 或 full。"));
    }
    Session &session = context.session();
    // As the main window starts: knocking is on when a knock password is set.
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
    const std::optional<Connection::Type> type = Connection::typeOf(f.type);
    if (!type)
        return context.fail(Failed, QStringLiteral("条目“%1”的类型“%2”不是 %3 之一，无法连接。")
                                        .arg(name, f.type, Entries::Types.join(QStringLiteral("、"))));
    // The window offers at most three addresses as buttons; --address picks one of them.
    const QStringList offered = Connection::splitAddresses(f.ip).mid(0, 3);
    if (index && *index > offered.size())
        return context.fail(Usage, QStringLiteral("条目“%1”只有 %2 个地址可选。").arg(name).arg(offered.size()));

    // The dispatcher's one question is whether to use the background desktop: yes unless a size was asked for.
    TerminalDialogs dialogs(context.err(), [&switches](const QString &) { return !switches; });
    Dispatcher dispatcher(session, dialogs, context.env().launcher, context.env().knocker);
    if (context.env().knockPort)
        dispatcher.setKnockPort(*context.env().knockPort);
    dispatcher.setToolSearch(context.env().toolSearch);
    for (const Dispatcher::Request &request : dispatcher.doubleClick(f.name, f.type)) {
        if (request.kind == Dispatcher::Request::Kind::RdpOptions) {
            dispatcher.startRdp2(request.rdp, *switches);
            continue;
        }
        const int chosen = index.value_or(1);
        if (!index) {
            QStringList others;
            for (qsizetype i = 1; i < request.addresses.size(); ++i)
                others << QStringLiteral("%1 %2").arg(i + 1).arg(request.addresses[i]);
            context.err() << QStringLiteral("条目有多个地址，连接第 1 个：%1。其他：%2（用 --address N 选择）。")
                                 .arg(request.addresses.front(), others.join(QStringLiteral("，")))
                          << Qt::endl;
        }
        if (const auto rdp =
                dispatcher.launch(request.type, request.addresses.at(chosen - 1), request.user, request.password))
            dispatcher.startRdp2(*rdp, *switches);
    }
    // A tool waits for its knock to leave (a name being looked up); the command ends once it has started, has
    // read its password and has passed its first seconds.
    while (dispatcher.pendingStarts() > 0 || dispatcher.pendingHandOvers() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Everything the dispatcher says is a failure: a missing tool, a value it cannot decode, a start that failed.
    if (dialogs.saidAnything())
        return Failed;
    if (*type == Connection::Type::Rdp && !switches && context.env().rdpCleanUpWaitMs > 0) {
        QEventLoop wait;
        QTimer::singleShot(context.env().rdpCleanUpWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return Done;
}

} // namespace Cli::Commands
