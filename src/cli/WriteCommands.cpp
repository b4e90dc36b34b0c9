#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "core/hosts/PasswordGenerator.h"
#include "core/hosts/StarColours.h"
#include "core/vault/VaultDatabase.h"

#include <QCoreApplication>
#include <QDateTime>

namespace Cli::Commands {

namespace {

const QString None = QStringLiteral("无");

// What the command line takes for a star colour: its English name, the star window's names (the Chinese ones in
// every language), or its code; "none" for black, which takes the star away.
std::optional<int> starCode(const QString &colour)
{
    for (const StarColour &s : StarColours) {
        const QStringList names{QLatin1String(s.english), QString::fromUtf8(s.caption), QString::fromUtf8(s.name),
                                QString::number(s.code)};
        if (names.contains(colour) || (s.code == 0 && colour == QLatin1String("none")))
            return s.code;
    }
    return std::nullopt;
}

// The editor's checks on saving, with the option to give for what is missing: the editor shows its boxes, a
// command line does not.
ExitCode checkFields(CommandContext &context, const Entries::Fields &f)
{
    switch (const Entries::Check check = Entries::check(f)) {
    case Entries::Check::Ok:
        return Done;
    case Entries::Check::Incomplete:
        break;
    default:
        return context.fail(Usage, Entries::refusalText(check, f));
    }
    QTextStream &err = context.err();
    err << Entries::incompleteText() << Qt::endl;
    QStringList missing;
    const QString *values[] = {&f.ip, &f.user, &f.qq, &f.phone, &f.remark};
    const char *names[] = {"--address", "--user", "--qq", "--phone", "--remark"};
    for (int i = 0; i < 5; ++i)
        if (values[i]->isEmpty())
            missing << QLatin1String(names[i]);
    if (!missing.isEmpty())
        err << QCoreApplication::translate("Commands", "缺少或为空：%1")
                   .arg(missing.join(QCoreApplication::translate("Commands", "、", "list separator")))
            << Qt::endl;
    if (f.password.isEmpty())
        err << QCoreApplication::translate("Commands", "密码不能为空。") << Qt::endl;
    if (!Entries::Types.contains(f.type))
        err << QCoreApplication::translate("Commands", "--type 必须是 %1 之一。")
                   .arg(Entries::Types.join(QCoreApplication::translate("Commands", "、", "list separator")))
            << Qt::endl;
    return Usage;
}

// The jump host's chain, and the entries that have this one as theirs, checked before a password is asked for: the
// store checks again as it writes.
ExitCode checkJumpHosts(CommandContext &context, const Entries::Fields &f)
{
    if (const QString refusal = context.store().jumpRefusal({f}); !refusal.isEmpty())
        return context.fail(Usage, refusal);
    return Done;
}

// --generate N[,H], checked before anything else is asked for.
ExitCode generateRequest(CommandContext &context, std::optional<PasswordGenerator::Request> &request)
{
    if (!context.line().isSet(QStringLiteral("generate")))
        return Done;
    request = PasswordGenerator::parse(context.line().value(QStringLiteral("generate")));
    if (!request->isNumber)
        return context.fail(
            Usage, QCoreApplication::translate("Commands", "--generate 需要密码长度，如 32，或 32,H 加入特殊字符。"));
    if (!request->inRange())
        return context.fail(Usage, QCoreApplication::translate("Commands", "密码合法长度为1-128，请勿超出范围！"));
    return Done;
}

// The entry's new password when it gets one, typed or generated, then the editor's checks on the whole entry.
ExitCode completeEntry(CommandContext &context, bool newPassword,
                       const std::optional<PasswordGenerator::Request> &generate, Entries::Fields &f)
{
    if (newPassword) {
        std::optional<QString> password;
        if (generate) {
            // Not shown: it is a secret like any other, and `show --reveal` shows it on request.
            context.err() << QCoreApplication::translate("Commands", "已生成%1位随机密码，用 show 名称 --reveal 查看。")
                                 .arg(generate->length)
                          << Qt::endl;
            password = PasswordGenerator::generate(generate->length, generate->extended);
        } else {
            password = context.readAnswer(QCoreApplication::translate("Commands", "条目密码："),
                                          QCoreApplication::translate("Commands", "条目的密码"));
        }
        if (!password)
            return Usage;
        f.password = *password;
    }
    return checkFields(context, f);
}

// Whether the vault has the column a command writes; a vault of an old version may not.
std::function<ExitCode()> needsColumn(CommandContext &context, bool (EntryStore::*has)() const)
{
    return [&context, has] { return (context.store().*has)() ? Done : context.fail(Failed, Entries::oldVaultText()); };
}

} // namespace

ExitCode add(CommandContext &context)
{
    const CommandLine &line = context.line();
    std::optional<PasswordGenerator::Request> generate;
    if (const ExitCode rc = generateRequest(context, generate))
        return rc;
    // The editor's defaults: "无" in QQ, 手机, 备注 and the group.
    Entries::Fields f{line.argument(1),
                      line.value(QStringLiteral("address")),
                      line.value(QStringLiteral("user")),
                      QString(),
                      line.valueOr(QStringLiteral("qq"), None),
                      line.valueOr(QStringLiteral("phone"), None),
                      line.valueOr(QStringLiteral("remark"), None),
                      line.value(QStringLiteral("type")),
                      line.valueOr(QStringLiteral("group"), None),
                      line.value(QStringLiteral("via"))};
    // Everything but the password is checked before any password is asked for.
    Entries::Fields withPassword = f;
    withPassword.password = QStringLiteral("-");
    if (const ExitCode rc = checkFields(context, withPassword))
        return rc;
    if (const ExitCode rc = context.unlock())
        return rc;
    if (const ExitCode rc = checkJumpHosts(context, f))
        return rc;
    if (const ExitCode rc = completeEntry(context, true, generate, f))
        return rc;
    const std::optional<QString> key = context.entryKey(f.name);
    if (!key)
        return Failed;
    if (!context.store().exists(*key)) {
        context.store().add(f);
        return Done;
    }
    // As in the editor: a name that exists is overwritten, after the editor's question.
    if (!context.confirm(QCoreApplication::translate("Commands", "确定要修改用户%1?修改后数据将无法恢复!").arg(f.name)))
        return context.notConfirmed();
    context.store().overwrite(f);
    return Done;
}

ExitCode edit(CommandContext &context)
{
    const CommandLine &line = context.line();
    std::optional<PasswordGenerator::Request> generate;
    if (const ExitCode rc = generateRequest(context, generate))
        return rc;
    const bool askPassword = line.isSet(QStringLiteral("ask-password"));
    if (askPassword && generate)
        return context.fail(Usage,
                            QCoreApplication::translate("Commands", "--ask-password 和 --generate 只能用一个。"));
    bool anything = askPassword || generate;
    for (const QString &o : FieldOptions)
        anything = anything || line.isSet(o);
    if (!anything)
        return context.fail(Usage,
                            QCoreApplication::translate("Commands", "没有给出要修改的内容。用 --help 查看用法。"));
    std::optional<CommandContext::LoadedEntry> entry;
    if (const ExitCode rc = context.loadEntry(line.argument(1), entry))
        return rc;
    Entries::Fields &f = entry->fields;
    // Only what is given changes; the name stays, as the editor cannot rename an entry either. --via "" takes the
    // jump host away.
    QString *fields[] = {&f.ip, &f.user, &f.type, &f.group, &f.qq, &f.phone, &f.remark, &f.via};
    static_assert(std::size(fields) == 8);
    for (qsizetype i = 0; i < FieldOptions.size(); ++i)
        if (line.isSet(FieldOptions[i]))
            *fields[i] = line.value(FieldOptions[i]);
    if (Entries::check(f) == Entries::Check::Ok) {
        if (const ExitCode rc = checkJumpHosts(context, f))
            return rc;
    }
    if (const ExitCode rc = completeEntry(context, askPassword || generate, generate, f))
        return rc;
    context.store().overwrite(f);
    return Done;
}

ExitCode remove(CommandContext &context)
{
    const QString &name = context.line().argument(1);
    std::optional<QString> key;
    const auto find = [&context, &key](const QString &k) {
        key = k;
        return context.store().exists(k);
    };
    if (const ExitCode rc = context.findEntry(name, find))
        return rc;
    // Before the question: the answer would not help.
    if (const QString refusal = context.store().removalRefusal(*key); !refusal.isEmpty())
        return context.fail(Usage, refusal);
    if (!context.confirm(QCoreApplication::translate("Commands", "确定要删除用户%1?删除后数据将无法恢复!").arg(name)))
        return context.notConfirmed();
    context.store().remove(*key);
    return Done;
}

ExitCode recycle(CommandContext &context)
{
    const QString &name = context.line().argument(1);
    bool inBin = false;
    const auto toggle = [&context, &inBin](const QString &key) {
        if (!context.store().toggleRecycled(key))
            return false;
        const auto first = context.store().vault().firstEntryNamed(key);
        inBin = first && codeOf(first->second.recycled) == 1;
        return true;
    };
    if (const ExitCode rc = context.findEntry(name, toggle, needsColumn(context, &EntryStore::hasRecycledColumn)))
        return rc;
    context.out() << (inBin ? QCoreApplication::translate("Commands", "已放入回收站：%1\n")
                            : QCoreApplication::translate("Commands", "已移出回收站：%1\n"))
                         .arg(name);
    return Done;
}

ExitCode star(CommandContext &context)
{
    const QString colour = context.line().argument(2).trimmed().toLower();
    const std::optional<int> code = starCode(colour);
    if (!code)
        return context.fail(
            Usage, QCoreApplication::translate(
                       "Commands", "颜色可以是 red、green、blue、purple、orange 或 black（去掉星标），或 0-5。"));
    const auto setStar = [&context, &code](const QString &key) {
        return context.store().setStar(key, *code, QDateTime::currentDateTime());
    };
    return context.findEntry(context.line().argument(1), setStar, needsColumn(context, &EntryStore::hasStarColumn));
}

} // namespace Cli::Commands
