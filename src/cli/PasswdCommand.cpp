#include "cli/CommandContext.h"
#include "cli/Commands.h"
#include "cli/TerminalDialogs.h"
#include "core/security/MasterPassword.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>

namespace Cli::Commands {

// The window's master password change with its prompts, rules, messages and one transaction; the prompts read the
// answers after the master password.
ExitCode passwd(CommandContext &context)
{
    const QString &appDir = context.session().AppDir;
    // One change at a time, and the right one named: a second passwd also finds the first holding the window's lock.
    SingleInstance change(appDir, QStringLiteral("passwd"));
    if (!change.tryLock())
        return context.fail(
            Failed, QCoreApplication::translate("Commands",
                                                "另一个 passwd 命令正在修改这个数据文件的主密码，请等它结束后再试。"));
    // An open window keeps the old keys and would go on writing under them; it also must not start mid-change.
    SingleInstance window(appDir);
    if (!window.tryLock())
        return context.fail(
            Failed, QCoreApplication::translate("Commands", "窗口程序正在使用该数据文件，请先关闭它再修改密码。"));
    if (const ExitCode rc = context.unlock())
        return rc;
    TerminalDialogs dialogs(
        context.err(), [](const QString &) { return false; },
        [&context](const QString &prompt) {
            return context.readAnswer(QCoreApplication::translate("Commands", "%1：").arg(prompt), prompt)
                .value_or(QString());
        });
    switch (MasterPassword::run(context.store(), dialogs)) {
    case MasterPassword::Outcome::Changed:
        return Done;
    case MasterPassword::Outcome::WrongPassword:
    case MasterPassword::Outcome::ChangedElsewhere:
        return Locked;
    case MasterPassword::Outcome::Failed:
        return Failed;
    case MasterPassword::Outcome::Cancelled:
    case MasterPassword::Outcome::Refused:
        break;
    }
    return Usage;
}

} // namespace Cli::Commands
