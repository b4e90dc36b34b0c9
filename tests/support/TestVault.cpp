/*
 * Makes vaults on disk at a chosen security level and reads them back, so tests can compare them
 * with the plain entries they began with. A vault is opened with dbPassword(), a KeyScheme is
 * brought to the vault's level, and only then do rows go in through encrypt() or come out through
 * decrypt(). Level 4 differs in that its keys need the stored login row and its database is
 * switched to sealed rows first. Comparisons go column by column and keep NULL apart from the
 * empty string.
 */
#include "support/TestVault.h"

#include "BuildSettings.h"
#include "core/hosts/EntryStore.h"
#include "core/security/MasterPassword.h"
#include "core/vault/VaultKey.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

TempAppDir::TempAppDir()
{
    // Set for the whole process, so child programs started afterwards inherit both folders.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
    // A program started without --app-dir and with no vault beside it uses the data folder: never the real one.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/data")));
}

namespace {

// The values of a row: the twelve columns every vault has, then the jump host.
constexpr int FieldCount = 13;

// Gives a pointer into the row, so callers can rewrite the value in place; those holding a const
// row copy it first. The order here must match FieldColumns, or a value would be encrypted as
// another column.
QString *fields(EntryRow &r, int i)
{
    QString *all[FieldCount] = {&r.name, &r.ip,    &r.user, &r.password, &r.qq,       &r.phone, &r.remark,
                                &r.type, &r.group, &r.star, &r.starTime, &r.recycled, &r.via};
    return all[i];
}

constexpr Column FieldColumns[FieldCount] = {
    Column::Name, Column::IP,    Column::UserName, Column::Password, Column::QQ,       Column::Phone, Column::Remark,
    Column::Type, Column::Group, Column::Star,     Column::StarTime, Column::Recycled, Column::Via};

// QString's own == takes a null string and an empty one as equal, so nullness is compared
// separately.
bool same(const QString &a, const QString &b)
{
    return a.isNull() == b.isNull() && a == b;
}

} // namespace

namespace TestVault {

QString dbPassword()
{
    return QString::fromUtf16(BuildSettings::DbPassword);
}

QList<EntryRow> sampleEntries()
{
    // Empty but not null, unlike the QString() values below: the samples hold both, so a test
    // notices when one turns into the other.
    const QString e = QStringLiteral("");
    QList<EntryRow> entries{
        {QStringLiteral("core-router"), QStringLiteral("10.0.0.1:8291"), QStringLiteral("admin"),
         QStringLiteral("pa ss'w\"d%_"), QStringLiteral("123456"), QStringLiteral("13800000000"),
         QStringLiteral("机房 A 的主路由"), QStringLiteral("winbox"), QStringLiteral("无"), QStringLiteral("1"),
         QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("0")},
        {QStringLiteral("北京-核心交换机"), QStringLiteral("192.168.1.2,192.168.1.3"), QStringLiteral("root"),
         QStringLiteral("中文密码¥€𝄞"), e, QString(), QStringLiteral("remark with\nnew line"), QStringLiteral("ssh"),
         QStringLiteral("机房"), QStringLiteral("0"), e, e},
        {QStringLiteral("x' OR '1'='1"), QStringLiteral("host.example"), e, e, QStringLiteral("007"),
         QStringLiteral("+86 10"), QString(), QStringLiteral("mstsc"), QString(), QString(), QString(),
         QStringLiteral("1")},
    };
    // Reached through the ssh entry before it; the others have none (NULL).
    entries[2].via = entries[1].name;
    return entries;
}

// Repeats the samples in turn, with the number added to keep names distinct. Entry 5 is a copy of
// sample 2, and its jump host gets the number 4, which is the name entry 4 was given as a copy of
// sample 1.
QList<EntryRow> manyEntries(int count)
{
    const QList<EntryRow> samples = sampleEntries();
    QList<EntryRow> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        EntryRow r = samples[i % samples.size()];
        const QString n = QString::number(i);
        r.name += n;
        if (!r.password.isEmpty())
            r.password += n;
        if (!r.via.isEmpty())
            r.via += QString::number(i - 1); // the ssh entry made just before

        // Spreads the number over three address parts: 70000 gives 10.1.17.112. Entries without an
        // address stay without one.
        if (!r.ip.isEmpty())
            r.ip = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        // Seven shares no factor with the three samples, so the long remark falls on each of them
        // in turn, including the one whose remark is null (entry 14).
        if (i % 7 == 0)
            r.remark = QStringLiteral("第 %1 台设备的备注").arg(n).repeated(3);
        out << r;
    }
    return out;
}

void enterLevel(KeyScheme &keys, const QString &password, SecurityLevel level)
{
    keys.DeriveKeys(password);
    keys.EnterLevel(level);
}

// Below level 4 the password alone is enough and the database is not touched. At level 4 the keys
// are checked against the stored login row, and a mismatch ends the whole test program, since
// nothing after it could work.
void signInKeys(KeyScheme &keys, VaultDatabase &db, const QString &password, SecurityLevel level)
{
    if (level != SecurityLevel::Level4)
        return enterLevel(keys, password, level);
    const std::optional<LoginRow> login = db.readLogin();
    // The level is optional, and one without a value differs from every level, so a refused
    // password is caught here too.
    if (!login || keys.SignIn(password, login->passwd).level != level)
        qFatal("signInKeys: the password does not open the level-4 vault");
    keys.EnterLevel(level);
    db.useSealedRows(true);
}

// Empty values are stored as they are, null or empty, and never reach the cipher.
EntryRow encrypt(KeyScheme &keys, const EntryRow &plain)
{
    EntryRow out = plain;
    if (keys.SealedValues) {
        // The id must be set before the loop below, because each value is encrypted together with
        // the id of its row.
        out.id = VaultKey::newRowId();
        // Taken from the plain name, as the loop replaces the one in the copy. An empty name is
        // its own index, so null stays null.
        out.index = plain.name.isEmpty() ? plain.name : *keys.nameIndex(Column::Name, plain.name);
    }
    for (int i = 0; i < FieldCount; ++i) {
        QString &v = *fields(out, i);
        if (v.isEmpty())
            continue;
        const std::optional<QString> stored = keys.EncryptField(FieldColumns[i], v, out.id);
        if (!stored)
            qFatal("EncryptField gave no value");
        v = *stored;
    }
    return out;
}

// A value that cannot be decrypted becomes a marker instead of stopping the run, so a failed
// comparison shows which column it was.
EntryRow decrypt(KeyScheme &keys, const EntryRow &stored)
{
    EntryRow out = stored;
    for (int i = 0; i < FieldCount; ++i) {
        QString &v = *fields(out, i);
        if (v.isEmpty())
            continue;
        const std::optional<QString> plain = keys.DecryptField(FieldColumns[i], v, out.id);
        v = plain ? *plain : QStringLiteral("<undecodable>");
    }
    return out;
}

// The login row written by CreateVault is what signInKeys() reads back at level 4, so the vault
// must exist before the keys are entered. An existing file ends the test program.
void make(const QString &path, SecurityLevel level, const QString &password, const QList<EntryRow> &entries)
{
    FieldCipher cipher;
    KeyScheme keys(cipher);
    if (!VaultDatabase::CreateVault(path, dbPassword(), keys.CheckValue(password, level)))
        qFatal("vault file exists already");
    auto db = VaultDatabase::open(path, dbPassword());
    signInKeys(keys, *db, password, level);
    auto t = db->transaction();
    for (const EntryRow &e : entries)
        db->insertEntry(encrypt(keys, e));
    t->commit();
}

QList<Note> sampleNotes()
{
    return {{QStringLiteral("巡检记录"), QStringLiteral("第一行\r\n第二行：机房温度 23℃ 🙂")},
            {QStringLiteral("root's \"pw\" 100%"), QStringLiteral("x' OR '1'='1")},
            {QStringLiteral("空白笔记"), QStringLiteral("")}};
}

// Unlike encrypt(), this passes empty values to the cipher as well, so the blank sample note gets
// an encrypted text.
void addNotes(const QString &path, const QString &password, SecurityLevel level, const QList<Note> &notes)
{
    FieldCipher cipher;
    KeyScheme keys(cipher);
    auto db = VaultDatabase::open(path, dbPassword());
    signInKeys(keys, *db, password, level);
    db->createNotepad();
    for (const Note &n : notes) {
        VaultDatabase::NoteRow row{{}, {}, {}, {}};
        if (keys.SealedValues) {
            row.id = VaultKey::newRowId();
            row.index = *keys.nameIndex(Column::NoteName, n.name);
        }
        row.name = *keys.EncryptField(Column::NoteName, n.name, row.id);
        row.text = *keys.EncryptField(Column::NoteText, n.text, row.id);
        db->insertNote(row);
    }
}

QList<Note> readNotes(VaultDatabase &db, KeyScheme &keys)
{
    QList<Note> out;
    // A vault without the table reads the same as one with no notes.
    if (!db.TableExists(QStringLiteral("notepad")))
        return out;
    const QString undecodable = QStringLiteral("<undecodable>");
    for (const VaultDatabase::NoteRow &n : db.readNotes())
        out << Note{keys.DecryptField(Column::NoteName, n.name, n.id).value_or(undecodable),
                    keys.DecryptField(Column::NoteText, n.text, n.id).value_or(undecodable)};
    return out;
}

// Returns false when the login row is absent or the password reaches another level; the session
// then still has its vault open, but no level entered.
bool signIn(Session &session, const QString &appDir, const QString &password, SecurityLevel level)
{
    session.setAppDir(appDir);
    session.openVault();
    const auto login = session.vault->readLogin();
    if (!login || session.keys.SignIn(password, login->passwd).level != level)
        return false;
    session.keys.EnterLevel(level);
    session.vault->useSealedRows(level == SecurityLevel::Level4);
    // As the login window does: the keys in use belong to this check value.
    session.vault->rememberCheckValue(login->passwd);
    return true;
}

// The level is taken from what the old password reaches, so callers need not know it. Keys and row
// mode must be set before the store is used, as the change works on the existing entries through
// them.
void changePassword(const QString &path, const QString &from, const QString &to)
{
    FieldCipher cipher;
    KeyScheme keys(cipher);
    auto db = VaultDatabase::open(path, dbPassword());
    const std::optional<LoginRow> login = db->readLogin();
    const SignInDecision d = keys.SignIn(from, login ? std::optional(login->passwd) : std::nullopt);
    if (!d.level)
        qFatal("changePassword: the old password does not sign in");
    keys.EnterLevel(*d.level);
    db->useSealedRows(*d.level == SecurityLevel::Level4);
    EntryStore store(*db, keys);
    MasterPassword::change(store, to);
}

// Turns a vault into one without the jump host column, by a script run in the sqlcipher shell.
bool removeViaColumn(const QString &path, QString *error)
{
    QStringList kept;
    int pageSize = 0;
    bool indexed = false;
    {
        // Opened in a block of its own, so that this connection is gone before the shell rewrites
        // the same file.
        auto db = VaultDatabase::open(path, dbPassword());
        pageSize = db->pageSize();
        // Lists what to keep, with the jump host left out. Columns the vault does not have are
        // skipped, since naming one would make the SELECT fail.
        for (const char16_t *c :
             {u"名称", u"IP", u"用户名", u"密码", u"QQ", u"手机", u"备注", u"类型", u"用户组", u"星标", u"星标时间",
              u"回收站", VaultDatabase::RowIdColumn, VaultDatabase::NameIndexColumn})
            if (db->ColumnExists(QStringLiteral("data"), QString::fromUtf16(c)))
                kept << u'`' + QString::fromUtf16(c) + u'`';
        indexed = db->ColumnExists(QStringLiteral("data"), QString::fromUtf16(VaultDatabase::NameIndexColumn));
    }
    // No DROP COLUMN in this SQLite: the table is made anew without it.
    QString script = keyPragma(dbPassword(), pageSize) +
                     QStringLiteral("BEGIN;\nCREATE TABLE older AS SELECT %1 FROM data ORDER BY rowid;\n"
                                    "DROP TABLE data;\nALTER TABLE older RENAME TO data;\n")
                         .arg(kept.join(u", "));
    // A table made from a SELECT takes over no indexes, and the old one went with the dropped
    // table.
    if (indexed)
        script += QStringLiteral("CREATE INDEX `data_索引` ON data (`索引`);\n");
    // COMMIT comes last and the shell stops at the first error, so a script that fails halfway
    // leaves the vault unchanged.
    const ShellResult r = runSqlcipher(path, script + QStringLiteral("COMMIT;\n"));
    if (error)
        *error = r.err;
    return r.exitCode == 0;
}

QList<EntryRow> readPlain(const QString &path, const QString &password, SecurityLevel expected)
{
    FieldCipher cipher;
    KeyScheme keys(cipher);
    auto db = VaultDatabase::open(path, dbPassword());
    const auto login = db->readLogin();
    const SignInDecision d = keys.SignIn(password, login ? std::optional(login->passwd) : std::nullopt);
    if (!d.level || *d.level != expected) {
        // Marks the test as failed and gives an empty list; a level of -1 in the message means the
        // password did not sign in at all.
        QTest::qFail(qPrintable(QStringLiteral("sign-in reached level %1, not %2")
                                    .arg(d.level ? int(*d.level) : -1)
                                    .arg(int(expected))),
                     __FILE__, __LINE__);
        return {};
    }
    keys.EnterLevel(*d.level);
    db->useSealedRows(*d.level == SecurityLevel::Level4);
    QList<EntryRow> out;
    for (const EntryRow &r : db->readEntries())
        out << decrypt(keys, r);
    return out;
}

// Below level 4 the same password and value encrypt to the same text, so fresh keys can make the
// expected rows. A failed check only leaves this function, so callers must look at
// QTest::currentTestFailed() before going on.
void expectStoredAs(const QString &path, const QList<EntryRow> &plain, const QString &password, SecurityLevel level)
{
    if (level == SecurityLevel::Level4) {
        // Random salts, keys and nonces: what is checked is that every value opens to what was stored, in its row.
        QCOMPARE(readPlain(path, password, level), plain);
        return;
    }
    FieldCipher cipher;
    KeyScheme fresh(cipher);
    enterLevel(fresh, password, level);
    auto db = VaultDatabase::open(path, dbPassword());
    const std::optional<LoginRow> login = db->readLogin();
    QVERIFY(login);
    QCOMPARE(login->passwd, fresh.CheckValue(password, level));
    const std::vector<EntryRow> stored = db->readEntries();
    // Must come before the loop, which uses the positions of the plain list to index the stored
    // rows.
    QCOMPARE(qsizetype(stored.size()), plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QList<QString> before = values(plain[i]);
        const QList<QString> after = values(stored[size_t(i)]);
        for (qsizetype c = 0; c < before.size(); ++c) {
            // Empty cells are checked one by one first: NULL must still be NULL and an empty
            // string still empty.
            if (before[c].isEmpty()) {
                QCOMPARE(after[c].isNull(), before[c].isNull());
                QCOMPARE(after[c], before[c]);
            }
        }
        QCOMPARE(stored[size_t(i)], encrypt(fresh, plain[i]));
    }
}

QList<QString> values(const EntryRow &row)
{
    EntryRow r = row;
    QList<QString> out;
    for (int i = 0; i < FieldCount; ++i)
        out << *fields(r, i);
    return out;
}

// No value means the file could not be opened, which an empty file does not.
std::optional<QByteArray> fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QString sqlcipherShell()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
}

ShellResult runSqlcipher(const QString &path, const QString &script)
{
    ShellResult r;
    QProcess p;
    p.start(sqlcipherShell(), {QStringLiteral("-bail"), QStringLiteral("-batch"), path});
    if (!p.waitForStarted()) {
        r.err = p.errorString();
        return r;
    }
    p.write(script.toUtf8());
    // The shell reads its script from standard input and exits at the end of it; with the channel
    // left open it would wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to end, so that QProcess is not destroyed while it is still
        // running.
        p.waitForFinished();
        r.err = QStringLiteral("sqlcipher shell timed out");
        return r;
    }
    // A crash becomes -1, so it cannot pass for the success code 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The order matters to SQLCipher: the key comes first, and the page size must follow before
// anything reads the database.
QString keyPragma(const QString &dbPassword, int pageSize)
{
    QString pragmas = QStringLiteral("PRAGMA key='%1';\n").arg(dbPassword);
    if (pageSize != VaultDatabase::DefaultPageSize)
        pragmas += QStringLiteral("PRAGMA cipher_page_size = %1;\n").arg(pageSize);
    return pragmas;
}

bool hasChinese(const QString &text)
{
    // Looks at single UTF-16 units in the basic block of Chinese characters. 机 counts, while the
    // full-width colon and characters stored as surrogate pairs do not.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

} // namespace TestVault

// Only the columns in fields() count. The row id and index are left out, so a row read back from a
// level-4 vault can equal the plain entry it was made from.
bool operator==(const EntryRow &a, const EntryRow &b)
{
    EntryRow x = a, y = b;
    for (int i = 0; i < FieldCount; ++i)
        if (!same(*fields(x, i), *fields(y, i)))
            return false;
    return true;
}

// QCOMPARE prints rows through this. NULL appears without quotes and an empty string as a pair of
// them, so the two can be told apart. QTest frees the text with delete[], hence qstrdup.
char *toString(const EntryRow &row)
{
    EntryRow r = row;
    QStringList parts;
    for (int i = 0; i < FieldCount; ++i)
        parts << (fields(r, i)->isNull() ? QStringLiteral("NULL") : u'"' + *fields(r, i) + u'"');
    return qstrdup(parts.join(QStringLiteral(", ")).toUtf8().constData());
}
