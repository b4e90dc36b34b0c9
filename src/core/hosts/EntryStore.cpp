#include "core/hosts/Entries.h"

#include "core/connect/Connection.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/StoredCodes.h"
#include "core/vault/VaultDatabase.h"

namespace Entries {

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

EntryRow storedRow(KeyScheme &keys, const Fields &fields)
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
EntryRow withState(EntryRow row, const std::optional<State> &state)
{
    if (state) {
        row.star = state->star;
        row.starTime = state->starTime;
        row.recycled = state->recycled;
    }
    return row;
}

} // namespace

Check check(const Fields &fields)
{
    const bool tooLong = fields.name.size() > 64 || fields.ip.size() > 128 || fields.user.size() > 128 ||
                         fields.password.size() > 128 || fields.qq.size() > 12 || fields.phone.size() > 11 ||
                         fields.group.size() > 32;
    if (tooLong)
        return Check::TooLong;
    for (const QString *value : {&fields.name, &fields.ip, &fields.user, &fields.password, &fields.qq, &fields.phone,
                                 &fields.remark, &fields.type, &fields.group})
        if (!KeyScheme::storable(*value))
            return Check::Unstorable;
    const bool empty = fields.name.isEmpty() || fields.ip.isEmpty() || fields.user.isEmpty() ||
                       fields.password.isEmpty() || fields.qq.isEmpty() || fields.phone.isEmpty() ||
                       fields.remark.isEmpty() || !Types.contains(fields.type);
    if (empty)
        return Check::Incomplete;
    // The address and the user reach the tools' argument vectors: stored, they could be read as options there.
    if (Connection::badAddress(fields.ip))
        return Check::BadAddress;
    return Connection::badUser(fields.user) ? Check::BadUser : Check::Ok;
}

QString refusalText(Check check, const Fields &fields)
{
    switch (check) {
    case Check::TooLong:
        return TooLongText;
    case Check::Unstorable:
        return UnstorableText;
    case Check::BadAddress:
        return QStringLiteral("地址“%1”不是主机名或 IP 地址（端口为 1-65535）！取消操作！")
            .arg(Connection::badAddress(fields.ip).value_or(fields.ip));
    case Check::BadUser:
        return BadUserText;
    case Check::Ok:
    case Check::Incomplete:
        break;
    }
    return QString();
}

std::optional<QString> key(KeyScheme &keys, const QString &name)
{
    return keys.EncryptField(Column::Name, name);
}

QStringList names(VaultDatabase &db, KeyScheme &keys)
{
    QStringList out;
    db.forEachEntry([&](const Statement &row) {
        const QStringView storedName = row.textView(0);
        if (storedName.isEmpty())
            return;
        if (const std::optional<QString> name = keys.DecryptField(Column::Name, storedName))
            out << *name;
    });
    return out;
}

std::optional<Fields> load(VaultDatabase &db, KeyScheme &keys, const QString &key)
{
    const std::vector<EntryRow> rows = db.entriesNamed(key);
    if (rows.empty())
        return std::nullopt;
    const EntryRow &r = rows.back();
    const auto plain = [](const QString &v) { return v.isNull() ? QStringLiteral("") : v; };
    return Fields{shown(keys, Column::Name, r.name),
                  shown(keys, Column::IP, r.ip),
                  plain(r.user),
                  shown(keys, Column::Password, r.password),
                  shown(keys, Column::QQ, r.qq),
                  shown(keys, Column::Phone, r.phone),
                  shown(keys, Column::Remark, r.remark),
                  plain(r.type),
                  plain(r.group)};
}

bool exists(VaultDatabase &db, const QString &key)
{
    return db.firstEntryNamed(key).has_value();
}

void add(VaultDatabase &db, KeyScheme &keys, const Fields &fields)
{
    db.insertEntry(storedRow(keys, fields));
}

void overwrite(VaultDatabase &db, KeyScheme &keys, const Fields &fields)
{
    const EntryRow row = storedRow(keys, fields);
    auto t = db.transaction();
    const auto first = db.firstEntryNamed(row.name);
    if (first)
        db.updateEditedColumns(first->first, row);
    else
        db.insertEntry(row); // deleted meanwhile: the user asked for it to be there
    t->commit();
}

QStringList writeAll(VaultDatabase &db, KeyScheme &keys, const QList<Write> &entries)
{
    std::vector<EntryRow> rows;
    for (const Write &w : entries)
        rows.push_back(storedRow(keys, w.fields));
    auto t = db.transaction();
    QStringList taken;
    std::vector<std::optional<qint64>> existing;
    const QHash<QString, qint64> first = db.firstRowids();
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
            db.updateEditedColumns(*existing[i], rows[i]);
        else
            db.insertEntry(withState(rows[i], entries[qsizetype(i)].state));
    }
    t->commit();
    return taken;
}

int remove(VaultDatabase &db, const QString &key)
{
    return db.deleteEntriesNamed(key);
}

bool setStar(VaultDatabase &db, const QString &key, int code, const QDateTime &now)
{
    auto t = db.transaction();
    const auto first = db.firstEntryNamed(key);
    if (!first)
        return false;
    std::optional<QString> time;
    if (db.ColumnExists(Data, QStringLiteral("星标时间")))
        time = code != 0 ? now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("");
    db.updateStar(first->first, QString::number(code), time);
    t->commit();
    return true;
}

bool toggleRecycled(VaultDatabase &db, const QString &key)
{
    auto t = db.transaction();
    const auto first = db.firstEntryNamed(key);
    if (!first)
        return false;
    db.updateRecycled(first->first, codeOf(first->second.recycled) == 1 ? QStringLiteral("0") : QStringLiteral("1"));
    t->commit();
    return true;
}

bool hasStarColumn(VaultDatabase &db)
{
    return db.ColumnExists(Data, QStringLiteral("星标"));
}

bool hasRecycledColumn(VaultDatabase &db)
{
    return db.ColumnExists(Data, QStringLiteral("回收站"));
}

} // namespace Entries
