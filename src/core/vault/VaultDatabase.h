#pragma once

#include "core/vault/Sqlite.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One row of table data, every value in its stored form. A null QString is NULL.
struct EntryRow
{
    QString name;       // 名称
    QString ip;         // IP
    QString user;       // 用户名
    QString password;   // 密码
    QString qq;         // QQ
    QString phone;      // 手机
    QString remark;     // 备注
    QString type;       // 类型
    QString group;      // 用户组
    QString star;       // 星标
    QString starTime;   // 星标时间
    QString recycled;   // 回收站
    QString id = {};    // 标识: the row's identity its sealed values are bound to (level 4; NULL below)
    QString index = {}; // 索引: the name index the row is found by (level 4; NULL below)
    QString via = {};   // 跳板: the jump host's name, stored as 名称 is; NULL for none (and in a vault without it)
};

// A write refused because the master password was changed since this process unlocked the vault (by another
// program, or another window of this one): the keys in use no longer open the vault, so nothing may be written with
// them. Only a new start signs in with working keys.
class MasterPasswordChanged : public VaultError
{
public:
    MasterPasswordChanged();
};

struct LoginRow
{
    qint64 rowid = 0;
    QString passwd; // the check value
    QString miao;   // the knock password
};

// The password-protected vault file. One connection is held for the run (opening one pays SQLCipher's key
// derivation); it holds no lock while idle, so the file can be copied for a backup at any quiet moment.
class VaultDatabase
{
public:
    static constexpr const char *FileName = "data.mdb";
    // The columns a level-4 vault adds to data and notepad: the row's identity and its name index.
    static constexpr const char16_t *RowIdColumn = u"标识";
    static constexpr const char16_t *NameIndexColumn = u"索引";
    // The jump host's column of data: a fresh vault has it; an older one gets it with the first jump host stored.
    static constexpr const char16_t *ViaColumn = u"跳板";

    // SQLCipher's page size of levels 0-3, and of level 4, whose sealed rows are about four times as long: with pages
    // of the default size a read of the whole table would pay SQLCipher's cost per page about four times over.
    static constexpr int DefaultPageSize = 1024;
    static constexpr int SealedPageSize = 16384;

    ~VaultDatabase();
    VaultDatabase(const VaultDatabase &) = delete;
    VaultDatabase &operator=(const VaultDatabase &) = delete;

    // Opens an existing vault. Throws VaultError with a text for the user when the file is missing, is not a
    // vault this build can read (another database password, damaged, an old Access file), or when the SQLCipher
    // linked in would not encrypt. The file is not changed by a failed open.
    static std::unique_ptr<VaultDatabase> open(const QString &path, const QString &dbPassword);

    // Makes a fresh vault at path whose login row holds checkValue, unless a file is there already (then
    // nothing is touched and false is returned). The file appears whole or not at all. Throws VaultError.
    static bool CreateVault(const QString &path, const QString &dbPassword, const QString &checkValue);

    // Rewrites the file compactly in place, with pages of pageSize bytes (0: the size they have). False, with the
    // vault as it was and no temporary file left, when the copy fails or, keeping the page size, would be larger;
    // error then holds the reason (empty when the copy merely was not smaller).
    static bool CompactVault(const QString &path, const QString &dbPassword, QString *error = nullptr,
                             int pageSize = 0);

    // The page size of the open file, and its change by a compaction (the connection is closed for it and opened
    // again, whether or not the compaction succeeds; see CompactVault for the result).
    int pageSize();
    bool changePageSize(int pageSize, QString *error);

    const QString &path() const { return m_path; }

    bool TableExists(const QString &table);
    bool ColumnExists(const QString &table, const QString &column); // a column of another table does not count

    // A vault made by an older build, without the group column: only UpgradeSchema brings it up to date.
    bool needsSchemaUpgrade() { return !ColumnExists(QStringLiteral("data"), QStringLiteral("用户组")); }

    // Brings an older vault to the current schema in one transaction: missing columns added, the four key
    // columns trimmed of blanks, no group made "无". Safe to repeat. Compaction is the caller's next step.
    void UpgradeSchema();

    // Closes the connection (for a compaction that replaces the file) and opens it again.
    void close();
    void reopen();

    // The check value the keys in use were made from, set at sign-in (and after a change of it by this process).
    // From then on every write runs in a transaction that first makes sure the login row still holds it, and
    // throws MasterPasswordChanged, writing nothing, when it does not.
    void rememberCheckValue(const QString &checkValue);
    // Whether a write has been refused so: the process holds keys that no longer open the vault.
    bool masterPasswordChanged() const { return m_passwordChanged; }

    // Changes whenever another connection (the command line, another program) has committed a change to the file
    // since this connection last asked; this connection's own writes leave it as it was.
    qint64 dataVersion();

    // At level 4 a row is found by its name index (索引) and a new row gets an identity (标识); below, by its stored
    // name. Set at sign-in. Every "key" and "stored name" below means the one or the other.
    void useSealedRows(bool sealed) { m_sealed = sealed; }
    bool sealedRows() const { return m_sealed; }
    // Adds 标识 and 索引 to a table (data or notepad) that lacks them and gives every row without an identity a new
    // one. Inside the caller's transaction.
    void addSealedRowColumns(const QString &table);
    // The SQL index on 索引 made, or dropped (a rewrite of every row's index is many times faster without it, and
    // the index is then made in one sorted pass).
    void setNameIndexed(const QString &table, bool indexed);

    // The login row that decides: the greatest check value, so an empty one never wins over a real one.
    std::optional<LoginRow> readLogin();
    void updateLoginPasswd(qint64 rowid, const QString &passwd);
    void updateLoginMiao(qint64 rowid, const QString &miao);

    std::vector<EntryRow> readEntries();
    // The rows whose stored name is exactly this text (normally one).
    std::vector<EntryRow> entriesNamed(const QString &storedName);
    // A row with a jump host given to a vault without 跳板 adds the column first, in the same transaction; without
    // one the column is left as it is (NULL, or absent).
    void insertEntry(const EntryRow &row);
    // The first row (in table order) whose stored name is exactly this text, with its rowid.
    std::optional<std::pair<qint64, EntryRow>> firstEntryNamed(const QString &storedName);
    // The rowid of the first row (in table order) of every stored name, in one read of the table: the names are
    // not indexed, so a caller looking up many names asks once.
    QHash<QString, qint64> firstRowids();
    // The identity (标识) of the row with this rowid; empty without one.
    QString rowIdAt(qint64 rowid);
    // Overwrites what the editor edits (名称 to 用户组, 跳板, and 索引 at level 4); the identity, the star, its time
    // and the recycle bin stay. Without `withVia` the row keeps its jump host. A jump host given to a vault without
    // 跳板 adds the column first, as insertEntry does.
    void updateEditedColumns(qint64 rowid, const EntryRow &row, bool withVia = true);
    // 星标, and 星标时间 too when a time is given (an empty text clears it).
    void updateStar(qint64 rowid, const QString &code, const std::optional<QString> &time);
    void updateRecycled(qint64 rowid, const QString &code);
    // Deletes every row whose stored name is exactly this text; the number deleted.
    int deleteEntriesNamed(const QString &storedName);
    // Whether data has 跳板, asked inside a transaction for what it is about to write; reads need not ask (a
    // missing column reads as NULL).
    bool hasViaColumn();

    // Walks every data row in file order; the statement's columns are those of EntryRow, in its order (标识, 索引 and
    // 跳板 NULL in a vault without them).
    void forEachEntry(const std::function<void(const Statement &row)> &visit);

    // Rewrites the named columns of every row of a table: `recode` gets each stored value that is neither empty nor
    // NULL, with the index of its column in `columns` and the row's identity (empty in a table without
    // 标识), and gives the value to store instead. A column written "TARGET<-SOURCE" is set from SOURCE's old value
    // (the name index from the name). Run it inside a transaction(): an exception from recode stops the rewrite and
    // is rethrown, and rolling the transaction back undoes what had been written.
    // With RecodeThreads::Many, recode is called from several threads at once (it must only read what it shares):
    // rows are then recoded ahead on other threads while the rewrite writes those before them.
    using Recode = std::function<QString(qsizetype column, const QString &stored, const QString &rowId)>;
    enum class RecodeThreads { One, Many };
    void rewriteValues(const QString &table, const QStringList &columns, const Recode &recode,
                       RecodeThreads threads = RecodeThreads::One);

    // Everything a multi-row rewrite does goes into one of these, so it lands whole or not at all. After sign-in
    // it is a write transaction only while the check value is still the remembered one (see rememberCheckValue).
    std::unique_ptr<Transaction> transaction();

    // Table notepad: the notes, every value in its stored form. It is made on the notepad's first use.
    struct NoteRow
    {
        QString name;       // 笔记名
        QString text;       // 笔记内容
        QString id = {};    // 标识 (level 4)
        QString index = {}; // 索引 (level 4)
    };
    // Makes the table with its two columns; a table that exists already is left as it is.
    void createNotepad();
    std::vector<NoteRow> readNotes(); // in table order
    // The notes whose stored name is exactly this text (normally one).
    std::vector<NoteRow> notesNamed(const QString &storedName);
    void insertNote(const NoteRow &row);
    // The number of notes changed, or deleted.
    int updateNoteText(const QString &storedName, const QString &storedText);
    // Level 4: the text of the note with this identity (sealed for it).
    int updateNoteTextOf(const QString &rowId, const QString &storedText);
    int deleteNotes(const QString &storedName);

private:
    VaultDatabase(sqlite3 *db, QString path, QString dbPassword);
    QString entryColumnsSql();
    QString noteColumnsSql();
    QString lookupColumn(const char16_t *name) const; // the quoted column a key is compared with
    // Runs a write in a transaction(), or in the caller's open one, which made the same check when it began.
    void write(const std::function<void()> &statements);
    // Inside a write: 跳板 added to data when the row brings a jump host and the vault lacks the column; whether
    // the column is there now.
    bool viaColumnFor(const EntryRow &row);
    int changedRows(Statement &statement); // runs the statement through write(): the number of rows it changed

    sqlite3 *m_db;
    QString m_path;
    QString m_dbPassword;
    std::optional<QString> m_checkValue;
    bool m_passwordChanged = false;
    bool m_sealed = false;
    // entryColumnsSql() once read, and the schema it was read from: another connection (the command line) may add a
    // column meanwhile.
    std::optional<QString> m_entryColumns;
    qint64 m_entryColumnsSchema = 0;
    bool m_viaColumn = false; // read with m_entryColumns
};
