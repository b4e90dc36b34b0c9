#include "core/hosts/HostList.h"

#include "core/hosts/EntryStore.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/StoredCodes.h"
#include "core/vault/VaultDatabase.h"

#include <QCoreApplication>
#include <QHash>

#include <functional>
#include <future>
#include <memory>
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

// The stored texts of a row the list may open, in a chunk's text: Stored's order, then the row's identity and its
// star time.
enum StoredText { Name, IP, Phone, QQ, Remark, Group, User, RowId, StarTime, Via, StoredTexts };
// Where each is in the statement's row (EntryRow order).
constexpr int StatementColumn[StoredTexts] = {0, 1, 5, 4, 6, 8, 2, 12, 10, 14};

struct ReadRow
{
    qsizetype start[StoredTexts]{}; // in the chunk's text
    qsizetype length[StoredTexts]{};
    bool isNull[StoredTexts]{};
    const QString *type = nullptr; // pooled
    int star = 0;                  // 1-5, or 0
    bool inBin = false;
    const QString *starCode = nullptr; // pooled; null for NULL (withStoredValues only)
    const QString *recycledCode = nullptr;
};

// A row's values as opened, and whether the filter lists it.
struct OpenedRow
{
    QString group;
    HostRow row;
    bool listed = false;
    bool tampered = false; // level 4: a value did not open where it is
};

// Rows read but not yet listed, their texts copied out of the statement into one string.
struct Chunk
{
    static constexpr std::size_t Rows = 2048;
    QString text;
    std::vector<ReadRow> rows;
    std::vector<OpenedRow> opened;

    ReadRow &add(const Statement &statement)
    {
        ReadRow &r = rows.emplace_back();
        for (int i = 0; i < StoredTexts; ++i) {
            const QStringView stored = statement.textView(StatementColumn[i]);
            r.start[i] = text.size();
            r.length[i] = stored.size();
            r.isNull[i] = stored.isNull();
            text += stored;
        }
        return r;
    }
    // A null view for NULL, as the statement gave it.
    QStringView view(const ReadRow &row, int i) const
    {
        return row.isNull[i] ? QStringView() : QStringView(text).mid(row.start[i], row.length[i]);
    }
    void clear()
    {
        text.resize(0); // keeps the room for the next chunk
        rows.clear();
        opened.clear();
    }
};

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

    // Rows are read a chunk at a time, their values opened, then listed in order. At level 4 opening is most of the
    // work and only reads the keys: a chunk is opened on another thread while the next one is read and the one
    // before is listed. Below level 4 a chunk is opened where it is read (the DES key schedules are cached as they go).
    const bool sealed = keys.SealedValues;
    const auto open = [&keys, sealed](Column column, QStringView stored, QStringView rowId, bool &tampered) {
        if (stored.isEmpty())
            return stored.toString();
        std::optional<QString> value =
            sealed ? keys.OpenSealed(column, stored, rowId) : keys.DecryptField(column, stored, rowId);
        if (!value && sealed)
            tampered = true;
        return value ? std::move(*value) : QString();
    };

    const auto openRow = [&](const Chunk &chunk, const ReadRow &row, OpenedRow &o) {
        const auto stored = [&](int i) { return chunk.view(row, i); };
        const QStringView rowId = stored(RowId);
        o.group = open(Column::Group, stored(Group), rowId, o.tampered);
        if ((!allGroups && o.group != filter.group) || (row.inBin && !filter.showRecycled) || stored(IP).isEmpty())
            return;
        HostRow &r = o.row;
        r.ip = open(Column::IP, stored(IP), rowId, o.tampered);
        r.name = open(Column::Name, stored(Name), rowId, o.tampered);
        r.phone = open(Column::Phone, stored(Phone), rowId, o.tampered);
        r.qq = open(Column::QQ, stored(QQ), rowId, o.tampered);
        r.remark = open(Column::Remark, stored(Remark), rowId, o.tampered);
        if (!filter.search.isEmpty() && !matchesSearch(r, filter.search))
            return;
        if (filter.withStoredValues) {
            r.user = open(Column::UserName, stored(User), rowId, o.tampered);
            r.via = open(Column::Via, stored(Via), rowId, o.tampered);
        }
        o.listed = true;
    };
    const auto openChunk = [&](Chunk &chunk) {
        chunk.opened.resize(chunk.rows.size());
        for (std::size_t i = 0; i < chunk.rows.size(); ++i)
            openRow(chunk, chunk.rows[i], chunk.opened[i]);
    };

    // Looked up once: a list of many starred rows would otherwise look it up for each.
    const QString starTimeText = QCoreApplication::translate("HostList", "星标添加时间:%1");
    const auto list = [&](Chunk &chunk) {
        for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
            const ReadRow &row = chunk.rows[i];
            OpenedRow &o = chunk.opened[i];
            const auto [group, isNew] = groups.intern(o.group);
            if (isNew)
                result.groups << group;
            if (!allGroups && group != filter.group)
                continue;
            if (hasRecycled)
                ++(row.inBin ? result.recycled : result.normal);
            if (!o.listed)
                continue;
            HostRow &r = o.row;
            r.type = *row.type;
            r.group = group;
            r.star = row.star;
            if (row.star != 0 && hasStarTime)
                r.toolTip = starTimeText.arg(chunk.view(row, StarTime));
            r.recycled = row.inBin;
            if (filter.withStoredValues) {
                r.starCode = row.starCode ? *row.starCode : QString();
                r.recycledCode = row.recycledCode ? *row.recycledCode : QString();
            }
            if (o.tampered)
                ++result.tampered;
            result.rows.push_back(std::move(r));
        }
    };

    // The chunk being read and the one being opened (declared before its future, so that an opening still running
    // when an exception leaves is waited for before its chunk goes).
    auto reading = std::make_unique<Chunk>();
    std::unique_ptr<Chunk> opening;
    std::future<void> opened;
    const auto startOpening = [&] {
        if (sealed)
            opened = std::async(std::launch::async, [&openChunk, &chunk = *opening] { openChunk(chunk); });
        else
            openChunk(*opening);
    };
    const auto listWhenOpened = [&list](Chunk &chunk, std::future<void> &done) {
        if (done.valid())
            done.get();
        list(chunk);
        chunk.clear();
    };
    // Hands the chunk read on to be opened, then lists the one handed on before, whose room is read into next.
    const auto nextChunk = [&] {
        std::unique_ptr<Chunk> before = std::exchange(opening, std::move(reading));
        std::future<void> beforeOpened = std::exchange(opened, {});
        startOpening();
        if (before)
            listWhenOpened(*before, beforeOpened);
        reading = before ? std::move(before) : std::make_unique<Chunk>();
    };

    db.forEachEntry([&](const Statement &row) {
        // Columns in EntryRow order: 0 名称, 1 IP, 2 用户名, 4 QQ, 5 手机, 6 备注, 7 类型, 8 用户组, 9 星标, 10
        // 星标时间, 11 回收站, 12 标识.
        ReadRow &r = reading->add(row);
        r.type = &types.intern(row.textView(7)).first;
        r.inBin = hasRecycled && codeOf(row.textView(11)) == 1;
        if (hasStar) {
            const int star = codeOf(row.textView(9));
            r.star = star >= 1 && star <= 5 ? star : 0;
        }
        if (filter.withStoredValues) {
            const auto code = [&](bool exists, int column) {
                return !exists || row.isNull(column) ? nullptr : &codes.intern(row.textView(column)).first;
            };
            r.starCode = code(hasStar, 9);
            r.recycledCode = code(hasRecycled, 11);
        }
        if (reading->rows.size() == Chunk::Rows)
            nextChunk();
    });
    nextChunk(); // the last rows read
    listWhenOpened(*opening, opened);
    result.shown = static_cast<int>(result.rows.size());
    return result;
}

QString tamperedText(int rows)
{
    return QCoreApplication::translate(
               "HostList", "数据文件中有%1条数据已被改动或挪动，无法验证，这些值显示为空。请用备份恢复数据文件。")
        .arg(rows);
}

QString countsText(const HostListResult &result, qint64 seconds)
{
    return QCoreApplication::translate("HostList", "正常共%1条信息,回收站共%2条信息,显示共%3条,读取耗时:%4秒")
        .arg(result.normal)
        .arg(result.recycled)
        .arg(result.shown)
        .arg(seconds);
}

} // namespace HostList
