#include "core/interchange/ImportPlan.h"

#include "core/hosts/EntryStore.h"
#include "core/vault/VaultDatabase.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>

namespace {

using ImportSources::Candidate;
using Skip = ImportPlan::Skip;
using Planned = ImportPlan::Planned;

const QString None = QStringLiteral("无"); // stored, as the editor stores it: never translated

// Between the items of a list in a message.
QString separator()
{
    return QCoreApplication::translate("ImportPlan", "、", "list separator");
}

QString kindText(Skip kind)
{
    switch (kind) {
    case Skip::Exists:
        return QCoreApplication::translate("ImportPlan", "已存在", "a kind of entry left out");
    case Skip::NoAddress:
        return QCoreApplication::translate("ImportPlan", "没有地址", "a kind of entry left out");
    case Skip::Protocol:
        return QCoreApplication::translate("ImportPlan", "不支持的协议", "a kind of entry left out");
    case Skip::NoPassword:
        return QCoreApplication::translate("ImportPlan", "没有密码", "a kind of entry left out");
    case Skip::Invalid:
        return QCoreApplication::translate("ImportPlan", "值无效", "a kind of entry left out");
    case Skip::Nothing:
        break;
    }
    return QString();
}

bool hasControl(const QString &value)
{
    return std::any_of(value.begin(), value.end(), [](QChar ch) { return ch.category() == QChar::Other_Control; });
}

// The editor's checks, said as the reason an entry is left out.
QString invalidReason(const Entries::Fields &f)
{
    if (const QString refusal = Entries::refusalText(Entries::check(f), f); !refusal.isEmpty())
        return refusal;
    QStringList missing;
    // The editor's names of the fields.
    const std::pair<const QString *, const char *> fields[] = {{&f.user, QT_TRANSLATE_NOOP("ImportPlan", "用户名")},
                                                               {&f.qq, QT_TRANSLATE_NOOP("ImportPlan", "QQ")},
                                                               {&f.phone, QT_TRANSLATE_NOOP("ImportPlan", "手机")},
                                                               {&f.remark, QT_TRANSLATE_NOOP("ImportPlan", "备注")}};
    for (const auto &[value, name] : fields)
        if (value->isEmpty())
            missing << QCoreApplication::translate("ImportPlan", name);
    if (!missing.isEmpty())
        return QCoreApplication::translate("ImportPlan", "%1为空").arg(missing.join(separator()));
    return QCoreApplication::translate("ImportPlan", "类型“%1”不是 %2 之一（用 --type 指定）")
        .arg(ImportPlan::shown(f.type), Entries::Types.join(separator()));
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

// One line of the plan or the result: what happens to the entry, never its password.
QString planLine(const Planned &p, bool dryRun)
{
    const QString name = ImportPlan::shown(p.fields.name);
    if (p.skip != Skip::Nothing)
        return QCoreApplication::translate("ImportPlan", "跳过\t%1\t%2：%3\t%4")
            .arg(name, kindText(p.skip), p.reason, ImportPlan::shown(p.source.origin));
    const QString action = p.overwrite ? QCoreApplication::translate("ImportPlan", "覆盖", "an entry written over")
                                       : QCoreApplication::translate("ImportPlan", "添加", "an entry added");
    QString line =
        QStringLiteral("%1\t%2\t%3\t%4\t%5")
            .arg(action, name, ImportPlan::shown(p.fields.ip), p.fields.type, ImportPlan::shown(p.fields.group));
    if (!p.source.note.isEmpty())
        line += u'\t' + ImportPlan::shown(p.source.note);
    if (dryRun && p.askPassword)
        line += u'\t' + QCoreApplication::translate("ImportPlan", "（将询问密码）");
    return line;
}

} // namespace

ImportPlan::ImportPlan(EntryStore &store, const Options &options) : m_store(store), m_options(options) {}

ImportPlan::~ImportPlan()
{
    wipe();
}

// The plain passwords are overwritten: each copy in turn, so the last one clears the text they all shared.
void ImportPlan::wipe()
{
    for (Planned &p : m_planned) {
        p.fields.password.fill(u'\0');
        if (p.source.password)
            p.source.password->fill(u'\0');
    }
    for (Candidate &c : m_source.candidates)
        if (c.password)
            c.password->fill(u'\0');
}

QString ImportPlan::shown(const QString &value)
{
    const auto escaped = [](QChar ch) {
        return ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format;
    };
    // Nearly every value has nothing to escape: `list` shows 100,000 of them without a copy each.
    if (std::none_of(value.begin(), value.end(), escaped))
        return value;
    QString out;
    for (const QChar ch : value) {
        if (escaped(ch))
            out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

// From a candidate to what the import does with it, in the order the reasons are looked at.
Planned ImportPlan::plan(const Candidate &c, const QHash<QString, qint64> &stored, QSet<QString> &seen,
                         bool &keyless) const
{
    Planned p;
    p.source = c;
    p.fields = Entries::Fields{c.name,
                               c.address,
                               c.user,
                               c.password.value_or(QString()),
                               c.qq.isEmpty() ? None : c.qq,
                               c.phone.isEmpty() ? None : c.phone,
                               c.remark.isEmpty() ? None : c.remark,
                               c.type.isEmpty() ? m_options.type : c.type,
                               m_options.group.value_or(c.group.isEmpty() ? None : c.group)};
    if (c.name.isEmpty())
        p.skipBecause(Skip::Invalid, QCoreApplication::translate("ImportPlan", "没有名称"));
    else if (hasControl(c.name) || hasControl(c.user))
        p.skipBecause(Skip::Invalid, QCoreApplication::translate("ImportPlan", "名称或用户名含有控制字符"));
    else if (!c.protocol.isEmpty())
        p.skipBecause(Skip::Protocol,
                      QCoreApplication::translate("ImportPlan", "协议 %1 不能连接").arg(shown(c.protocol)));
    else if (!c.invalid.isEmpty())
        p.skipBecause(Skip::Invalid, shown(c.invalid));
    else if (c.address.isEmpty())
        p.skipBecause(Skip::NoAddress,
                      QCoreApplication::translate("ImportPlan", "没有地址", "why an entry is left out"));
    else
        check(p);
    if (p.skip != Skip::Nothing)
        return p;

    const std::optional<QString> key = m_store.key(c.name);
    if (!key) {
        keyless = true;
        return p;
    }
    if (seen.contains(*key)) {
        p.skipBecause(Skip::Exists, QCoreApplication::translate("ImportPlan", "与前面的一条同名，只导入第一条"));
        return p;
    }
    seen.insert(*key);
    if (stored.contains(*key)) {
        if (!m_options.overwrite) {
            p.skipBecause(Skip::Exists, QCoreApplication::translate("ImportPlan", "名称已存在（用 --overwrite 覆盖）"));
            return p;
        }
        p.overwrite = true;
    }
    if (!c.password) {
        if (m_options.askMissing)
            p.askPassword = true;
        else
            p.skipBecause(Skip::NoPassword,
                          QCoreApplication::translate("ImportPlan", "来源里没有密码（用 --ask-missing 提供）"));
    }
    return p;
}

bool ImportPlan::make(ImportSources::Source source)
{
    wipe();
    m_planned.clear();
    m_source = std::move(source);
    QSet<QString> seen;
    bool keyless = false;
    const QHash<QString, qint64> stored = m_store.vault().firstRowids();
    for (const Candidate &c : std::as_const(m_source.candidates))
        m_planned << plan(c, stored, seen, keyless);
    return !keyless;
}

QList<qsizetype> ImportPlan::asking() const
{
    QList<qsizetype> out;
    for (qsizetype i = 0; i < m_planned.size(); ++i)
        if (m_planned[i].skip == Skip::Nothing && m_planned[i].askPassword)
            out << i;
    return out;
}

void ImportPlan::givePassword(qsizetype index, const QString &password)
{
    Planned &p = m_planned[index];
    if (password.isEmpty()) {
        p.skipBecause(Skip::NoPassword, QCoreApplication::translate("ImportPlan", "没有给出密码"));
        return;
    }
    p.fields.password = password;
    check(p);
}

QStringList ImportPlan::lines(bool dryRun) const
{
    QStringList out;
    for (const Planned &p : m_planned)
        out << planLine(p, dryRun);
    return out;
}

QString ImportPlan::summary(bool dryRun) const
{
    int added = 0;
    int overwritten = 0;
    QList<std::pair<Skip, int>> skipped;
    int skippedAll = 0;
    for (const Planned &p : m_planned) {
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
        kinds << QStringLiteral("%1 %2").arg(kindText(kind), QString::number(count));
    const QString numbers[] = {QString::number(added), QString::number(overwritten), QString::number(skippedAll)};
    if (kinds.isEmpty())
        return (dryRun ? QCoreApplication::translate("ImportPlan",
                                                     "试运行，没有写入：将添加 %1 个，覆盖 %2 个，跳过 %3 个。\n")
                       : QCoreApplication::translate("ImportPlan", "已添加 %1 个，覆盖 %2 个，跳过 %3 个。\n"))
            .arg(numbers[0], numbers[1], numbers[2]);
    const QString why = kinds.join(QCoreApplication::translate("ImportPlan", "，", "between the reasons counted"));
    return (dryRun ? QCoreApplication::translate("ImportPlan",
                                                 "试运行，没有写入：将添加 %1 个，覆盖 %2 个，跳过 %3 个（%4）。\n")
                   : QCoreApplication::translate("ImportPlan", "已添加 %1 个，覆盖 %2 个，跳过 %3 个（%4）。\n"))
        .arg(numbers[0], numbers[1], numbers[2], why);
}

QStringList ImportPlan::write()
{
    QList<Entries::Write> writes;
    for (const Planned &p : std::as_const(m_planned))
        if (p.skip == Skip::Nothing)
            writes.append({p.fields, p.overwrite, p.source.state});
    // The copies go before the plan's own ones are wiped, on every way out.
    const auto forget = qScopeGuard([&writes] {
        for (Entries::Write &w : writes)
            w.fields.password.fill(u'\0');
    });
    return m_store.writeAll(writes);
}

QString ImportPlan::takenText(const QStringList &taken)
{
    QStringList names;
    for (const QString &n : taken)
        names << shown(n);
    return QCoreApplication::translate("ImportPlan", "导入期间这些名称已被添加，没有导入任何内容：%1")
        .arg(names.join(separator()));
}

QString ImportPlan::keylessText()
{
    return QCoreApplication::translate("ImportPlan", KeylessSource);
}

QString ImportPlan::nothingImportedText()
{
    return QCoreApplication::translate("ImportPlan", NothingImportedSource);
}

namespace {

// A text that ends its sentence with a full stop, in either language.
bool endsSentence(const QString &text)
{
    return text.endsWith(u'。') ||
           text.endsWith(QCoreApplication::translate("ImportPlan", "。", "the full stop that ends a sentence"));
}

QString thenNothingImported(const QString &sentence)
{
    return QCoreApplication::translate("ImportPlan", "%1%2", "a sentence that has its full stop, then another")
        .arg(sentence, ImportPlan::nothingImportedText());
}

} // namespace

QString ImportPlan::refusedText(const QString &why)
{
    if (endsSentence(why))
        return thenNothingImported(why);
    return QCoreApplication::translate("ImportPlan", "%1。%2", "a sentence without its full stop, then another")
        .arg(why, nothingImportedText());
}

QString ImportPlan::unreadableText(const QString &error)
{
    const QString text = shown(error);
    if (endsSentence(text))
        return thenNothingImported(text);
    // A system's error text ends without one; the Chinese goes straight on, as it always did.
    return QCoreApplication::translate("ImportPlan", "%1%2", "a sentence without its full stop, then another")
        .arg(text, nothingImportedText());
}
