#include "cli/CommandContext.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "editor/ImportSources.h"

#include <QScopeGuard>
#include <QSet>

namespace Cli::Commands {

namespace {

using ImportSources::Candidate;

const QString None = QStringLiteral("无");

// Why an entry is left out; the summary counts them by kind.
enum class Skip { Nothing, Exists, NoAddress, Protocol, NoPassword, Invalid };

QString kindText(Skip kind)
{
    switch (kind) {
    case Skip::Exists:
        return QStringLiteral("已存在");
    case Skip::NoAddress:
        return QStringLiteral("没有地址");
    case Skip::Protocol:
        return QStringLiteral("不支持的协议");
    case Skip::NoPassword:
        return QStringLiteral("没有密码");
    case Skip::Invalid:
        return QStringLiteral("值无效");
    case Skip::Nothing:
        break;
    }
    return QString();
}

struct Planned
{
    Candidate source;
    Entries::Fields fields;
    bool overwrite = false;
    bool askPassword = false;
    Skip skip = Skip::Nothing;
    QString reason;

    void skipBecause(Skip kind, const QString &why)
    {
        skip = kind;
        reason = why;
    }
};

// A value from the file as it may be shown on a terminal: a control character (an escape sequence, a line end
// that would forge a line of the plan) is written as its code.
QString shown(const QString &value)
{
    QString out;
    for (const QChar ch : value) {
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format)
            out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

bool hasControl(const QString &value)
{
    return std::any_of(value.begin(), value.end(), [](QChar ch) { return ch.category() == QChar::Other_Control; });
}

// The editor's checks, said as the reason an entry is left out.
QString invalidReason(const Entries::Fields &f)
{
    if (Entries::check(f) == Entries::Check::TooLong)
        return Entries::TooLongText;
    QStringList missing;
    const std::pair<const QString *, const char16_t *> fields[] = {
        {&f.user, u"用户名"}, {&f.qq, u"QQ"}, {&f.phone, u"手机"}, {&f.remark, u"备注"}};
    for (const auto &[value, name] : fields)
        if (value->isEmpty())
            missing << QString::fromUtf16(name);
    if (!missing.isEmpty())
        return QStringLiteral("%1为空").arg(missing.join(QStringLiteral("、")));
    return QStringLiteral("类型“%1”不是 %2 之一（用 --type 指定）")
        .arg(shown(f.type), Entries::Types.join(QStringLiteral("、")));
}

// The editor's checks with the password still to come: any placeholder stands in for it.
void check(Planned &p)
{
    Entries::Fields f = p.fields;
    if (f.password.isEmpty())
        f.password = QStringLiteral("-");
    if (Entries::check(f) != Entries::Check::Ok)
        p.skipBecause(Skip::Invalid, invalidReason(f));
}

// From a candidate to what the import does with it, in the order the reasons are looked at.
Planned plan(CommandContext &context, const Candidate &c, QSet<QString> &seen, bool &keyless)
{
    const CommandLine &line = context.line();
    Planned p;
    p.source = c;
    p.fields = Entries::Fields{c.name,
                               c.address,
                               c.user,
                               c.password.value_or(QString()),
                               c.qq.isEmpty() ? None : c.qq,
                               c.phone.isEmpty() ? None : c.phone,
                               c.remark.isEmpty() ? None : c.remark,
                               c.type.isEmpty() ? line.value(QStringLiteral("type")) : c.type,
                               line.valueOr(QStringLiteral("group"), c.group.isEmpty() ? None : c.group)};
    if (c.name.isEmpty())
        p.skipBecause(Skip::Invalid, QStringLiteral("没有名称"));
    else if (hasControl(c.name) || hasControl(c.user))
        p.skipBecause(Skip::Invalid, QStringLiteral("名称或用户名含有控制字符"));
    else if (!c.protocol.isEmpty())
        p.skipBecause(Skip::Protocol, QStringLiteral("协议 %1 不能连接").arg(shown(c.protocol)));
    else if (!c.invalid.isEmpty())
        p.skipBecause(Skip::Invalid, shown(c.invalid));
    else if (c.address.isEmpty())
        p.skipBecause(Skip::NoAddress, QStringLiteral("没有地址"));
    else
        check(p);
    if (p.skip != Skip::Nothing)
        return p;

    const std::optional<QString> key = Entries::key(context.keys(), c.name);
    if (!key) {
        keyless = true;
        return p;
    }
    if (seen.contains(*key)) {
        p.skipBecause(Skip::Exists, QStringLiteral("与前面的一条同名，只导入第一条"));
        return p;
    }
    seen.insert(*key);
    if (Entries::exists(context.vault(), *key)) {
        if (!line.isSet(QStringLiteral("overwrite"))) {
            p.skipBecause(Skip::Exists, QStringLiteral("名称已存在（用 --overwrite 覆盖）"));
            return p;
        }
        p.overwrite = true;
    }
    if (!c.password) {
        if (line.isSet(QStringLiteral("ask-missing")))
            p.askPassword = true;
        else
            p.skipBecause(Skip::NoPassword, QStringLiteral("来源里没有密码（用 --ask-missing 提供）"));
    }
    return p;
}

// One line of the plan or the result: what happens to the entry, never its password.
QString planLine(const Planned &p, bool dryRun)
{
    const QString name = shown(p.fields.name);
    if (p.skip != Skip::Nothing)
        return QStringLiteral("跳过\t%1\t%2：%3\t%4").arg(name, kindText(p.skip), p.reason, shown(p.source.origin));
    QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5")
                       .arg(p.overwrite ? QStringLiteral("覆盖") : QStringLiteral("添加"), name, shown(p.fields.ip),
                            p.fields.type, shown(p.fields.group));
    if (dryRun && p.askPassword)
        line += QStringLiteral("\t（将询问密码）");
    return line;
}

QString summary(const QList<Planned> &planned, bool dryRun)
{
    int added = 0;
    int overwritten = 0;
    QList<std::pair<Skip, int>> skipped;
    int skippedAll = 0;
    for (const Planned &p : planned) {
        if (p.skip == Skip::Nothing) {
            ++(p.overwrite ? overwritten : added);
            continue;
        }
        ++skippedAll;
        auto it = std::find_if(skipped.begin(), skipped.end(), [&p](const auto &s) { return s.first == p.skip; });
        if (it == skipped.end())
            skipped.append({p.skip, 1});
        else
            ++it->second;
    }
    QStringList kinds;
    for (const auto &[kind, count] : skipped)
        kinds << QStringLiteral("%1 %2").arg(kindText(kind)).arg(count);
    const QString counts =
        QStringLiteral("添加 %1 个，覆盖 %2 个，跳过 %3 个").arg(added).arg(overwritten).arg(skippedAll) +
        (kinds.isEmpty() ? QString() : QStringLiteral("（%1）").arg(kinds.join(QStringLiteral("，"))));
    return dryRun ? QStringLiteral("试运行，没有写入：将%1。\n").arg(counts) : QStringLiteral("已%1。\n").arg(counts);
}

} // namespace

ExitCode importFrom(CommandContext &context)
{
    const CommandLine &line = context.line();
    const QString format = line.value(QStringLiteral("from"));
    if (!ImportSources::formats().contains(format))
        return context.fail(
            Usage, QStringLiteral("--from 可以是 %1。").arg(ImportSources::formats().join(QStringLiteral("、"))));
    if (line.isSet(QStringLiteral("type")) && !Entries::Types.contains(line.value(QStringLiteral("type"))))
        return context.fail(Usage,
                            QStringLiteral("--type 必须是 %1 之一。").arg(Entries::Types.join(QStringLiteral("、"))));
    const QString path = line.argumentCount() > 0 ? line.argument(1) : ImportSources::defaultPath(format);
    if (path.isEmpty())
        return context.fail(Usage, QStringLiteral("从 %1 导入要给出文件。").arg(format));
    // The whole file is read and judged before the vault is unlocked: a damaged one asks for nothing.
    QString error;
    std::optional<ImportSources::Source> source = ImportSources::read(format, path, &error);
    if (!source)
        return context.fail(Usage, shown(error) + QStringLiteral("没有导入任何内容。"));
    for (const QString &note : source->notes)
        context.err() << shown(note) << Qt::endl;
    if (const ExitCode rc = context.unlock())
        return rc;

    QList<Planned> planned;
    QList<Entries::Write> writes;
    // The plain passwords are overwritten on every way out: each copy in turn, so the last one clears the text
    // they all shared.
    const auto forget = qScopeGuard([&] {
        for (Entries::Write &w : writes)
            w.fields.password.fill(u'\0');
        for (Planned &p : planned) {
            p.fields.password.fill(u'\0');
            if (p.source.password)
                p.source.password->fill(u'\0');
        }
        for (Candidate &c : source->candidates)
            if (c.password)
                c.password->fill(u'\0');
    });
    QSet<QString> seen;
    bool keyless = false;
    for (const Candidate &c : source->candidates)
        planned << plan(context, c, seen, keyless);
    if (keyless)
        return context.fail(Failed, QStringLiteral("当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。"));

    const bool dryRun = line.isSet(QStringLiteral("dry-run"));
    if (!dryRun) {
        // The passwords the source has not, asked in the order the dry run lists the entries.
        for (Planned &p : planned) {
            if (p.skip != Skip::Nothing || !p.askPassword)
                continue;
            const std::optional<QString> password =
                context.readAnswer(QStringLiteral("“%1”的密码（留空则跳过）：").arg(shown(p.fields.name)),
                                   QStringLiteral("“%1”的密码").arg(shown(p.fields.name)));
            if (!password)
                return context.fail(Usage, QStringLiteral("没有导入任何内容。"));
            if (password->isEmpty()) {
                p.skipBecause(Skip::NoPassword, QStringLiteral("没有给出密码"));
                continue;
            }
            p.fields.password = *password;
            check(p);
        }
    }
    for (const Planned &p : planned)
        context.out() << planLine(p, dryRun) << u'\n';
    if (!dryRun) {
        for (const Planned &p : planned)
            if (p.skip == Skip::Nothing)
                writes.append({p.fields, p.overwrite});
        const QStringList taken = Entries::writeAll(context.vault(), context.keys(), writes);
        if (!taken.isEmpty()) {
            QStringList names;
            for (const QString &n : taken)
                names << shown(n);
            return context.fail(
                Usage,
                QStringLiteral("导入期间这些名称已被添加，没有导入任何内容：%1").arg(names.join(QStringLiteral("、"))));
        }
    }
    context.out() << summary(planned, dryRun);
    return Done;
}

} // namespace Cli::Commands
