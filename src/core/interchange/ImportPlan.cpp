#include "core/interchange/ImportPlan.h"

#include "core/connect/Connection.h"
#include "core/hosts/EntryStore.h"
#include "core/vault/VaultDatabase.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMap>
#include <QScopeGuard>

#include <algorithm>

namespace {

using ImportSources::Candidate;
using ImportSources::JumpHop;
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
    if (!p.jumpNote.isEmpty())
        line += u'\t' + ImportPlan::shown(p.jumpNote);
    if (dryRun && p.askPassword)
        line += u'\t' + QCoreApplication::translate("ImportPlan", "（将询问密码）");
    return line;
}

// The entries a jump host chain is followed through once the plan is written: those of the plan to be written,
// standing for the stored ones of their names, and the stored ones, each read when first asked for.
class JumpView
{
public:
    struct Entry
    {
        QString type, ip, user, via;
        bool unreadable = false; // stored, but it does not open: nothing of it is used
    };

    JumpView(EntryStore &store, const QList<Planned> &planned) : m_store(store), m_planned(planned)
    {
        for (qsizetype i = 0; i < planned.size(); ++i)
            if (planned[i].skip == Skip::Nothing && !m_written.contains(planned[i].fields.name))
                m_written.insert(planned[i].fields.name, i);
    }

    // The entry of the plan to be written with this name, or -1.
    qsizetype written(const QString &name) const { return m_written.value(name, -1); }

    // The entry of this name as it will be, with the jump host it has from the plan as it stands now (one written
    // over without a jump host keeps its own); none when there is none.
    std::optional<Entry> find(const QString &name)
    {
        const qsizetype i = written(name);
        if (i < 0)
            return stored(name);
        const Entries::Fields &f = m_planned[i].fields;
        Entry e{f.type, f.ip, f.user, f.via};
        if (e.via.isEmpty() && m_planned[i].overwrite)
            e.via = storedVia(name);
        return e;
    }

    // The jump host the stored entry of this name has (empty: none, or no such entry).
    QString storedVia(const QString &name)
    {
        const std::optional<Entry> e = stored(name);
        return e ? e->via : QString();
    }

    // The names of the ssh entries, written or stored, of which one address is the hop's host and port, and whose
    // user is the hop's where it gives one.
    QStringList sshEntriesAt(const JumpHop &hop)
    {
        if (!m_sshAt)
            indexSshAddresses();
        QStringList names;
        for (const SshAddress &a : m_sshAt->value(hostKey(hop.host)))
            if (a.port == hop.port.toInt() && (hop.user.isEmpty() || hop.user == a.user) && !names.contains(a.name))
                names << a.name;
        names.sort();
        return names;
    }

    // Whether one address of the list has this port (22 where it names none).
    static bool hasPort(const QString &addresses, const QString &port)
    {
        const QStringList pieces = Connection::splitAddresses(addresses);
        return std::any_of(pieces.begin(), pieces.end(), [&port](const QString &piece) {
            return !piece.isEmpty() &&
                   Connection::parseAddress(piece, QStringLiteral("22")).port.toInt() == port.toInt();
        });
    }

private:
    std::optional<Entry> stored(const QString &name)
    {
        if (const auto it = m_stored.constFind(name); it != m_stored.cend())
            return *it;
        std::optional<Entry> e;
        if (const std::optional<QString> key = m_store.key(name)) {
            try {
                if (std::optional<Entries::Fields> f = m_store.load(*key)) {
                    e = Entry{f->type, f->ip, f->user, f->via};
                    f->password.fill(u'\0');
                }
            } catch (const VaultError &) {
                e = Entry{{}, {}, {}, {}, true}; // changed or moved at level 4: the vault refuses it as a jump host too
            }
        }
        m_stored.insert(name, e);
        return e;
    }

    struct SshAddress
    {
        QString name, user;
        int port;
    };

    // A host as it is compared: a name as DNS compares it, without case; an address as the address it is.
    static QString hostKey(const QString &host)
    {
        const QHostAddress address(host);
        return address.isNull() ? host.toLower() : address.toString();
    }

    // Every address of the ssh entries, by its host: those to be written, and the stored ones of other names.
    void indexSshAddresses()
    {
        m_sshAt.emplace();
        const auto add = [this](const QString &name, const QString &addresses, const QString &user) {
            for (const QString &piece : Connection::splitAddresses(addresses)) {
                if (piece.isEmpty())
                    continue;
                const Connection::Address a = Connection::parseAddress(piece, QStringLiteral("22"));
                (*m_sshAt)[hostKey(a.host)].append({name, user, a.port.toInt()});
            }
        };
        for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
            const Entries::Fields &f = m_planned[*it].fields;
            if (f.type == Entries::JumpHostType)
                add(f.name, f.ip, f.user);
        }
        for (const QString &name : m_store.jumpHostNames()) {
            const std::optional<Entry> e = m_written.contains(name) ? std::nullopt : stored(name);
            if (e && !e->unreadable && e->type == Entries::JumpHostType)
                add(name, e->ip, e->user);
        }
    }

    EntryStore &m_store;
    const QList<Planned> &m_planned;
    QHash<QString, qsizetype> m_written;
    QHash<QString, std::optional<Entry>> m_stored;
    std::optional<QHash<QString, QList<SshAddress>>> m_sshAt; // read when a hop is first found by its address
};

// Why a hop of the source's chain is no entry to take; empty when it is the entry `name`.
QString hopRefusal(JumpView &view, const JumpHop &hop, QString &name)
{
    if (hop.by == JumpHop::By::Address) {
        const QStringList names = view.sshEntriesAt(hop);
        if (names.isEmpty())
            return QCoreApplication::translate("ImportPlan", "没有与之相符的 ssh 条目");
        if (names.size() > 1)
            return QCoreApplication::translate("ImportPlan", "有多个 ssh 条目与之相符：%1")
                .arg(names.join(separator()));
        name = names[0];
        return QString();
    }
    const std::optional<JumpView::Entry> e = view.find(hop.name);
    if (!e)
        return QCoreApplication::translate("ImportPlan", "没有名为“%1”的条目").arg(hop.name);
    if (e->unreadable)
        return QCoreApplication::translate("ImportPlan", "“%1”的跳板链无法使用").arg(hop.name);
    if (e->type != Entries::JumpHostType)
        return QCoreApplication::translate("ImportPlan", "“%1”不是 ssh 类型的条目").arg(hop.name);
    if ((!hop.user.isEmpty() && hop.user != e->user) || (!hop.port.isEmpty() && !JumpView::hasPort(e->ip, hop.port)))
        return QCoreApplication::translate("ImportPlan", "条目“%1”的用户名或端口与之不同").arg(hop.name);
    name = hop.name;
    return QString();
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
    if (!keyless)
        resolveJumps();
    return !keyless;
}

void ImportPlan::resolveJumps()
{
    for (Planned &p : m_planned) {
        p.fields.via.clear();
        p.jumpNote.clear();
    }
    JumpView view(m_store, m_planned);
    QMap<qsizetype, QStringList> chains; // the entries the source's chain names, first hop first
    QHash<qsizetype, QString> refused;   // why an entry goes without the jump host its source names
    for (qsizetype i = 0; i < m_planned.size(); ++i) {
        const Planned &p = m_planned[i];
        if (p.skip != Skip::Nothing || !p.source.jump)
            continue;
        const ImportSources::Jump &jump = *p.source.jump;
        QString why = jump.unusable;
        QStringList chain;
        for (qsizetype h = 0; why.isEmpty() && h < jump.hops.size(); ++h) {
            QString name;
            why = hopRefusal(view, jump.hops[h], name);
            chain << name;
        }
        if (why.isEmpty())
            chains.insert(i, chain);
        else
            refused.insert(i, why);
    }
    for (auto it = chains.cbegin(); it != chains.cend(); ++it)
        m_planned[it.key()].fields.via = it->last();

    const auto drop = [&](qsizetype i, const QString &why) {
        m_planned[i].fields.via.clear();
        refused.insert(i, why);
    };
    // A jump host taken away only shortens a chain, unless the entry is written over and goes back to its own: so
    // this goes on until nothing more is taken away. Each entry is taken from at most once.
    for (bool changed = true; changed;) {
        changed = false;
        // A chain that comes back to an entry it passed: the first of that loop in the plan whose jump host comes
        // from the source goes without, so the others keep theirs.
        for (qsizetype i = 0; i < m_planned.size(); ++i) {
            while (!m_planned[i].fields.via.isEmpty()) {
                QStringList passed{m_planned[i].fields.name};
                QString next = m_planned[i].fields.via;
                qsizetype loopAt = -1;
                while (!next.isEmpty() && loopAt < 0) {
                    loopAt = passed.indexOf(next);
                    passed << next;
                    const std::optional<JumpView::Entry> e = view.find(next);
                    next = e ? e->via : QString();
                }
                if (loopAt < 0)
                    break;
                QStringList loop = passed.mid(loopAt, passed.size() - loopAt - 1);
                qsizetype victim = -1;
                for (const QString &name : std::as_const(loop)) {
                    const qsizetype k = view.written(name);
                    if (k >= 0 && !m_planned[k].fields.via.isEmpty() && (victim < 0 || k < victim))
                        victim = k;
                }
                if (victim < 0)
                    victim = i;
                const qsizetype start = std::max<qsizetype>(loop.indexOf(m_planned[victim].fields.name), 0);
                loop = loop.mid(start) + loop.first(start);
                loop << loop.first();
                drop(victim, QCoreApplication::translate("ImportPlan", "跳板链 %1 回到了已经过的条目")
                                 .arg(loop.join(QStringLiteral(" → "))));
                changed = true;
            }
        }
        // Anything else the vault would refuse (a stored chain that is broken): as a last resort.
        const Entries::FindHop find = [&view](const QString &name) -> std::optional<Entries::Hop> {
            const std::optional<JumpView::Entry> e = view.find(name);
            if (!e || e->unreadable)
                return std::nullopt;
            return Entries::Hop{e->type, e->via};
        };
        for (qsizetype i = 0; i < m_planned.size(); ++i) {
            const Entries::Fields &f = m_planned[i].fields;
            if (!f.via.isEmpty() && !Entries::viaRefusal(f, find).isEmpty()) {
                drop(i, QCoreApplication::translate("ImportPlan", "“%1”的跳板链无法使用").arg(f.via));
                changed = true;
            }
        }
        // A chain of several hops is the last one's: each hop must have the one before as its own jump host.
        for (auto it = chains.cbegin(); it != chains.cend(); ++it) {
            if (m_planned[it.key()].fields.via.isEmpty())
                continue;
            for (qsizetype h = it->size() - 1; h > 0; --h) {
                const std::optional<JumpView::Entry> e = view.find(it->at(h));
                if (!e || e->via != it->at(h - 1)) {
                    drop(it.key(),
                         QCoreApplication::translate("ImportPlan", "“%1”的跳板不是“%2”").arg(it->at(h), it->at(h - 1)));
                    changed = true;
                    break;
                }
            }
        }
    }

    for (qsizetype i = 0; i < m_planned.size(); ++i) {
        Planned &p = m_planned[i];
        if (!p.fields.via.isEmpty()) {
            p.jumpNote = QCoreApplication::translate("ImportPlan", "（经跳板 %1 连接）").arg(p.fields.via);
        } else if (refused.contains(i)) {
            const QString kept = p.overwrite ? view.storedVia(p.fields.name) : QString();
            p.jumpNote = kept.isEmpty()
                             ? QCoreApplication::translate("ImportPlan", "（未导入 %1：%2，将直接连接）")
                                   .arg(p.source.jump->said, refused.value(i))
                             : QCoreApplication::translate("ImportPlan", "（未导入 %1：%2，仍经原有的跳板 %3 连接）")
                                   .arg(p.source.jump->said, refused.value(i), kept);
        }
    }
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
    resolveJumps();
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

// A text that ends its sentence with a full stop (the vault's refusals with "！"), in either language.
bool endsSentence(const QString &text)
{
    return text.endsWith(u'。') || text.endsWith(u'！') ||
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
