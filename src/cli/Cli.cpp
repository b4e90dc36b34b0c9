#include "cli/Cli.h"

#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "core/session/AppPaths.h"
#include "core/vault/VaultDatabase.h"
#include "platform/TrustStore.h"

#include <QCoreApplication>

namespace Cli {

// Parse, find the vault's folder, run the command; a vault error anywhere ends the command as a failure.
int run(const QStringList &arguments, Environment &env)
{
    CommandLine line;
    CommandContext c(env, line);
    const CommandLine::Parsed parsed = line.parse(arguments);
    if (!parsed.command) {
        (parsed.code == Done ? c.out() : c.err()) << parsed.text;
        return parsed.code;
    }
    QString error;
    const std::optional<AppPaths::Choice> appDir = AppPaths::choose(arguments, env.executableDir, &error);
    if (!appDir)
        return c.fail(Usage, error);
    // where only tells; every other command may make the vault, and the data folder comes first.
    if (parsed.command->run != &Commands::where && !AppPaths::prepare(*appDir, &error))
        return c.fail(Failed, error);
    c.setAppDir(*appDir);
    Session &session = c.session();

    ExitCode rc = Done;
    try {
        rc = parsed.command->run(c);
    } catch (const VaultError &e) {
        rc = c.fail(Failed, e.text());
    }
    // A token deleted after a wrong sign-in, or moved out of the settings file, is gone before the process is.
    env.trust.waitIdle(env.trustWaitMs);
    // A write refused because the master password changed since the unlock: the keys were not the vault's.
    if (session.vault && session.vault->masterPasswordChanged())
        return Locked;
    return rc;
}

namespace {

// Terminal columns: a Chinese character takes two, a Latin letter one.
qsizetype columns(const QString &text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        n += c.unicode() >= 0x1100 ? 2 : 1;
    return n;
}

// Each way of calling each command: its synopsis, then its summary, indented below it; a short synopsis with a
// one-line summary shares its line, the summaries aligned. The table's texts are translated here, the alignment
// measured on what is shown.
QString commandsText()
{
    constexpr qsizetype SummaryColumn = 25;
    const QString synopsisIndent(6, u' '), summaryIndent(8, u' ');
    QString text;
    for (const CommandLine::Command &c : CommandLine::commands()) {
        for (const CommandLine::Help &u : c.help) {
            const QString synopsis =
                u.synopsis ? c.name + u' ' + QCoreApplication::translate("CommandLine", u.synopsis) : c.name;
            const QString summary = QCoreApplication::translate("CommandLine", u.summary);
            if (!synopsis.contains(u'\n') && !summary.contains(u'\n') && columns(synopsis) < SummaryColumn) {
                text += QStringLiteral("  ") + synopsis + QString(SummaryColumn - columns(synopsis), u' ') + summary +
                        u'\n';
                continue;
            }
            text +=
                QStringLiteral("  ") + QString(synopsis).replace(QStringLiteral("\n"), u'\n' + synopsisIndent) + u'\n';
            for (const QString &line : summary.split(u'\n'))
                text += summaryIndent + line + u'\n';
        }
    }
    return text;
}

} // namespace

QString usageText()
{
    return QCoreApplication::translate("Cli", "用法：kestrova-cli [--app-dir 目录] [--password-stdin] 命令 [参数]\n"
                                              "      kestrova-cli --version\n"
                                              "\n"
                                              "命令：\n") +
           commandsText() +
           QCoreApplication::translate(
               "Cli",
               "\n"
               "--json 的星标和回收站与 export 相同：保存的代码（\"1\"-\"5\"，回收站 \"1\"），没有时为 null。\n"
               "\n"
               "数据目录：给出 --app-dir 时用那个目录；否则程序所在的目录里已有 data.mdb 时用那里（便携使用）；\n"
               "否则用 $XDG_DATA_HOME/kestrova/（默认 ~/.local/share/kestrova/），首次使用时创建，只有本人能访问。\n"
               "\n"
               "密码从终端读取（不回显）；用 --password-stdin 时从标准输入每行读一个：先主密码，\n"
               "再 add（或 edit --ask-password）的条目密码，或 import --ask-missing 的各条目密码（按 --dry-run 列出的\n"
               "顺序），或 passwd 的当前密码、新密码、再次新密码。\n"
               "本机已信任时不问主密码（--password-stdin 时不用信任）。\n"
               "\n"
               "退出码：0 完成；1 用法错误或未确认；2 密码错误、未能解锁，或主密码在此期间已被修改（未作修改）；\n"
               "3 条目不存在；4 数据库或工具错误。\n");
}

} // namespace Cli
