#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "editor/PasswordGenerator.h"
#include "hostlist/StarColours.h"
#include "vault/VaultDatabase.h"

#include <QDateTime>

namespace Cli::Commands {

namespace {

const QString None = QStringLiteral("无");

// What the command line takes for a star colour: its English name, the star window's names, or its code; "none"
// for black, which takes the star away.
std::optional<int> starCode(const QString &colour)
{
    for (const StarColour &s : StarColours) {
        const QStringList names{QLatin1String(s.english), QString::fromUtf16(s.caption), QString::fromUtf16(s.name),
                                QString::number(s.code)};
        if (names.contains(colour) || (s.code == 0 && colour == QLatin1String("none")))
            return s.code;
    }
    return std::nullopt;
}

// The editor's checks on saving, with the option to give for what is missing: the editor shows its boxes, a
// command line does not.
ExitCode checkFields(CommandContext &c, const Entries::Fields &f)
{
    switch (Entries::check(f)) {
    case Entries::Check::Ok:
        return Done;
    case Entries::Check::TooLong:
        return c.fail(Usage, Entries::TooLongText);
    case Entries::Check::Incomplete:
        break;
    }
    QTextStream &err = c.err();
    err << Entries::IncompleteText << Qt::endl;
    QStringList missing;
    const QString *values[] = {&f.ip, &f.user, &f.qq, &f.phone, &f.remark};
    const char *names[] = {"--address", "--user", "--qq", "--phone", "--remark"};
    for (int i = 0; i < 5; ++i)
        if (values[i]->isEmpty())
            missing << QLatin1String(names[i]);
    if (!missing.isEmpty())
        err << QStringLiteral("缺少或为空：%1").arg(missing.join(QStringLiteral("、"))) << Qt::endl;
    if (f.password.isEmpty())
        err << QStringLiteral("密码不能为空。") << Qt::endl;
    if (!Entries::Types.contains(f.type))
        err << QStringLiteral("--type 必须是 %1 之一。").arg(Entries::Types.join(QStringLiteral("、"))) << Qt::endl;
    return Usage;
}

// --generate N[,H], checked before anything else is asked for.
ExitCode generateRequest(CommandContext &c, std::optional<PasswordGenerator::Request> &request)
{
    if (!c.line().isSet(QStringLiteral("generate")))
        return Done;
    request = PasswordGenerator::parse(c.line().value(QStringLiteral("generate")));
    if (!request->isNumber)
        return c.fail(Usage, QStringLiteral("--generate 需要密码长度，如 32，或 32,H 加入特殊字符。"));
    if (!request->inRange())
        return c.fail(Usage, QStringLiteral("密码合法长度为1-128，请勿超出范围！"));
    return Done;
}

// The entry's new password when it gets one, typed or generated, then the editor's checks on the whole entry.
ExitCode completeEntry(CommandContext &c, bool newPassword, const std::optional<PasswordGenerator::Request> &generate,
                       Entries::Fields &f)
{
    if (newPassword) {
        std::optional<QString> password;
        if (generate) {
            // Not shown: it is a secret like any other, and `show --reveal` shows it on request.
            c.err() << QStringLiteral("已生成%1位随机密码，用 show 名称 --reveal 查看。").arg(generate->length)
                    << Qt::endl;
            password = PasswordGenerator::generate(generate->length, generate->extended);
        } else {
            password = c.readAnswer(QStringLiteral("条目密码："), QStringLiteral("条目的密码"));
        }
        if (!password)
            return Usage;
        f.password = *password;
    }
    return checkFields(c, f);
}

// Whether the vault has the column a command writes; a vault of an old version may not.
std::function<ExitCode()> needsColumn(CommandContext &c, bool (*has)(VaultDatabase &))
{
    return [&c, has] { return has(c.vault()) ? Done : c.fail(Failed, Entries::OldVaultText); };
}

} // namespace

ExitCode add(CommandContext &c)
{
    const CommandLine &line = c.line();
    std::optional<PasswordGenerator::Request> generate;
    if (const ExitCode rc = generateRequest(c, generate))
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
                      line.valueOr(QStringLiteral("group"), None)};
    // Everything but the password is checked before any password is asked for.
    Entries::Fields withPassword = f;
    withPassword.password = QStringLiteral("-");
    if (const ExitCode rc = checkFields(c, withPassword))
        return rc;
    if (const ExitCode rc = c.unlock())
        return rc;
    if (const ExitCode rc = completeEntry(c, true, generate, f))
        return rc;
    const std::optional<QString> key = c.entryKey(f.name);
    if (!key)
        return Failed;
    if (!Entries::exists(c.vault(), *key)) {
        Entries::add(c.vault(), c.keys(), f);
        return Done;
    }
    // As in the editor: a name that exists is overwritten, after the editor's question.
    if (!c.confirm(QStringLiteral("确定要修改用户") + f.name + QStringLiteral("?修改后数据将无法恢复!")))
        return c.notConfirmed();
    Entries::overwrite(c.vault(), c.keys(), f);
    return Done;
}

ExitCode edit(CommandContext &c)
{
    const CommandLine &line = c.line();
    std::optional<PasswordGenerator::Request> generate;
    if (const ExitCode rc = generateRequest(c, generate))
        return rc;
    const bool askPassword = line.isSet(QStringLiteral("ask-password"));
    if (askPassword && generate)
        return c.fail(Usage, QStringLiteral("--ask-password 和 --generate 只能用一个。"));
    bool anything = askPassword || generate;
    for (const QString &o : FieldOptions)
        anything = anything || line.isSet(o);
    if (!anything)
        return c.fail(Usage, QStringLiteral("没有给出要修改的内容。用 --help 查看用法。"));
    std::optional<CommandContext::LoadedEntry> entry;
    if (const ExitCode rc = c.loadEntry(line.argument(1), entry))
        return rc;
    Entries::Fields &f = entry->fields;
    // Only what is given changes; the name stays, as the editor cannot rename an entry either.
    QString *fields[] = {&f.ip, &f.user, &f.type, &f.group, &f.qq, &f.phone, &f.remark};
    for (qsizetype i = 0; i < FieldOptions.size(); ++i)
        if (line.isSet(FieldOptions[i]))
            *fields[i] = line.value(FieldOptions[i]);
    if (const ExitCode rc = completeEntry(c, askPassword || generate, generate, f))
        return rc;
    Entries::overwrite(c.vault(), c.keys(), f);
    return Done;
}

ExitCode remove(CommandContext &c)
{
    const QString &name = c.line().argument(1);
    std::optional<QString> key;
    const auto find = [&c, &key](const QString &k) {
        key = k;
        return Entries::exists(c.vault(), k);
    };
    if (const ExitCode rc = c.findEntry(name, find))
        return rc;
    if (!c.confirm(QStringLiteral("确定要删除用户") + name + QStringLiteral("?删除后数据将无法恢复!")))
        return c.notConfirmed();
    Entries::remove(c.vault(), *key);
    return Done;
}

ExitCode recycle(CommandContext &c)
{
    const QString &name = c.line().argument(1);
    bool inBin = false;
    const auto toggle = [&c, &inBin](const QString &key) {
        if (!Entries::toggleRecycled(c.vault(), key))
            return false;
        const auto first = c.vault().firstEntryNamed(key);
        inBin = first && codeOf(first->second.recycled) == 1;
        return true;
    };
    if (const ExitCode rc = c.findEntry(name, toggle, needsColumn(c, &Entries::hasRecycledColumn)))
        return rc;
    c.out() << (inBin ? QStringLiteral("已放入回收站：%1\n") : QStringLiteral("已移出回收站：%1\n")).arg(name);
    return Done;
}

ExitCode star(CommandContext &c)
{
    const QString colour = c.line().argument(2).trimmed().toLower();
    const std::optional<int> code = starCode(colour);
    if (!code)
        return c.fail(Usage,
                      QStringLiteral("颜色可以是 red、green、blue、purple、orange 或 black（去掉星标），或 0-5。"));
    const auto setStar = [&c, &code](const QString &key) {
        return Entries::setStar(c.vault(), key, *code, QDateTime::currentDateTime());
    };
    return c.findEntry(c.line().argument(1), setStar, needsColumn(c, &Entries::hasStarColumn));
}

} // namespace Cli::Commands
