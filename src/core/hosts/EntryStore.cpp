#include "core/hosts/EntryStore.h"

#include "core/vault/KeyScheme.h"
#include "core/vault/StoredCodes.h"
#include "core/vault/VaultDatabase.h"

namespace {

const QString Data = QStringLiteral("data");

QString shown(KeyScheme &keys, Column column, const QString &stored)
{
    if (stored.isEmpty())
        return QStringLiteral("");
    return keys.DecryptField(column, stored).value_or(QStringLiteral(""));
}

QString stored(KeyScheme &keys, Column column, const QString &value)
{
    const std::optional<QString> s = keys.EncryptField(column, value);
    if (!s)
        throw VaultError(QStringLiteral("当前密匙无法加密该条目，请用8位以上的密码重新登录后再试。"));
    return *s;
}

EntryRow storedRow(KeyScheme &keys, const Entries::Fields &fields)
{
    EntryRow r;
    r.name = stored(keys, Column::Name, fields.name);
    r.ip = stored(keys, Column::IP, fields.ip);
    r.user = fields.user;
    r.password = stored(keys, Column::Password, fields.password);
    r.qq = stored(keys, Column::QQ, fields.qq);
    r.phone = stored(keys, Column::Phone, fields.phone);
    r.remark = stored(keys, Column::Remark, fields.remark);
    r.type = fields.type;
    r.group = fields.group;
    return r;
}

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

std::optional<QString> EntryStore::key(const QString &name) const
{
    return m_keys.EncryptField(Column::Name, name);
}

QStringList EntryStore::names() const
{
    QStringList out;
    m_vault.forEachEntry([&](const Statement &row) {
        const QStringView storedName = row.textView(0);
        if (storedName.isEmpty())
            return;
        if (const std::optional<QString> name = m_keys.DecryptField(Column::Name, storedName))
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
    return Entries::Fields{shown(m_keys, Column::Name, r.name),
                           shown(m_keys, Column::IP, r.ip),
                           plain(r.user),
                           shown(m_keys, Column::Password, r.password),
                           shown(m_keys, Column::QQ, r.qq),
                           shown(m_keys, Column::Phone, r.phone),
                           shown(m_keys, Column::Remark, r.remark),
                           plain(r.type),
                           plain(r.group)};
}

bool EntryStore::exists(const QString &key) const
{
    return m_vault.firstEntryNamed(key).has_value();
}

void EntryStore::add(const Entries::Fields &fields)
{
    m_vault.insertEntry(storedRow(m_keys, fields));
}

void EntryStore::overwrite(const Entries::Fields &fields)
{
    const EntryRow row = storedRow(m_keys, fields);
    auto t = m_vault.transaction();
    const auto first = m_vault.firstEntryNamed(row.name);
    if (first)
        m_vault.updateEditedColumns(first->first, row);
    else
        m_vault.insertEntry(row); // deleted meanwhile: the user asked for it to be there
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
        const auto found = first.constFind(rows[i].name);
        existing.push_back(found != first.cend() ? std::optional<qint64>(*found) : std::nullopt);
        if (existing.back() && !entries[qsizetype(i)].overwrite)
            taken << entries[qsizetype(i)].fields.name;
    }
    if (!taken.isEmpty())
        return taken;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (existing[i])
            m_vault.updateEditedColumns(*existing[i], rows[i]);
        else
            m_vault.insertEntry(withState(rows[i], entries[qsizetype(i)].state));
    }
    t->commit();
    return taken;
}

int EntryStore::remove(const QString &key)
{
    return m_vault.deleteEntriesNamed(key);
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

bool EntryStore::hasStarColumn() const
{
    return m_vault.ColumnExists(Data, QStringLiteral("星标"));
}

bool EntryStore::hasRecycledColumn() const
{
    return m_vault.ColumnExists(Data, QStringLiteral("回收站"));
}
