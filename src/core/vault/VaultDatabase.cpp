#include "core/vault/VaultDatabase.h"

#include "core/vault/KeyScheme.h"
#include "core/vault/VaultKey.h"
#include "platform/FileUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <optional>

namespace {

const QString DataTable = QStringLiteral("data");
const QString LoginTable = QStringLiteral("login");

// Columns of data in the order a fresh vault has them. Every declared type has text affinity: a remark such as
// "007" must never come back as the number 7.
struct ColumnDef
{
    const char16_t *name;
    const char *type;
};
constexpr ColumnDef DataColumns[] = {
    {u"名称", "VARCHAR(255)"}, {u"IP", "VARCHAR(255)"},      {u"用户名", "VARCHAR(128)"},
    {u"密码", "VARCHAR(255)"}, {u"QQ", "VARCHAR(64)"},       {u"手机", "VARCHAR(64)"},
    {u"备注", "TEXT"},         {u"类型", "VARCHAR(64)"},     {u"用户组", "VARCHAR(32)"},
    {u"星标", "VARCHAR(1)"},   {u"星标时间", "VARCHAR(24)"}, {u"回收站", "VARCHAR(1)"},
    {u"标识", "VARCHAR(64)"},  {u"索引", "VARCHAR(64)"},     {u"跳板", "VARCHAR(255)"},
};
constexpr int RowidAfterEntry = 15; // the rowid's column after entryColumnsSql()

QString openErrorText(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("VaultDatabase", "无法打开数据文件 %1：%2")
        .arg(QDir::toNativeSeparators(path), reason);
}

bool isJetFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(32);
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

void setPageSize(sqlite3 *db, int pageSize)
{
    // PRAGMA takes no parameters; the size is one of the program's own constants.
    Sqlite::exec(db, QStringLiteral("PRAGMA cipher_page_size = %1").arg(pageSize).toUtf8().constData());
}

int pageSizeOf(sqlite3 *db, const char *schema)
{
    Statement q(db, QStringLiteral("PRAGMA %1.cipher_page_size").arg(QLatin1String(schema)).toUtf8().constData());
    return q.step() ? int(q.int64(0)) : 0;
}

// Keys a fresh connection and proves that it reads: a wrong key only shows at the first read. A new file gets pages
// of pageSize bytes; an existing one is read with the default pages, then with a level-4 vault's.
void keyAndProbe(sqlite3 *db, const QString &path, const QString &dbPassword, int pageSize)
{
    const QByteArray key = dbPassword.toUtf8();
    if (sqlite3_key(db, key.constData(), static_cast<int>(key.size())) != SQLITE_OK)
        throw VaultError(openErrorText(path, Sqlite::errorText(db)));
    {
        // Should the plain SQLite library have been loaded in SQLCipher's place, the vault would be written
        // unencrypted: refuse to go on.
        Statement version(db, "PRAGMA cipher_version");
        if (!version.step() || version.text(0).isEmpty())
            throw VaultError(QCoreApplication::translate("VaultDatabase", "数据库引擎不支持加密，程序拒绝运行。"));
    }
    sqlite3_busy_timeout(db, 5000);
    if (pageSize != VaultDatabase::DefaultPageSize)
        setPageSize(db, pageSize);
    const auto probe = [db] {
        return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    };
    int rc = probe();
    if (rc == SQLITE_NOTADB && pageSize == VaultDatabase::DefaultPageSize) {
        // No page of the default size opened: a level-4 vault's larger pages are tried with the key derived above.
        setPageSize(db, VaultDatabase::SealedPageSize);
        rc = probe();
    }
    if (rc == SQLITE_NOTADB)
        throw VaultError(
            openErrorText(path, QCoreApplication::translate("VaultDatabase",
                                                            "数据库密码不符，或文件已损坏、不是本程序的数据文件。")));
    if (rc != SQLITE_OK)
        throw VaultError(openErrorText(path, Sqlite::errorText(db)));
    // SQLite takes a file too short for its first page for an empty database, which the start-up would offer to
    // upgrade, writing into it.
    Statement pages(db, "PRAGMA page_count");
    if (QFileInfo(path).size() > 0 && (!pages.step() || pages.int64(0) == 0))
        throw VaultError(openErrorText(
            path, QCoreApplication::translate("VaultDatabase", "文件不完整或已损坏，不是本程序可读的数据文件。")));
}

// An existing vault (create false) is opened with whichever page size it has; a new one gets pageSize.
sqlite3 *openConnection(const QString &path, const QString &dbPassword, bool create,
                        int pageSize = VaultDatabase::DefaultPageSize)
{
    if (!create) {
        if (!QFileInfo(path).isFile())
            throw VaultError(openErrorText(path, QCoreApplication::translate("VaultDatabase", "文件不存在。")));
        // SQLite takes an empty file for an empty database and would start writing into it.
        if (QFileInfo(path).size() == 0)
            throw VaultError(
                openErrorText(path, QCoreApplication::translate("VaultDatabase", "文件为空，不是本程序的数据文件。")));
        if (isJetFile(path))
            throw VaultError(
                openErrorText(path, QCoreApplication::translate("VaultDatabase",
                                                                "这是旧版 Access 格式的数据文件，本程序无法读取。")));
    }
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    try {
        if (rc != SQLITE_OK)
            throw VaultError(openErrorText(path, db ? Sqlite::errorText(db)
                                                    : QCoreApplication::translate("VaultDatabase", "内存不足。")));
        keyAndProbe(db, path, dbPassword, pageSize);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

// A row selected with the columns of entryColumnsSql().
EntryRow entryFrom(const Statement &q)
{
    return EntryRow{q.text(0), q.text(1), q.text(2),  q.text(3),  q.text(4),  q.text(5),  q.text(6), q.text(7),
                    q.text(8), q.text(9), q.text(10), q.text(11), q.text(12), q.text(13), q.text(14)};
}

void removeWithJournal(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

MasterPasswordChanged::MasterPasswordChanged()
    : VaultError(QCoreApplication::translate("VaultDatabase", "主密码已被修改，请重新启动程序。"))
{
}

VaultDatabase::VaultDatabase(sqlite3 *db, QString path, QString dbPassword)
    : m_db(db), m_path(std::move(path)), m_dbPassword(std::move(dbPassword))
{
}

VaultDatabase::~VaultDatabase()
{
    close();
}

std::unique_ptr<VaultDatabase> VaultDatabase::open(const QString &path, const QString &dbPassword)
{
    sqlite3 *db = openConnection(path, dbPassword, false);
    return std::unique_ptr<VaultDatabase>(new VaultDatabase(db, path, dbPassword));
}

int VaultDatabase::pageSize()
{
    return pageSizeOf(m_db, "main");
}

bool VaultDatabase::changePageSize(int pageSize, QString *error)
{
    close();
    const bool done = CompactVault(m_path, m_dbPassword, error, pageSize);
    reopen();
    return done;
}

void VaultDatabase::close()
{
    m_entryColumns.reset();
    m_viaColumn = false;
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

void VaultDatabase::reopen()
{
    close();
    m_db = openConnection(m_path, m_dbPassword, false);
}

bool VaultDatabase::CreateVault(const QString &path, const QString &dbPassword, const QString &checkValue)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;

    // Built under another name and then linked into place, so a crash never leaves half a vault as data.mdb.
    const QString building = path + QStringLiteral(".new");
    removeWithJournal(building);
    if (!FileUtil::createOwnerOnly(building))
        throw VaultError(
            openErrorText(path, QCoreApplication::translate("VaultDatabase", "无法在程序目录中创建文件。")));
    try {
        // A level-4 vault has its larger pages, its rows' identities and name indexes from the start; every vault has
        // its jump hosts' column.
        const bool sealed = SealedLogin::isSealed(checkValue);
        sqlite3 *db = openConnection(building, dbPassword, true, sealed ? SealedPageSize : DefaultPageSize);
        try {
            Transaction t(db);
            QString data = QStringLiteral("CREATE TABLE data (");
            for (const ColumnDef &c : DataColumns) {
                if (!sealed && (c.name == DataColumns[12].name || c.name == DataColumns[13].name))
                    continue;
                if (c.name != DataColumns[0].name)
                    data += QStringLiteral(", ");
                data += Sqlite::quoted(QString::fromUtf16(c.name)) + u' ' + QLatin1String(c.type);
            }
            data += u')';
            Sqlite::exec(db, data.toUtf8().constData());
            if (sealed)
                Sqlite::exec(db, "CREATE INDEX `data_索引` ON data (`索引`)");
            Sqlite::exec(db, "CREATE TABLE login (passwd VARCHAR(128), miao VARCHAR(32))");
            Statement insert(db, "INSERT INTO login (passwd, miao) VALUES (?1, ?2)");
            insert.bind(1, checkValue).bind(2, QStringLiteral("")).run();
            t.commit();
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        sqlite3_close(db);
        FileUtil::syncPath(building);
        if (!FileUtil::renameNoReplace(building, path)) {
            removeWithJournal(building);
            if (QFileInfo::exists(path))
                return false; // someone else made it meanwhile: theirs stays
            throw VaultError(
                openErrorText(path, QCoreApplication::translate("VaultDatabase", "无法在程序目录中创建文件。")));
        }
        FileUtil::syncPath(QFileInfo(path).absolutePath());
    } catch (...) {
        removeWithJournal(building);
        throw;
    }
    return true;
}

bool VaultDatabase::CompactVault(const QString &path, const QString &dbPassword, QString *error, int pageSize)
{
    const QString temp = QFileInfo(path).absolutePath() + QStringLiteral("/Temporal.mdb");
    if (error)
        error->clear();
    removeWithJournal(temp);
    try {
        const qint64 sourceSize = QFileInfo(path).size();
        if (!FileUtil::createOwnerOnly(temp))
            throw VaultError(QCoreApplication::translate("VaultDatabase", "无法创建临时文件 %1。")
                                 .arg(QDir::toNativeSeparators(temp)));
        sqlite3 *db = openConnection(path, dbPassword, false);
        bool repaged = false;
        try {
            const int from = pageSizeOf(db, "main");
            repaged = pageSize != 0 && pageSize != from;
            Statement(db, "ATTACH DATABASE ?1 AS compact KEY ?2").bind(1, temp).bind(2, dbPassword).run();
            Sqlite::exec(db, QStringLiteral("PRAGMA compact.cipher_page_size = %1")
                                 .arg(repaged ? pageSize : from)
                                 .toUtf8()
                                 .constData());
            Statement(db, "SELECT sqlcipher_export('compact')").run();
            Sqlite::exec(db, "DETACH DATABASE compact");
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        sqlite3_close(db);
        if (!FileUtil::syncPath(temp))
            throw VaultError(QCoreApplication::translate("VaultDatabase", "无法写入临时文件 %1。")
                                 .arg(QDir::toNativeSeparators(temp)));
        if (!repaged && QFileInfo(temp).size() > sourceSize) {
            removeWithJournal(temp);
            return false;
        }
        if (!FileUtil::renameReplace(temp, path))
            throw VaultError(QCoreApplication::translate("VaultDatabase", "无法替换数据文件 %1。")
                                 .arg(QDir::toNativeSeparators(path)));
        FileUtil::syncPath(QFileInfo(path).absolutePath());
        return true;
    } catch (const VaultError &e) {
        removeWithJournal(temp);
        if (error)
            *error = e.text();
        return false;
    }
}

bool VaultDatabase::TableExists(const QString &table)
{
    Statement q(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    return q.bind(1, table).step();
}

bool VaultDatabase::ColumnExists(const QString &table, const QString &column)
{
    if (!TableExists(table))
        return false;
    // PRAGMA takes no parameters; the table name was just found among the tables, and is quoted.
    Statement q(m_db, ("PRAGMA table_info(" + Sqlite::quoted(table) + ")").toUtf8().constData());
    while (q.step())
        if (q.text(1).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void VaultDatabase::UpgradeSchema()
{
    m_entryColumns.reset();
    auto t = transaction();
    // Columns every vault had from the start; their types cannot be altered here, and their sizes are not
    // enforced by the engine, so there is nothing to widen.
    for (const char16_t *name : {u"IP", u"名称", u"用户名", u"密码", u"备注"}) {
        if (!ColumnExists(DataTable, QString::fromUtf16(name)))
            throw VaultError(QCoreApplication::translate("VaultDatabase", "数据表 data 缺少字段 %1，无法升级。")
                                 .arg(QString::fromUtf16(name)));
    }
    struct Added
    {
        const QString &table;
        const char16_t *column;
        const char *type;
    };
    const Added added[] = {{LoginTable, u"miao", "VARCHAR(32)"},
                           {DataTable, u"星标", "VARCHAR(1)"},
                           {DataTable, u"星标时间", "VARCHAR(24)"},
                           {DataTable, u"回收站", "VARCHAR(1)"},
                           {DataTable, u"用户组", "VARCHAR(32)"}};
    for (const Added &a : added) {
        const QString column = QString::fromUtf16(a.column);
        if (!ColumnExists(a.table, column)) {
            const QString sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                    .arg(Sqlite::quoted(a.table), Sqlite::quoted(column), QLatin1String(a.type));
            Sqlite::exec(m_db, sql.toUtf8().constData());
        }
    }
    // Only blanks are trimmed, as the values were typed; NULL stays NULL.
    Statement(m_db, "UPDATE data SET `IP` = trim(`IP`, ' '), `名称` = trim(`名称`, ' '), "
                    "`用户名` = trim(`用户名`, ' '), `密码` = trim(`密码`, ' '), "
                    "`用户组` = coalesce(`用户组`, ?1)")
        .bind(1, QStringLiteral("无"))
        .run();
    t->commit();
}

std::optional<LoginRow> VaultDatabase::readLogin()
{
    const QString miao =
        ColumnExists(LoginTable, QStringLiteral("miao")) ? QStringLiteral("`miao`") : QStringLiteral("NULL");
    Statement q(
        m_db, ("SELECT rowid, `passwd`, " + miao + " FROM login ORDER BY `passwd` DESC LIMIT 1").toUtf8().constData());
    if (!q.step())
        return std::nullopt;
    return LoginRow{q.int64(0), q.text(1), q.text(2)};
}

void VaultDatabase::updateLoginPasswd(qint64 rowid, const QString &passwd)
{
    write([&] {
        Statement(m_db, "UPDATE login SET `passwd` = ?1 WHERE rowid = ?2").bind(1, passwd).bind(2, rowid).run();
    });
}

void VaultDatabase::updateLoginMiao(qint64 rowid, const QString &miao)
{
    write([&] { Statement(m_db, "UPDATE login SET `miao` = ?1 WHERE rowid = ?2").bind(1, miao).bind(2, rowid).run(); });
}

QString VaultDatabase::lookupColumn(const char16_t *name) const
{
    return Sqlite::quoted(m_sealed ? QString::fromUtf16(NameIndexColumn) : QString::fromUtf16(name));
}

void VaultDatabase::addSealedRowColumns(const QString &table)
{
    m_entryColumns.reset();
    for (const char16_t *name : {RowIdColumn, NameIndexColumn}) {
        const QString column = QString::fromUtf16(name);
        if (!ColumnExists(table, column))
            Sqlite::exec(m_db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 VARCHAR(64)")
                                   .arg(Sqlite::quoted(table), Sqlite::quoted(column))
                                   .toUtf8()
                                   .constData());
    }
    std::vector<qint64> rowids;
    {
        Statement q(m_db, QStringLiteral("SELECT rowid FROM %1 WHERE `标识` IS NULL")
                              .arg(Sqlite::quoted(table))
                              .toUtf8()
                              .constData());
        while (q.step())
            rowids.push_back(q.int64(0));
    }
    Statement update(
        m_db,
        QStringLiteral("UPDATE %1 SET `标识` = ?1 WHERE rowid = ?2").arg(Sqlite::quoted(table)).toUtf8().constData());
    for (const qint64 rowid : rowids) {
        update.bind(1, VaultKey::newRowId()).bind(2, rowid);
        write([&] { update.run(); });
        update.reset();
    }
}

void VaultDatabase::setNameIndexed(const QString &table, bool indexed)
{
    const QString index = Sqlite::quoted(table + QStringLiteral("_索引"));
    const QString sql =
        indexed ? QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (`索引`)").arg(index, Sqlite::quoted(table))
                : QStringLiteral("DROP INDEX IF EXISTS %1").arg(index);
    write([&] { Sqlite::exec(m_db, sql.toUtf8().constData()); });
}

QString VaultDatabase::entryColumnsSql()
{
    // Asked by every lookup: the table's columns are read once, until the schema changes (here, or by another
    // program adding 跳板).
    Statement version(m_db, "PRAGMA schema_version");
    const qint64 schema = version.step() ? version.int64(0) : 0;
    if (m_entryColumns && schema == m_entryColumnsSchema)
        return *m_entryColumns;
    m_entryColumnsSchema = schema;
    // A vault from an old build may lack the last columns until its schema upgrade: they read as NULL.
    QStringList names;
    for (const ColumnDef &c : DataColumns) {
        const QString name = QString::fromUtf16(c.name);
        const bool exists = ColumnExists(DataTable, name);
        names << (exists ? Sqlite::quoted(name) : QStringLiteral("NULL"));
        if (QStringView(c.name) == QStringView(ViaColumn))
            m_viaColumn = exists;
    }
    m_entryColumns = names.join(QStringLiteral(", "));
    return *m_entryColumns;
}

bool VaultDatabase::hasViaColumn()
{
    entryColumnsSql();
    return m_viaColumn;
}

void VaultDatabase::forEachEntry(const std::function<void(const Statement &row)> &visit)
{
    Statement q(m_db, ("SELECT " + entryColumnsSql() + " FROM data").toUtf8().constData());
    while (q.step())
        visit(q);
}

std::vector<EntryRow> VaultDatabase::readEntries()
{
    std::vector<EntryRow> rows;
    forEachEntry([&rows](const Statement &q) { rows.push_back(entryFrom(q)); });
    return rows;
}

std::vector<EntryRow> VaultDatabase::entriesNamed(const QString &storedName)
{
    std::vector<EntryRow> rows;
    Statement q(
        m_db,
        ("SELECT " + entryColumnsSql() + " FROM data WHERE " + lookupColumn(u"名称") + " = ?1").toUtf8().constData());
    q.bind(1, storedName);
    while (q.step())
        rows.push_back(entryFrom(q));
    return rows;
}

namespace {

// The columns a write of a whole entry sets, with their values: the editor's, then those a new row gets, 跳板 where
// it is written.
struct EntryValues
{
    QStringList columns;
    QList<const QString *> values;
    void add(const char16_t *column, const QString &value)
    {
        columns << Sqlite::quoted(QString::fromUtf16(column));
        values << &value;
    }
};

EntryValues editedValues(const EntryRow &row)
{
    EntryValues v;
    v.add(u"名称", row.name);
    v.add(u"IP", row.ip);
    v.add(u"用户名", row.user);
    v.add(u"密码", row.password);
    v.add(u"QQ", row.qq);
    v.add(u"手机", row.phone);
    v.add(u"备注", row.remark);
    v.add(u"类型", row.type);
    v.add(u"用户组", row.group);
    return v;
}

} // namespace

bool VaultDatabase::viaColumnFor(const EntryRow &row)
{
    // A column is only ever added: once seen it stays, and a bulk write asks the schema no more for each row.
    if (m_viaColumn || hasViaColumn())
        return true;
    if (row.via.isEmpty())
        return false;
    // Only now: a vault never given a jump host stays as an older build made it. Inside the write's transaction, so
    // the column and the row that needs it land together.
    Sqlite::exec(m_db, QStringLiteral("ALTER TABLE data ADD COLUMN %1 VARCHAR(255)")
                           .arg(Sqlite::quoted(QString::fromUtf16(ViaColumn)))
                           .toUtf8()
                           .constData());
    m_entryColumns.reset();
    return true;
}

void VaultDatabase::insertEntry(const EntryRow &row)
{
    write([&] {
        EntryValues v = editedValues(row);
        v.add(u"星标", row.star);
        v.add(u"星标时间", row.starTime);
        v.add(u"回收站", row.recycled);
        if (m_sealed) {
            v.add(RowIdColumn, row.id);
            v.add(NameIndexColumn, row.index);
        }
        if (viaColumnFor(row))
            v.add(ViaColumn, row.via);
        QStringList places;
        for (qsizetype i = 1; i <= v.values.size(); ++i)
            places << QStringLiteral("?%1").arg(i);
        Statement q(m_db, QStringLiteral("INSERT INTO data (%1) VALUES (%2)")
                              .arg(v.columns.join(QStringLiteral(", ")), places.join(QStringLiteral(", ")))
                              .toUtf8()
                              .constData());
        for (qsizetype i = 0; i < v.values.size(); ++i)
            q.bind(int(i + 1), *v.values[i]);
        q.run();
    });
}

std::optional<std::pair<qint64, EntryRow>> VaultDatabase::firstEntryNamed(const QString &storedName)
{
    Statement q(m_db, ("SELECT " + entryColumnsSql() + ", rowid FROM data WHERE " + lookupColumn(u"名称") +
                       " = ?1 ORDER BY rowid LIMIT 1")
                          .toUtf8()
                          .constData());
    q.bind(1, storedName);
    if (!q.step())
        return std::nullopt;
    return std::pair(q.int64(RowidAfterEntry), entryFrom(q));
}

QHash<QString, qint64> VaultDatabase::firstRowids()
{
    QHash<QString, qint64> first;
    Statement q(m_db, ("SELECT " + lookupColumn(u"名称") + ", rowid FROM data ORDER BY rowid").toUtf8().constData());
    while (q.step()) {
        const QString name = q.text(0);
        if (!first.contains(name))
            first.insert(name, q.int64(1));
    }
    return first;
}

QString VaultDatabase::rowIdAt(qint64 rowid)
{
    if (!m_sealed)
        return QString();
    Statement q(m_db, "SELECT `标识` FROM data WHERE rowid = ?1");
    q.bind(1, rowid);
    return q.step() ? q.text(0) : QString();
}

void VaultDatabase::updateEditedColumns(qint64 rowid, const EntryRow &row, bool withVia)
{
    write([&] {
        EntryValues v = editedValues(row);
        if (m_sealed)
            v.add(NameIndexColumn, row.index);
        if (withVia && viaColumnFor(row))
            v.add(ViaColumn, row.via);
        QStringList assignments;
        for (qsizetype i = 0; i < v.columns.size(); ++i)
            assignments << QStringLiteral("%1 = ?%2").arg(v.columns[i]).arg(i + 1);
        Statement q(m_db, QStringLiteral("UPDATE data SET %1 WHERE rowid = ?%2")
                              .arg(assignments.join(QStringLiteral(", ")))
                              .arg(v.columns.size() + 1)
                              .toUtf8()
                              .constData());
        for (qsizetype i = 0; i < v.values.size(); ++i)
            q.bind(int(i + 1), *v.values[i]);
        q.bind(int(v.values.size() + 1), rowid);
        q.run();
    });
}

void VaultDatabase::updateStar(qint64 rowid, const QString &code, const std::optional<QString> &time)
{
    write([&] {
        if (time) {
            Statement q(m_db, "UPDATE data SET `星标` = ?1, `星标时间` = ?2 WHERE rowid = ?3");
            q.bind(1, code).bind(2, *time).bind(3, rowid).run();
        } else {
            Statement q(m_db, "UPDATE data SET `星标` = ?1 WHERE rowid = ?2");
            q.bind(1, code).bind(2, rowid).run();
        }
    });
}

void VaultDatabase::updateRecycled(qint64 rowid, const QString &code)
{
    Statement q(m_db, "UPDATE data SET `回收站` = ?1 WHERE rowid = ?2");
    q.bind(1, code).bind(2, rowid);
    write([&] { q.run(); });
}

int VaultDatabase::deleteEntriesNamed(const QString &storedName)
{
    Statement q(m_db, ("DELETE FROM data WHERE " + lookupColumn(u"名称") + " = ?1").toUtf8().constData());
    q.bind(1, storedName);
    return changedRows(q);
}

namespace {

// Values recoded ahead of the rewrite's UPDATE on other threads, for a recode that may run on several at once: a
// second statement reads the rows in the UPDATE's order (rowid), a chunk at a time, and each chunk is recoded on a
// thread of its own while the UPDATE writes the rows before it. A chunk keeps its texts, as stored (UTF-8), in one
// buffer and what they become in another: the threads hand over two allocations a chunk, not two a value.
class Lookahead
{
public:
    Lookahead(sqlite3 *db, const QString &select, int columns, const VaultDatabase::Recode &recode)
        : m_select(db, select.toUtf8().constData()), m_columns(std::size_t(columns)), m_recode(recode)
    {
    }

    // The value recoded for this place, if it was read ahead with this stored text; none to recode it here. Valid
    // until the next call. Throws what the recode threw for a row read ahead.
    std::optional<QByteArrayView> take(qint64 rowid, int column, QByteArrayView stored)
    {
        while (m_chunks.size() < InFlight && !m_end)
            readChunk();
        while (!m_chunks.empty()) {
            Chunk &c = *m_chunks.front();
            if (c.done.valid())
                c.done.get();
            while (c.next < c.rowids.size() && c.rowids[c.next] < rowid)
                ++c.next;
            if (c.next == c.rowids.size()) {
                m_chunks.pop_front();
                if (!m_end)
                    readChunk();
                continue;
            }
            const std::size_t place = c.next * m_columns + std::size_t(column);
            if (c.rowids[c.next] != rowid || c.stored.view(place) != stored)
                return std::nullopt;
            return c.recoded.view(place);
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t InFlight = 3;
    static constexpr int ChunkRows = 1024;

    // Texts one after the other in one buffer.
    struct Texts
    {
        QByteArray bytes;
        std::vector<std::pair<qsizetype, qsizetype>> at; // start, length
        void add(QByteArrayView text)
        {
            at.emplace_back(bytes.size(), text.size());
            bytes.append(text);
        }
        QByteArrayView view(std::size_t i) const { return QByteArrayView(bytes).sliced(at[i].first, at[i].second); }
    };
    struct Chunk
    {
        std::vector<qint64> rowids;
        Texts rowIds;
        Texts stored;  // rows × columns; NULL and '' are not recoded, as in the UPDATE
        Texts recoded; // likewise
        std::size_t next = 0;
        std::future<void> done; // after the texts: destroyed first, so a running recode is waited for
    };

    void readChunk()
    {
        auto c = std::make_unique<Chunk>();
        m_select.reset();
        m_select.bind(1, m_last);
        m_select.bind(2, qint64(ChunkRows));
        while (m_select.step()) {
            c->rowids.push_back(m_select.int64(0));
            c->rowIds.add(m_select.utf8View(1));
            for (std::size_t i = 0; i < m_columns; ++i)
                c->stored.add(m_select.utf8View(2 + int(i)));
        }
        m_end = c->rowids.size() < std::size_t(ChunkRows);
        if (c->rowids.empty())
            return;
        m_last = c->rowids.back();
        c->done = std::async(std::launch::async, [this, &c = *c] {
            for (std::size_t place = 0; place < c.stored.at.size(); ++place) {
                const QByteArrayView stored = c.stored.view(place);
                if (stored.isEmpty()) {
                    c.recoded.add({});
                    continue;
                }
                const QString rowId = QString::fromUtf8(c.rowIds.view(place / m_columns));
                c.recoded.add(m_recode(qsizetype(place % m_columns), QString::fromUtf8(stored), rowId).toUtf8());
            }
        });
        m_chunks.push_back(std::move(c));
    }

    Statement m_select;
    const std::size_t m_columns;
    const VaultDatabase::Recode &m_recode;
    std::deque<std::unique_ptr<Chunk>> m_chunks;
    qint64 m_last = std::numeric_limits<qint64>::min();
    bool m_end = false;
};

// What the recode function of one rewriteValues call works with.
struct RecodeContext
{
    const VaultDatabase::Recode *recode;
    Lookahead *ahead;         // null: every value is recoded where the UPDATE meets it
    std::exception_ptr error; // the first exception of recode; the statement stops there
};

void recodeValue(sqlite3_context *context, int, sqlite3_value **argv)
{
    auto *c = static_cast<RecodeContext *>(sqlite3_user_data(context));
    sqlite3_value *value = argv[1];
    // The vault's text is UTF-8: taking and giving it so spares SQLite a conversion of every value.
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    const int bytes = sqlite3_value_bytes(value);
    if (bytes == 0) {
        sqlite3_result_value(context, value);
        return;
    }
    try {
        const int column = sqlite3_value_int(argv[0]);
        if (c->ahead) {
            if (const std::optional<QByteArrayView> next =
                    c->ahead->take(sqlite3_value_int64(argv[3]), column, QByteArrayView(text, bytes))) {
                sqlite3_result_text(context, next->data(), int(next->size()), SQLITE_TRANSIENT);
                return;
            }
        }
        const QString rowId = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[2])),
                                                sqlite3_value_bytes(argv[2]));
        const QByteArray next = (*c->recode)(column, QString::fromUtf8(text, bytes), rowId).toUtf8();
        sqlite3_result_text(context, next.constData(), int(next.size()), SQLITE_TRANSIENT);
    } catch (...) {
        if (!c->error)
            c->error = std::current_exception();
        sqlite3_result_error(context, "recode failed", -1);
    }
}

} // namespace

void VaultDatabase::rewriteValues(const QString &table, const QStringList &columns, const Recode &recode,
                                  RecodeThreads threads)
{
    if (columns.isEmpty())
        return;
    // A page cache that holds the rewritten table: with SQLite's 2 MB, pages changed early in the transaction are
    // spilled to the file (encrypted, written, read back) long before the commit.
    Sqlite::exec(m_db, "PRAGMA cache_size = -262144");
    const auto restoreCache =
        qScopeGuard([&] { sqlite3_exec(m_db, "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr); });
    // One statement over the table: each page is read, changed and written once, however large the vault.
    const QString rowId =
        ColumnExists(table, QString::fromUtf16(RowIdColumn)) ? QStringLiteral("`标识`") : QStringLiteral("NULL");
    QStringList assignments;
    QStringList sources;
    QStringList nonEmpty;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const qsizetype arrow = columns[i].indexOf(QStringLiteral("<-"));
        const QString target = Sqlite::quoted(arrow < 0 ? columns[i] : columns[i].left(arrow));
        const QString source = Sqlite::quoted(arrow < 0 ? columns[i] : columns[i].mid(arrow + 2));
        assignments << QStringLiteral("%1 = kestrova_recode(%2, %3, %4, rowid)").arg(target).arg(i).arg(source, rowId);
        sources << source;
        nonEmpty << source + QStringLiteral(" <> ''");
    }
    const QString where = nonEmpty.join(u" OR ");
    std::optional<Lookahead> ahead;
    if (threads == RecodeThreads::Many)
        ahead.emplace(m_db,
                      QStringLiteral("SELECT rowid, %1, %2 FROM %3 WHERE rowid > ?1 AND (%4) ORDER BY rowid LIMIT ?2")
                          .arg(rowId, sources.join(u", "), Sqlite::quoted(table), where),
                      int(columns.size()), recode);
    RecodeContext context{&recode, ahead ? &*ahead : nullptr, {}};
    const QByteArray name = "kestrova_recode";
    if (sqlite3_create_function_v2(m_db, name.constData(), 4, SQLITE_UTF8, &context, recodeValue, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
        throw VaultError(QCoreApplication::translate("VaultDatabase", "数据库错误：%1").arg(Sqlite::errorText(m_db)));
    const auto unregister = qScopeGuard([&] {
        sqlite3_create_function_v2(m_db, name.constData(), 4, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    try {
        Statement update(m_db, QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                   .arg(Sqlite::quoted(table), assignments.join(u", "), where)
                                   .toUtf8()
                                   .constData());
        write([&] { update.run(); });
    } catch (const VaultError &) {
        if (context.error)
            std::rethrow_exception(context.error);
        throw;
    }
}

qint64 VaultDatabase::dataVersion()
{
    Statement q(m_db, "PRAGMA data_version");
    return q.step() ? q.int64(0) : 0;
}

void VaultDatabase::rememberCheckValue(const QString &checkValue)
{
    m_checkValue = checkValue;
}

std::unique_ptr<Transaction> VaultDatabase::transaction()
{
    auto t = std::make_unique<Transaction>(m_db);
    // The transaction holds the write lock from here on, so the check value cannot change before it commits.
    if (m_checkValue) {
        const std::optional<LoginRow> login = readLogin();
        if (!login || login->passwd != *m_checkValue) {
            m_passwordChanged = true;
            throw MasterPasswordChanged();
        }
    }
    return t;
}

void VaultDatabase::write(const std::function<void()> &statements)
{
    if (!sqlite3_get_autocommit(m_db)) {
        statements();
        return;
    }
    auto t = transaction();
    statements();
    t->commit();
}

void VaultDatabase::createNotepad()
{
    write([&] {
        Sqlite::exec(m_db, "CREATE TABLE IF NOT EXISTS notepad (`笔记名` VARCHAR(255), `笔记内容` TEXT)");
        if (m_sealed) {
            addSealedRowColumns(QStringLiteral("notepad"));
            setNameIndexed(QStringLiteral("notepad"), true);
        }
    });
}

QString VaultDatabase::noteColumnsSql()
{
    const QString notepad = QStringLiteral("notepad");
    QString sql = QStringLiteral("`笔记名`, `笔记内容`");
    for (const char16_t *name : {RowIdColumn, NameIndexColumn}) {
        const QString column = QString::fromUtf16(name);
        sql += ColumnExists(notepad, column) ? QStringLiteral(", ") + Sqlite::quoted(column) : QStringLiteral(", NULL");
    }
    return sql;
}

std::vector<VaultDatabase::NoteRow> VaultDatabase::readNotes()
{
    std::vector<NoteRow> rows;
    Statement q(m_db, ("SELECT " + noteColumnsSql() + " FROM notepad ORDER BY rowid").toUtf8().constData());
    while (q.step())
        rows.push_back({q.text(0), q.text(1), q.text(2), q.text(3)});
    return rows;
}

std::vector<VaultDatabase::NoteRow> VaultDatabase::notesNamed(const QString &storedName)
{
    std::vector<NoteRow> rows;
    Statement q(
        m_db, ("SELECT " + noteColumnsSql() + " FROM notepad WHERE " + lookupColumn(u"笔记名") + " = ?1 ORDER BY rowid")
                  .toUtf8()
                  .constData());
    q.bind(1, storedName);
    while (q.step())
        rows.push_back({q.text(0), q.text(1), q.text(2), q.text(3)});
    return rows;
}

void VaultDatabase::insertNote(const NoteRow &row)
{
    Statement q(m_db, m_sealed ? "INSERT INTO notepad (`笔记名`, `笔记内容`, `标识`, `索引`) VALUES (?1, ?2, ?3, ?4)"
                               : "INSERT INTO notepad (`笔记名`, `笔记内容`) VALUES (?1, ?2)");
    q.bind(1, row.name).bind(2, row.text);
    if (m_sealed)
        q.bind(3, row.id).bind(4, row.index);
    write([&] { q.run(); });
}

int VaultDatabase::changedRows(Statement &statement)
{
    int changed = 0;
    write([&] {
        statement.run();
        changed = sqlite3_changes(m_db);
    });
    return changed;
}

int VaultDatabase::updateNoteText(const QString &storedName, const QString &storedText)
{
    Statement q(m_db,
                ("UPDATE notepad SET `笔记内容` = ?1 WHERE " + lookupColumn(u"笔记名") + " = ?2").toUtf8().constData());
    q.bind(1, storedText).bind(2, storedName);
    return changedRows(q);
}

int VaultDatabase::updateNoteTextOf(const QString &rowId, const QString &storedText)
{
    Statement q(m_db, "UPDATE notepad SET `笔记内容` = ?1 WHERE `标识` = ?2");
    q.bind(1, storedText).bind(2, rowId);
    return changedRows(q);
}

int VaultDatabase::deleteNotes(const QString &storedName)
{
    Statement q(m_db, ("DELETE FROM notepad WHERE " + lookupColumn(u"笔记名") + " = ?1").toUtf8().constData());
    q.bind(1, storedName);
    return changedRows(q);
}
