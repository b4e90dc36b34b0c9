/*
 * Imports hosts from another tool's file into the vault, in a fixed order: check the options, read
 * the source, unlock, plan, ask for missing passwords, write, report. The source passes into an
 * ImportPlan, which holds the entries from then on and supplies both the questions and the report
 * lines. Each step that fails ends the command with its own message and exit code, so the write is
 * reached only after all the others have succeeded.
 */
#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "core/interchange/ImportError.h"
#include "core/interchange/ImportFormats.h"
#include "core/interchange/ImportPlan.h"
#include "core/vault/VaultDatabase.h"

#include <QCoreApplication>

namespace Cli::Commands {

ExitCode importFrom(CommandContext &context)
{
    const CommandLine &line = context.line();
    const ImportFormats::Format *format = ImportFormats::find(line.value(QStringLiteral("from")));
    if (!format)
        return context.fail(Usage, QCoreApplication::translate("Commands", "--from 可以是 %1。")
                                       .arg(ImportFormats::names().join(
                                           QCoreApplication::translate("Commands", "、", "list separator"))));
    if (line.isSet(QStringLiteral("type")) && !Entries::Types.contains(line.value(QStringLiteral("type"))))
        return context.fail(
            Usage, QCoreApplication::translate("Commands", "--type 必须是 %1 之一。")
                       .arg(Entries::Types.join(QCoreApplication::translate("Commands", "、", "list separator"))));
    // argumentCount() leaves out the command itself, so with one file given it is 1 and
    // argument(1) is that file. Without one the format's default path is used, which may be empty.
    const QString path = line.argumentCount() > 0 ? line.argument(1) : format->defaultPath();
    if (path.isEmpty())
        return context.fail(Usage, QCoreApplication::translate("Commands", "从 %1 导入要给出文件。").arg(format->name));
    // The whole file is read and judged before the vault is unlocked: a damaged one asks for nothing.
    std::optional<ImportSources::Source> source;
    try {
        source = format->read(path);
    } catch (const ImportError &e) {
        return context.fail(Usage, ImportPlan::unreadableText(e.text()));
    }
    // Printed to standard error before the unlock, so the notes appear even if that fails. They
    // must be read here, because the source is moved into the plan below.
    for (const QString &note : source->notes)
        context.err() << ImportPlan::shown(note) << Qt::endl;
    if (const ExitCode rc = context.unlock())
        return rc;

    ImportPlan::Options options;
    if (line.isSet(QStringLiteral("group")))
        options.group = line.value(QStringLiteral("group"));
    options.type = line.value(QStringLiteral("type"));
    options.overwrite = line.isSet(QStringLiteral("overwrite"));
    options.askMissing = line.isSet(QStringLiteral("ask-missing"));
    ImportPlan plan(context.store(), options);
    if (!plan.make(std::move(*source)))
        return context.fail(Failed, ImportPlan::keylessText());

    const bool dryRun = line.isSet(QStringLiteral("dry-run"));
    // A dry run skips both the questions and the write, but it still needs the unlocked store to
    // plan against.
    if (!dryRun) {
        // The passwords the source has not, asked in the order the dry run lists the entries.
        for (const qsizetype i : plan.asking()) {
            const QString name = ImportPlan::shown(plan.entries()[i].fields.name);
            const std::optional<QString> password =
                context.readAnswer(QCoreApplication::translate("Commands", "“%1”的密码（留空则跳过）：").arg(name),
                                   QCoreApplication::translate("Commands", "“%1”的密码").arg(name));
            // No answer at all ends the command before anything is written; an empty answer is
            // still handed to the plan.
            if (!password)
                return context.fail(Usage, ImportPlan::nothingImportedText());
            plan.givePassword(i, *password);
        }
    }
    // The lines say what was done: a write that is refused prints none of them, only that nothing was added.
    if (!dryRun) {
        // A non-empty list also means failure here, with Usage rather than the Failed of a thrown
        // VaultError.
        QStringList taken;
        try {
            taken = plan.write();
        } catch (const VaultError &e) {
            return context.fail(Failed, ImportPlan::refusedText(e.text()));
        }
        if (!taken.isEmpty())
            return context.fail(Usage, ImportPlan::takenText(taken));
    }
    for (const QString &planLine : plan.lines(dryRun))
        context.out() << planLine << u'\n';
    context.out() << plan.summary(dryRun);
    return Done;
}

} // namespace Cli::Commands
