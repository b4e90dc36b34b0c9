#include "core/hosts/HostList.h"

#include "core/hosts/EntryStore.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/StoredCodes.h"
#include "core/vault/VaultDatabase.h"

#include <QHash>

#include <functional>
#include <unordered_set>
#include <utility>

namespace {

// Groups and types are few and repeat row after row: each distinct text is made into a string once and shared by
// every row that shows it, so a load of 100,000 rows allocates no string of its own for them.
class TextPool
{
public:
    // The pooled text, and whether it was new.
    std::pair<const QString &, bool> intern(QStringView text)
    {
        if (const auto it = m_texts.find(text); it != m_texts.end())
            return {*it, false};
        return {*m_texts.insert(text.toString()).first, true};
    }

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(QStringView s) const noexcept { return qHash(s); }
    };
    std::unordered_set<QString, Hash, std::equal_to<>> m_texts; // nodes: references stay valid as it grows
};

// Case does not matter, as in every list filter users know: "SW" finds core-sw.
bool matchesSearch(const HostRow &r, const QString &search)
{
    for (const QString *text : {&r.name, &r.ip, &r.phone, &r.qq, &r.remark}) {
        if (text->contains(search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

namespace HostList {

HostListResult LoadHostList(const EntryStore &store, const HostListFilter &filter)
{
    VaultDatabase &db = store.vault();
    KeyScheme &keys = store.keys();
    HostListResult result;
    result.groups << AllGroups << NoGroup;
    TextPool groups;
    groups.intern(AllGroups);
    groups.intern(NoGroup);
    TextPool types;
    TextPool codes;

    const QString data = QStringLiteral("data");
    // Whether the optional columns exist cannot change during a load: probed once.
    const bool hasStar = db.ColumnExists(data, QStringLiteral("星标"));
    const bool hasStarTime = db.ColumnExists(data, QStringLiteral("星标时间"));
    const bool hasRecycled = db.ColumnExists(data, QStringLiteral("回收站"));
    const bool allGroups = filter.group == AllGroups;

    const bool sealed = keys.SealedValues;
    QStringView rowId;
    bool tampered = false;
    const auto shown = [&](Column column, QStringView stored) {
        if (stored.isEmpty())
            return stored.toString();
        std::optional<QString> value = keys.DecryptField(column, stored, rowId);
        if (!value && sealed)
            tampered = true;
        return value ? std::move(*value) : QString();
    };

    db.forEachEntry([&](const Statement &row) {
        // Columns in EntryRow order: 0 名称, 1 IP, 2 用户名, 4 QQ, 5 手机, 6 备注, 7 类型, 8 用户组, 9 星标, 10
        // 星标时间, 11 回收站, 12 标识.
        rowId = row.textView(12);
        tampered = false;
        // A sealed group is opened before it is pooled: equal groups are sealed differently in every row.
        const QString openedGroup = sealed ? shown(Column::Group, row.textView(8)) : QString();
        const auto [group, isNew] = groups.intern(sealed ? QStringView(openedGroup) : row.textView(8));
        if (isNew)
            result.groups << group;
        if (!allGroups && group != filter.group)
            return;

        const bool inBin = hasRecycled && codeOf(row.textView(11)) == 1;
        if (hasRecycled)
            ++(inBin ? result.recycled : result.normal);
        if (inBin && !filter.showRecycled)
            return;

        const QStringView storedIp = row.textView(1);
        if (storedIp.isEmpty())
            return;
        QString ip = shown(Column::IP, storedIp);

        HostRow r;
        r.name = shown(Column::Name, row.textView(0));
        r.ip = std::move(ip);
        r.phone = shown(Column::Phone, row.textView(5));
        r.qq = shown(Column::QQ, row.textView(4));
        r.remark = shown(Column::Remark, row.textView(6));
        if (!filter.search.isEmpty() && !matchesSearch(r, filter.search))
            return;
        r.type = types.intern(row.textView(7)).first;
        r.group = group;
        if (hasStar) {
            const int star = codeOf(row.textView(9));
            if (star >= 1 && star <= 5) {
                r.star = star;
                if (hasStarTime)
                    r.toolTip = QStringLiteral("星标添加时间:") + row.textView(10).toString();
            }
        }
        r.recycled = inBin;
        if (filter.withStoredValues) {
            const auto code = [&](bool exists, int column) {
                return !exists || row.isNull(column) ? QString() : codes.intern(row.textView(column)).first;
            };
            r.user = shown(Column::UserName, row.textView(2));
            r.starCode = code(hasStar, 9);
            r.recycledCode = code(hasRecycled, 11);
        }
        if (tampered)
            ++result.tampered;
        result.rows.push_back(std::move(r));
    });
    result.shown = static_cast<int>(result.rows.size());
    return result;
}

QString tamperedText(int rows)
{
    return QStringLiteral("数据文件中有%1条数据已被改动或挪动，无法验证，这些值显示为空。请用备份恢复数据文件。")
        .arg(rows);
}

QString countsText(const HostListResult &result, qint64 seconds)
{
    return QStringLiteral("正常共%1条信息,回收站共%2条信息,显示共%3条,读取耗时:%4秒")
        .arg(result.normal)
        .arg(result.recycled)
        .arg(result.shown)
        .arg(seconds);
}

} // namespace HostList
