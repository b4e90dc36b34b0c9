#include "core/hosts/EntryStore.h"

#include "core/vault/KeyScheme.h"
#include "core/vault/StoredCodes.h"
#include "core/vault/VaultDatabase.h"
#include "core/vault/VaultKey.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace {

const QString Data = QStringLiteral("data");

// A value of the row the editor and the command line load: one that does not decrypt below level 4 loads empty, as it
// always did; at level 4 a value that does not open for its row was changed or moved, and nothing of the row is used.
QString shown(KeyScheme &keys, Column column, const QString &stored, const QString &rowId)
{
    if (stored.isEmpty())
        return QStringLiteral("");
    const std::optional<QString> value = keys.DecryptField(column, stored, rowId);
    if (!value && keys.SealedValues)
        throw VaultError(EntryStore::tamperedText());
    return value.value_or(QStringLiteral(""));
}

QString keylessText()
{
    return QCoreApplication::translate("EntryStore", "当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。");
}

QString stored(KeyScheme &keys, Column column, const QString &value, const QString &rowId)
{
    const std::optional<QString> s = keys.EncryptField(column, value, rowId);
    if (!s)
        throw VaultError(keylessText());
    return *s;
}

// The stored form of the fields for the row with this identity (at level 4: a new one when none is given).
EntryRow storedRow(KeyScheme &keys, const Entries::Fields &fields, const QString &rowId = {})
{
    EntryRow r;
    if (keys.SealedValues) {
        r.id = rowId.isEmpty() ? VaultKey::newRowId() : rowId;
        r.index = *keys.nameIndex(Column::Name, fields.name);
    }
    r.name = stored(keys, Column::Name, fields.name, r.id);
    r.ip = stored(keys, Column::IP, fields.ip, r.id);
    r.user = stored(keys, Column::UserName, fields.user, r.id);
    r.password = stored(keys, Column::Password, fields.password, r.id);
    r.qq = stored(keys, Column::QQ, fields.qq, r.id);
    r.phone = stored(keys, Column::Phone, fields.phone, r.id);
    r.remark = stored(keys, Column::Remark, fields.remark, r.id);
    r.type = fields.type;
    r.group = stored(keys, Column::Group, fields.group, r.id);
    // None is NULL: a vault without the column then needs none.
    r.via = fields.via.isEmpty() ? QString() : stored(keys, Column::Via, fields.via, r.id);
    return r;
}

void refuse(const QString &refusal)
{
    if (!refusal.isEmpty())
        throw VaultError(refusal);
}

// Where forEachEntry's statement has the values jump hosts are followed by (EntryRow order).
enum EntryColumn { NameAt = 0, TypeAt = 7, RowIdAt = 12, ViaAt = 14 };

// A new entry with the state its source gave, or as the editor leaves it.
EntryRow withState(EntryRow row, const std::optional<Entries::State> &state)
{
    if (state) {
        row.star = state->star;
        row.starTime = state->starTime;
        row.recycled = state->recycled;
    }
    return row;
}

} // namespace

const QString EntryStore::Tampered = QString::fromUtf8(TamperedSource);

QString EntryStore::tamperedText()
{
    return QCoreApplication::translate("EntryStore", TamperedSource);
}

std::optional<QString> EntryStore::key(const QString &name) const
{
    if (m_keys.SealedValues)
        return m_keys.nameIndex(Column::Name, name);
    return m_keys.EncryptField(Column::Name, name);
}

QStringList EntryStore::names() const
{
    QStringList out;
    m_vault.forEachEntry([&](const Statement &row) {
        const QStringView storedName = row.textView(0);
        if (storedName.isEmpty())
            return;
        if (const std::optional<QString> name = m_keys.DecryptField(Column::Name, storedName, row.textView(12)))
            out << *name;
    });
    return out;
}

std::optional<Entries::Fields> EntryStore::load(const QString &key) const
{
    const std::vector<EntryRow> rows = m_vault.entriesNamed(key);
    if (rows.empty())
        return std::nullopt;
    const EntryRow &r = rows.back();
    const auto plain = [](const QString &v) { return v.isNull() ? QStringLiteral("") : v; };
    Entries::Fields f{shown(m_keys, Column::Name, r.name, r.id),     shown(m_keys, Column::IP, r.ip, r.id),
                      shown(m_keys, Column::UserName, r.user, r.id), shown(m_keys, Column::Password, r.password, r.id),
                      shown(m_keys, Column::QQ, r.qq, r.id),         shown(m_keys, Column::Phone, r.phone, r.id),
                      shown(m_keys, Column::Remark, r.remark, r.id), plain(r.type),
                      shown(m_keys, Column::Group, r.group, r.id),   shown(m_keys, Column::Via, r.via, r.id)};
    // The index is no proof: the row's sealed name must be the one looked for.
    if (m_keys.SealedValues && m_keys.nameIndex(Column::Name, f.name) != key)
        throw VaultError(tamperedText());
    return f;
}

bool EntryStore::exists(const QString &key) const
{
    return m_vault.firstEntryNamed(key).has_value();
}

void EntryStore::add(const Entries::Fields &fields)
{
    const EntryRow row = storedRow(m_keys, fields);
    // Checked where it is written: another program may have changed the chain since the caller looked.
    auto t = m_vault.transaction();
    refuse(jumpRefusal({fields}));
    m_vault.insertEntry(row);
    t->commit();
}

void EntryStore::overwrite(const Entries::Fields &fields)
{
    const std::optional<QString> found = key(fields.name);
    if (!found)
        throw VaultError(keylessText());
    auto t = m_vault.transaction();
    refuse(jumpRefusal({fields}));
    const auto first = m_vault.firstEntryNamed(*found);
    // The row keeps its identity: its values are sealed for it.
    if (first)
        m_vault.updateEditedColumns(first->first, storedRow(m_keys, fields, first->second.id));
    else
        m_vault.insertEntry(storedRow(m_keys, fields)); // deleted meanwhile: the user asked for it to be there
    t->commit();
}

QStringList EntryStore::writeAll(const QList<Entries::Write> &entries)
{
    std::vector<EntryRow> rows;
    for (const Entries::Write &w : entries)
        rows.push_back(storedRow(m_keys, w.fields));
    auto t = m_vault.transaction();
    QStringList taken;
    std::vector<std::optional<qint64>> existing;
    const QHash<QString, qint64> first = m_vault.firstRowids();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto found = first.constFind(m_keys.SealedValues ? rows[i].index : rows[i].name);
        existing.push_back(found != first.cend() ? std::optional<qint64>(*found) : std::nullopt);
        if (existing.back() && !entries[qsizetype(i)].overwrite)
            taken << entries[qsizetype(i)].fields.name;
    }
    if (!taken.isEmpty())
        return taken;
    // An entry written over without a jump host keeps its own, and its chain is checked with it.
    QList<Entries::Fields> written;
    std::vector<bool> keepsVia;
    for (size_t i = 0; i < rows.size(); ++i) {
        Entries::Fields f = entries[qsizetype(i)].fields;
        keepsVia.push_back(existing[i] && f.via.isEmpty());
        if (keepsVia.back()) {
            if (const auto row = m_vault.firstEntryNamed(m_keys.SealedValues ? rows[i].index : rows[i].name))
                f.via = shown(m_keys, Column::Via, row->second.via, row->second.id);
        }
        written << f;
    }
    refuse(jumpRefusal(written));
    // A row written over keeps its identity, so its values are sealed again for it (still before any write).
    if (m_keys.SealedValues) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (existing[i])
                rows[i] = storedRow(m_keys, entries[qsizetype(i)].fields, m_vault.rowIdAt(*existing[i]));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (existing[i])
            m_vault.updateEditedColumns(*existing[i], rows[i], !keepsVia[i]);
        else
            m_vault.insertEntry(withState(rows[i], entries[qsizetype(i)].state));
    }
    t->commit();
    return taken;
}

int EntryStore::remove(const QString &key)
{
    auto t = m_vault.transaction();
    refuse(removalRefusal(key));
    const int removed = m_vault.deleteEntriesNamed(key);
    t->commit();
    return removed;
}

QHash<QString, QStringList> EntryStore::jumpUsers() const
{
    QHash<QString, QStringList> users;
    if (!m_vault.hasViaColumn())
        return users;
    m_vault.forEachEntry([&](const Statement &row) {
        const QStringView storedVia = row.textView(ViaAt);
        const QStringView storedName = row.textView(NameAt);
        if (storedVia.isEmpty() || storedName.isEmpty())
            return;
        const QStringView rowId = row.textView(RowIdAt);
        // A value that does not open names nobody: the entry itself is refused where it is used.
        const std::optional<QString> via = m_keys.DecryptField(Column::Via, storedVia, rowId);
        const std::optional<QString> name = m_keys.DecryptField(Column::Name, storedName, rowId);
        if (!via || !name)
            return;
        QStringList &names = users[*via];
        if (!names.contains(*name))
            names << *name;
    });
    return users;
}

std::optional<Entries::Hop> EntryStore::storedHop(const QString &name) const
{
    const std::optional<QString> k = key(name);
    const std::optional<Entries::Fields> f = k ? load(*k) : std::nullopt;
    return f ? std::optional(Entries::Hop{f->type, f->via}) : std::nullopt;
}

QString EntryStore::jumpRefusal(const QList<Entries::Fields> &entries) const
{
    // The entries written stand for the stored ones of their names.
    QHash<QString, Entries::Hop> written;
    for (const Entries::Fields &f : entries)
        written.insert(f.name, {f.type, f.via});
    const Entries::FindHop find = [&](const QString &name) {
        const auto it = written.constFind(name);
        return it != written.cend() ? std::optional(*it) : storedHop(name);
    };
    for (const Entries::Fields &f : entries)
        if (const QString refusal = Entries::viaRefusal(f, find); !refusal.isEmpty())
            return refusal;

    // Only a stored ssh entry is a jump host others may name. The table is read for those naming it when one is
    // made another type: for one entry only once its stored type says so, for many at once in one read.
    const bool leaving = std::any_of(entries.cbegin(), entries.cend(), [&](const Entries::Fields &f) {
        if (f.type == Entries::JumpHostType)
            return false;
        if (entries.size() > 1)
            return true;
        const std::optional<Entries::Hop> stored = storedHop(f.name);
        return stored && stored->type == Entries::JumpHostType;
    });
    if (!leaving)
        return QString();
    const QHash<QString, QStringList> users = jumpUsers();
    for (const Entries::Fields &f : entries) {
        if (f.type == Entries::JumpHostType)
            continue;
        // Those written with it were followed above, with the jump hosts they get.
        QStringList others;
        for (const QString &user : users.value(f.name))
            if (!written.contains(user))
                others << user;
        if (others.isEmpty())
            continue;
        // A name given where no ssh entry has it (one an older version deleted or changed) is for those to mend.
        const std::optional<Entries::Hop> stored = storedHop(f.name);
        if (stored && stored->type == Entries::JumpHostType)
            return Entries::usedAsJumpHostText(f.name, others);
    }
    return QString();
}

QList<Entries::Fields> EntryStore::jumpChain(const Entries::Fields &entry, QString &refusal) const
{
    refusal = Entries::viaRefusal(entry, [this](const QString &name) { return storedHop(name); });
    QList<Entries::Fields> chain;
    if (!refusal.isEmpty())
        return chain;
    for (QString next = entry.via; !next.isEmpty();) {
        const std::optional<QString> k = key(next);
        std::optional<Entries::Fields> hop = k ? load(*k) : std::nullopt;
        // Checked just above: only a vault changed meanwhile gets here.
        if (!hop) {
            refusal = QCoreApplication::translate("Entries", "跳板“%1”不存在！取消操作！").arg(next);
            return {};
        }
        next = hop->via;
        chain.prepend(std::move(*hop));
    }
    return chain;
}

QString EntryStore::removalRefusal(const QString &key) const
{
    const std::optional<std::pair<qint64, EntryRow>> first = m_vault.firstEntryNamed(key);
    if (!first || !m_vault.hasViaColumn())
        return QString();
    const QString name = shown(m_keys, Column::Name, first->second.name, first->second.id);
    QStringList users = jumpUsers().value(name);
    users.removeAll(name);
    return users.isEmpty() ? QString() : Entries::usedAsJumpHostText(name, users);
}

QStringList EntryStore::jumpHostNames() const
{
    QStringList out;
    QSet<QString> seen;
    m_vault.forEachEntry([&](const Statement &row) {
        const QStringView storedName = row.textView(NameAt);
        if (storedName.isEmpty() || row.textView(TypeAt) != Entries::JumpHostType)
            return;
        const std::optional<QString> name = m_keys.DecryptField(Column::Name, storedName, row.textView(RowIdAt));
        if (name && !seen.contains(*name)) {
            seen.insert(*name);
            out << *name;
        }
    });
    return out;
}

bool EntryStore::setStar(const QString &key, int code, const QDateTime &now)
{
    auto t = m_vault.transaction();
    const auto first = m_vault.firstEntryNamed(key);
    if (!first)
        return false;
    std::optional<QString> time;
    if (m_vault.ColumnExists(Data, QStringLiteral("星标时间")))
        time = code != 0 ? now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("");
    m_vault.updateStar(first->first, QString::number(code), time);
    t->commit();
    return true;
}

bool EntryStore::toggleRecycled(const QString &key)
{
    auto t = m_vault.transaction();
    const auto first = m_vault.firstEntryNamed(key);
    if (!first)
        return false;
    m_vault.updateRecycled(first->first,
                           codeOf(first->second.recycled) == 1 ? QStringLiteral("0") : QStringLiteral("1"));
    t->commit();
    return true;
}

QString EntryStore::knockPassword() const
{
    const std::optional<LoginRow> login = m_vault.readLogin();
    if (!login || login->miao.isEmpty())
        return QString();
    const std::optional<QString> knock = m_keys.DecryptField(Column::Knock, login->miao);
    if (!knock)
        throw VaultError(tamperedText());
    return *knock;
}

void EntryStore::setKnockPassword(qint64 loginRowid, const QString &knock)
{
    m_vault.updateLoginMiao(loginRowid, stored(m_keys, Column::Knock, knock, {}));
}

bool EntryStore::hasStarColumn() const
{
    return m_vault.ColumnExists(Data, QStringLiteral("星标"));
}

bool EntryStore::hasRecycledColumn() const
{
    return m_vault.ColumnExists(Data, QStringLiteral("回收站"));
}
