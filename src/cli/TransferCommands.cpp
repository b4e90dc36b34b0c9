/*
 * Writes the vault out as JSON or CSV and reads the program's own JSON back in; import --from is
 * passed on to importFrom. Options, and for the JSON import the file itself, are checked before
 * the vault is unlocked, so those mistakes show up first.
 */
#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "core/interchange/ImportError.h"
#include "core/interchange/VaultTransfer.h"

#include <QCoreApplication>
#include <QFile>

namespace Cli::Commands {

ExitCode exportVault(CommandContext &context)
{
    const QString format = context.line().valueOr(QStringLiteral("format"), QStringLiteral("json"));
    if (format != QLatin1String("json") && format != QLatin1String("csv"))
        return context.fail(Usage, QCoreApplication::translate("Commands", "--format 可以是 json 或 csv。"));
    // The export holds every password in plain: it goes to a file or a pipe, not onto the screen by accident.
    if (context.env().outIsTerminal && !context.line().isSet(QStringLiteral("force")))
        return context.fail(Usage,
                            QCoreApplication::translate(
                                "Commands", "导出内容含全部密码的明文，不输出到终端：请重定向到文件，或加 --force。"));
    if (const ExitCode rc = context.unlock())
        return rc;
    const VaultTransfer::Contents contents = VaultTransfer::read(context.store());
    // The format was checked above, so anything but csv is json here.
    context.writeOut(format == QLatin1String("csv") ? VaultTransfer::toCsv(contents) : VaultTransfer::toJson(contents));
    return Done;
}

ExitCode importVault(CommandContext &context)
{
    const CommandLine &line = context.line();
    if (line.isSet(QStringLiteral("from")))
        return importFrom(context);
    // Our own JSON: the options of the other formats mean nothing to it.
    for (const QString &o :
         {QStringLiteral("group"), QStringLiteral("type"), QStringLiteral("dry-run"), QStringLiteral("ask-missing")})
        if (line.isSet(o))
            return context.fail(Usage,
                                QCoreApplication::translate("Commands", "选项 --%1 只用于 import --from。").arg(o));
    // Counted only after --from has branched off, so that form is not held to one argument.
    if (line.argumentCount() != 1)
        return context.fail(Usage, QCoreApplication::translate(
                                       "Commands", "命令 import 需要 1 个参数，给出了 %1 个。用 --help 查看用法。")
                                       .arg(line.argumentCount()));
    const QString &path = line.argument(1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return context.fail(
            Usage, QCoreApplication::translate("Commands", "无法读取文件 %1：%2").arg(path, file.errorString()));
    // Optional so that it can be declared outside the try block; past the catch it always holds a
    // value.
    std::optional<VaultTransfer::Contents> contents;
    try {
        contents = VaultTransfer::fromJson(file.readAll());
    } catch (const ImportError &e) {
        return context.fail(Usage, QCoreApplication::translate("Commands", "%1：%2").arg(path, e.text()));
    }
    // The file has been read and parsed by now: a missing or malformed one never gets as far as
    // unlocking.
    if (const ExitCode rc = context.unlock())
        return rc;
    const bool replace = context.line().isSet(QStringLiteral("overwrite"));
    VaultTransfer::Conflicts conflicts;
    // Writing can refuse contents that parsed well; the error is reported in the same form, with
    // the file's path.
    try {
        conflicts = VaultTransfer::write(context.store(), *contents, replace);
    } catch (const ImportError &e) {
        return context.fail(Usage, QCoreApplication::translate("Commands", "%1：%2").arg(path, e.text()));
    }
    // Without --overwrite, any conflict means failure, and the names are listed, entries before
    // notes. With it, conflicts are expected and the command goes on to report success.
    if (!replace && !conflicts.isEmpty()) {
        QTextStream &err = context.err();
        err << QCoreApplication::translate("Commands", "这些名称已经存在，没有导入任何内容（用 --overwrite 覆盖）：")
            << Qt::endl;
        for (const QString &n : conflicts.entries)
            err << QCoreApplication::translate("Commands", "  条目 %1").arg(n) << Qt::endl;
        for (const QString &n : conflicts.notes)
            err << QCoreApplication::translate("Commands", "  笔记 %1").arg(n) << Qt::endl;
        return Usage;
    }
    // These are the sizes of the parsed contents, so an entry that replaced an existing one counts
    // as well.
    context.out() << QCoreApplication::translate("Commands", "已导入 %1 个条目、%2 条笔记。\n")
                         .arg(contents->entries.size())
                         .arg(contents->notes.size());
    return Done;
}

} // namespace Cli::Commands
