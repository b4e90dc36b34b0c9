/*
 * Drives VaultDatabase against encrypted files on disk: creating, opening, probing, upgrading the
 * schema, compacting, rewriting in bulk and sharing a file between connections. The usual path is
 * to build a vault or a damaged file in a temporary directory, act on it, and then compare the
 * stored rows, the file's bytes or the directory listing with a snapshot taken before. The
 * sqlcipher shell is a second, independent reader and writer of the same format, and the cases
 * that need it are skipped where it is not installed. The one connection shared between tests is
 * the probe opened in initTestCase, so nothing may be written through it.
 */
#include "core/vault/VaultDatabase.h"
#include "support/EntryBuilder.h"
#include "support/TestVault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>

// Lets a whole row travel through QTest::addColumn and QFETCH, alone in valuesRoundTrip and inside
// a QList in upgradeSchema.
Q_DECLARE_METATYPE(EntryRow)

namespace {

// This Part stores the check value without looking at it; any text serves.
const QString Check = QStringLiteral("c2VjcmV0Q2hlY2tWYWx1ZQ==");
// The wrong key for openErrors and failedCompaction. It has to differ from
// TestVault::dbPassword(), or the cases about another password would simply open the file. Error
// texts are also searched for it, so it must not be a word a message could contain by chance.
const QString OtherDbPassword = QStringLiteral("z9j0h0g3k6b2y3a8");

// The twelve columns a vault has after UpgradeSchema. The order matters:
// standardShellOpensTheVault compares it with the order the engine reports, and the value lists
// given to EntryBuilder::columns follow it too.
const QStringList DataColumns = {QStringLiteral("名称"), QStringLiteral("IP"),       QStringLiteral("用户名"),
                                 QStringLiteral("密码"), QStringLiteral("QQ"),       QStringLiteral("手机"),
                                 QStringLiteral("备注"), QStringLiteral("类型"),     QStringLiteral("用户组"),
                                 QStringLiteral("星标"), QStringLiteral("星标时间"), QStringLiteral("回收站")};
// A fresh vault has the jump hosts' column as well; an older one gets it with its first jump host, not by the schema
// upgrade.
const QStringList FreshColumns = DataColumns + QStringList{QStringLiteral("跳板")};

QString dbPassword()
{
    return TestVault::dbPassword();
}

QStringList filesIn(const QString &dir)
{
    // Hidden files are listed so that no leftover goes unnoticed, and QDir::System is what makes
    // Qt list a symbolic link whose target does not exist. Sorting by name lets two listings be
    // compared as lists.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Replaces whatever is at the path, and with empty bytes leaves a file of length 0. It ends the
// whole run on failure instead of failing one test, because QVERIFY in a helper would return from
// the helper alone and the test would go on without its file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray randomBytes(int size)
{
    QRandomGenerator rng(20240601); // fixed: the same "damaged file" every run
    // Left uninitialized because the loop below fills every byte. With the fixed seed a shorter
    // result is the beginning of a longer one.
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b)
        c = char(rng.bounded(256));
    return b;
}

// The permission bits including setuid, setgid and sticky, so a comparison with 0600 also rules
// those out. A file that cannot be examined gives -1, which equals no mode and so fails the
// comparison.
int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Non-empty lines of shell output (SQLCipher 4 prints "ok" for PRAGMA key; 3.4 prints nothing).
QStringList lines(const QString &out)
{
    QStringList l = out.split(u'\n', Qt::SkipEmptyParts);
    // Drops every line that is exactly "ok", so a script whose own result could be that word must
    // not be read through this helper.
    l.removeAll(QStringLiteral("ok"));
    return l;
}

} // namespace

// QSKIP returns from the function it stands in, so this belongs in the test function itself and
// not in a helper. In a test with data rows it skips the current row and the others still run. The
// do-while makes it one statement, usable after an if without braces.
#define REQUIRE_SHELL()                                                                                                \
    do {                                                                                                               \
        if (TestVault::sqlcipherShell().isEmpty())                                                                     \
            QSKIP("the sqlcipher shell is not installed (scripts/install-deps installs it)");                          \
    } while (0)

// Runs a script through the sqlcipher shell; the test fails when the shell reports an error.
#define RUN_SHELL(output, path, script)                                                                                \
    do {                                                                                                               \
        const TestVault::ShellResult r_ = TestVault::runSqlcipher(path, script);                                       \
        QVERIFY2(r_.exitCode == 0, qPrintable(QStringLiteral("sqlcipher: ") + r_.err));                                \
        output = r_.out;                                                                                               \
    } while (0)

// Qt Test calls initTestCase first, then the slots in the order declared here, and cleanupTestCase
// last. A slot ending in _data fills the table for the slot of the same name, which then runs once
// per row.
class TestVaultDatabase : public QObject
{
    Q_OBJECT

    // A fresh vault for the probes, which only read: opening costs a key derivation, so it is made once.
    TempAppDir m_probeDir;
    // Declared after m_probeDir so that it is destroyed before the directory, should
    // cleanupTestCase not have closed it. The rows of tableExists and columnExists describe a
    // vault just created: one write that made the notepad would turn their expected "false" into
    // "true".
    std::unique_ptr<VaultDatabase> m_probe;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void createVaultInAnEmptyDirectory();
    void createVaultLeavesAnExistingFile_data();
    void createVaultLeavesAnExistingFile();
    void createVaultReplacesAHalfMadeFile();
    void standardShellOpensTheVault();
    void vaultMadeByTheShellIsAccepted();
    void openErrors_data();
    void openErrors();
    void tableExists_data();
    void tableExists();
    void columnExists_data();
    void columnExists();
    void upgradeSchema_data();
    void upgradeSchema();
    void upgradeSchemaFailureChangesNothing_data();
    void upgradeSchemaFailureChangesNothing();
    void compactionShrinksTheFile();
    void compactionRemovesAStaleTemporaryFile();
    void pageSizeByLevel_data();
    void pageSizeByLevel();
    void rewriteOnSeveralThreads_data();
    void rewriteOnSeveralThreads();
    void failedCompaction_data();
    void failedCompaction();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void jumpHostColumnComesWithTheFirstJumpHost();
    void olderBuildWritesBesideTheJumpHosts();
    void idleConnectionHoldsNoLock();
    void idleConnectionLetsAnotherProgramWrite();
};

void TestVaultDatabase::initTestCase()
{
    // When this fails, Qt Test does not run the test functions at all, so they can use m_probe
    // without checking it for null.
    QVERIFY(VaultDatabase::CreateVault(m_probeDir.dbPath(), dbPassword(), Check));
    m_probe = VaultDatabase::open(m_probeDir.dbPath(), dbPassword());
}

void TestVaultDatabase::cleanupTestCase()
{
    // Closes the connection while its directory is still held by this object. If initTestCase
    // failed there is nothing to close, and resetting an empty pointer does nothing.
    m_probe.reset();
}

void TestVaultDatabase::createVaultInAnEmptyDirectory()
{
    TempAppDir dir;
    const QString path = dir.dbPath();
    // With no umask to help, the owner-only mode must come from the creation itself.
    const mode_t umaskBefore = ::umask(0);
    // The result is kept in a variable so that the umask is restored before QVERIFY can return.
    // Otherwise a failure here would leave the process with umask 0 for the tests that follow.
    const bool created = VaultDatabase::CreateVault(path, dbPassword(), Check);
    ::umask(umaskBefore);
    QVERIFY(created);
    // With the umask at 0 a file created with mode 0666 would show up as 0666, so 0600 can only
    // come from the code that made or changed the file.
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("data.mdb")}); // no data.mdb.new, no journal
    // Those are the first bytes of an unencrypted SQLite database. SQLCipher stores its random
    // salt there instead.
    QVERIFY2(!TestVault::fileBytes(path)->startsWith("SQLite format 3"), "the file is not encrypted");

    auto db = VaultDatabase::open(path, dbPassword());
    QVERIFY(db->TableExists(QStringLiteral("data")));
    QVERIFY(db->TableExists(QStringLiteral("login")));
    QVERIFY(!db->TableExists(QStringLiteral("notepad"))); // the notepad makes it on first use
    for (const QString &c : FreshColumns)
        QVERIFY2(db->ColumnExists(QStringLiteral("data"), c), qPrintable(c));
    QVERIFY(db->ColumnExists(QStringLiteral("login"), QStringLiteral("passwd")));
    QVERIFY(db->ColumnExists(QStringLiteral("login"), QStringLiteral("miao")));
    const std::optional<LoginRow> login = db->readLogin();
    QVERIFY(login);
    QCOMPARE(login->passwd, Check);
    // A null QString and an empty one compare equal, so the comparison on the next line would
    // accept NULL. This check is the one that tells them apart.
    QVERIFY2(!login->miao.isNull(), "miao is NULL, not empty");
    QCOMPARE(login->miao, QStringLiteral(""));
    QVERIFY(db->readEntries().empty());
}

void TestVaultDatabase::createVaultLeavesAnExistingFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("a vault") << 0;
    QTest::newRow("garbage") << 1;
    QTest::newRow("empty file") << 2;
    QTest::newRow("dangling symbolic link") << 3;
}

// CreateVault must answer false and leave everything at the path alone, whatever it is: `kind` 0
// is a working vault with another check value, 1 is noise, 2 has no bytes and 3 is a link to
// nowhere.
void TestVaultDatabase::createVaultLeavesAnExistingFile()
{
    QFETCH(int, kind);
    TempAppDir dir;
    const QString path = dir.dbPath();
    // Joined without a separator, so it relies on dir.path() ending in one. The target is never
    // created by the test, which is what makes the link dangle.
    const QString target = dir.path() + QStringLiteral("elsewhere.mdb");
    if (kind == 0)
        QVERIFY(VaultDatabase::CreateVault(path, dbPassword(), QStringLiteral("theirs")));
    else if (kind == 3)
        QVERIFY(QFile::link(target, path)); // nothing may be created through it
    else
        writeFile(path, kind == 1 ? randomBytes(5000) : QByteArray());
    const std::optional<QByteArray> before = TestVault::fileBytes(path);
    const QStringList filesBefore = filesIn(dir.path());

    QVERIFY(!VaultDatabase::CreateVault(path, dbPassword(), Check));
    QCOMPARE(TestVault::fileBytes(path), before);
    // The listing catches what the bytes cannot show: a working file left beside the vault after
    // the refusal.
    QCOMPARE(filesIn(dir.path()), filesBefore); // no data.mdb.new, and nothing at the link's target
    QVERIFY(!QFileInfo::exists(target));
}

// Puts noise where CreateVault builds its file and expects a normal vault, so leftovers must be
// discarded and not continued. SQLite would reject the noise as a database if it were opened in
// place.
void TestVaultDatabase::createVaultReplacesAHalfMadeFile()
{
    // A creation cut short leaves only data.mdb.new (and maybe its journal); the next start begins anew.
    TempAppDir dir;
    const QString path = dir.dbPath();
    writeFile(path + QStringLiteral(".new"), randomBytes(3000));
    // SQLite finds a journal by its name, the database name plus "-journal". One left from an
    // earlier attempt would therefore be looked at for the new file and has to go as well.
    writeFile(path + QStringLiteral(".new-journal"), randomBytes(1000));
    QVERIFY(VaultDatabase::CreateVault(path, dbPassword(), Check));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("data.mdb")});
    QCOMPARE(modeOf(path), 0600);
    // Opening with the password and finding the check value proves that the file was written anew,
    // since neither could come out of the random bytes.
    QCOMPARE(VaultDatabase::open(path, dbPassword())->readLogin()->passwd, Check);
}

// Compares what CreateVault wrote with what an independent tool sees: the tables, the columns with
// their order and types, the single login row, and finally that nothing is readable without the
// key.
void TestVaultDatabase::standardShellOpensTheVault()
{
    REQUIRE_SHELL();
    TempAppDir dir;
    const QString path = dir.dbPath();
    QVERIFY(VaultDatabase::CreateVault(path, dbPassword(), Check));

    QString out;
    RUN_SHELL(out, path, TestVault::keyPragma(dbPassword()) + QStringLiteral(".tables\n"));
    // The shell pads table names into columns, so the lines are joined and runs of blanks reduced
    // to one before comparing.
    QCOMPARE(lines(out).join(u' ').simplified(), QStringLiteral("data login"));

    // Columns in the order of the design, each with text affinity (so "007" stays a text).
    RUN_SHELL(out, path, TestVault::keyPragma(dbPassword()) + QStringLiteral("PRAGMA table_info(data);\n"));
    QStringList names;
    for (const QString &l : lines(out)) {
        // table_info prints number, name, type and further fields separated by "|", as in
        // "0|名称|TEXT|0||0": field 1 is the name and field 2 the type. value() gives an empty text
        // for a field that is not there, so an odd line fails the check below instead of stopping
        // the program.
        const QStringList f = l.split(u'|');
        names << f.value(1);
        const QString type = f.value(2).toUpper();
        // SQLite derives a column's affinity from its declared type, and a name containing CHAR or
        // TEXT gives text affinity. That is why either is accepted here and the exact type is not
        // compared.
        QVERIFY2(type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT")), qPrintable(l));
    }
    QCOMPARE(names, FreshColumns);
    RUN_SHELL(out, path, TestVault::keyPragma(dbPassword()) + QStringLiteral("PRAGMA table_info(login);\n"));
    names.clear();
    for (const QString &l : lines(out))
        names << l.section(u'|', 1, 1);
    QCOMPARE(names, (QStringList{QStringLiteral("passwd"), QStringLiteral("miao")}));

    // Exactly one login row, its miao an empty text rather than NULL.
    RUN_SHELL(out, path,
              TestVault::keyPragma(dbPassword()) +
                  QStringLiteral("SELECT count(*), quote(passwd), typeof(miao), quote(miao) FROM login;\n"));
    // Plain shell output shows NULL and an empty text alike; typeof() and quote() tell them apart.
    // As count(*) must be 1, the other columns in the same SELECT can only come from that one row.
    QCOMPARE(lines(out), QStringList{QStringLiteral("1|'") + Check + QStringLiteral("'|text|''")});

    // Without the key the shell sees no database at all.
    const TestVault::ShellResult plain = TestVault::runSqlcipher(path, QStringLiteral(".tables\n"));
    // Without a key the engine takes the encrypted first page for an ordinary SQLite header, finds
    // none and refuses the file.
    QVERIFY(plain.exitCode != 0);
    QVERIFY2(plain.err.contains(QLatin1String("not a database")), qPrintable(plain.err));
}

// The opposite direction to standardShellOpensTheVault: the shell writes and VaultDatabase reads.
// The rows mix NULL, empty text, leading zeros, doubled quotes and a character outside the BMP,
// and the table lacks 跳板, so reading must cope without that column.
void TestVaultDatabase::vaultMadeByTheShellIsAccepted()
{
    REQUIRE_SHELL();
    TempAppDir dir;
    const QString path = dir.dbPath();
    // Whoever made it: another tool that only knows the key and the tables.
    QString out;
    RUN_SHELL(out, path,
              TestVault::keyPragma(dbPassword()) +
                  QStringLiteral("CREATE TABLE data (\"名称\" TEXT, \"IP\" TEXT, \"用户名\" TEXT, \"密码\" TEXT, "
                                 "\"QQ\" TEXT, \"手机\" TEXT, \"备注\" TEXT, \"类型\" TEXT, \"用户组\" TEXT, "
                                 "\"星标\" TEXT, \"星标时间\" TEXT, \"回收站\" TEXT);\n"
                                 "CREATE TABLE login (passwd TEXT, miao TEXT);\n"
                                 "INSERT INTO login VALUES ('abc=', 'knock 1');\n"
                                 "INSERT INTO data VALUES ('core', 'x=', 'admin', 'y=', '007', '138', NULL, "
                                 "'winbox', '无', '1', '2026-01-02 03:04:05', '0');\n"
                                 "INSERT INTO data VALUES ('北京 ''核心'' 100%_', '', NULL, '', NULL, '', "
                                 "'𝄞 remark', 'ssh', NULL, NULL, '', NULL);\n"));

    auto db = VaultDatabase::open(path, dbPassword());
    QVERIFY(db->TableExists(QStringLiteral("data")));
    QVERIFY(db->ColumnExists(QStringLiteral("login"), QStringLiteral("miao")));
    const std::optional<LoginRow> login = db->readLogin();
    QVERIFY(login);
    QCOMPARE(login->passwd, QStringLiteral("abc="));
    QCOMPARE(login->miao, QStringLiteral("knock 1"));
    const QString e = QStringLiteral("");
    const std::vector<EntryRow> expected = {
        EntryBuilder::columns({QStringLiteral("core"), QStringLiteral("x="), QStringLiteral("admin"),
                               QStringLiteral("y="), QStringLiteral("007"), QStringLiteral("138"), QString(),
                               QStringLiteral("winbox"), QStringLiteral("无"), QStringLiteral("1"),
                               QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("0")}),
        EntryBuilder::columns({QStringLiteral("北京 '核心' 100%_"), e, QString(), e, QString(), e,
                               QStringLiteral("𝄞 remark"), QStringLiteral("ssh"), QString(), QString(), e, QString()}),
    };
    const std::vector<EntryRow> read = db->readEntries();
    // Checked first, so that the loop does not index past the end of `expected`. The comparison by
    // position also expects rows in the order they were inserted.
    QCOMPARE(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i)
        QCOMPARE(read[i], expected[i]);
}

// The states of a path that open has to refuse. openErrors builds each one on disk, except
// Missing, which leaves the directory as it is.
enum class BadFile { Missing, Empty, OtherDbPassword, RandomBytes, PlainSqlite, OldAccess, OldAce };
Q_DECLARE_METATYPE(BadFile)

void TestVaultDatabase::openErrors_data()
{
    QTest::addColumn<BadFile>("file");
    QTest::addColumn<QString>("reason"); // a fragment of the text that tells the user what is wrong
    QTest::newRow("missing") << BadFile::Missing << QStringLiteral("不存在");
    // The fragments need not be unique to one row: both Access rows look for the same word, and a
    // message naming several causes would satisfy several rows.
    QTest::newRow("empty") << BadFile::Empty << QStringLiteral("文件为空");
    QTest::newRow("other database password") << BadFile::OtherDbPassword << QStringLiteral("数据库密码不符");
    QTest::newRow("random bytes") << BadFile::RandomBytes << QStringLiteral("已损坏");
    QTest::newRow("plain SQLite") << BadFile::PlainSqlite << QStringLiteral("不是本程序的数据文件");
    QTest::newRow("old Access (Jet)") << BadFile::OldAccess << QStringLiteral("Access");
    QTest::newRow("old Access (ACE)") << BadFile::OldAce << QStringLiteral("Access");
}

// Builds the bad file, takes the bytes and the listing, and then expects a VaultError whose text
// is Chinese, names the cause and holds neither database password. A refused open must also leave
// the file byte for byte as it was.
void TestVaultDatabase::openErrors()
{
    QFETCH(BadFile, file);
    QFETCH(QString, reason);
    TempAppDir dir;
    const QString path = dir.dbPath();
    switch (file) {
    case BadFile::Missing:
        break;
    case BadFile::Empty:
        writeFile(path, QByteArray());
        break;
    case BadFile::OtherDbPassword:
        QVERIFY(VaultDatabase::CreateVault(path, OtherDbPassword, Check));
        break;
    case BadFile::RandomBytes:
        writeFile(path, randomBytes(8192));
        break;
    case BadFile::PlainSqlite: {
        // Skips just this data row when there is no shell; the other kinds of file are made
        // without it.
        REQUIRE_SHELL();
        QString out;
        RUN_SHELL(out, path,
                  QStringLiteral("CREATE TABLE data (\"名称\" TEXT, \"IP\" TEXT);\n"
                                 "CREATE TABLE login (passwd TEXT, miao TEXT);\n"
                                 "INSERT INTO login VALUES ('abc=', '');\n"));
        QVERIFY(TestVault::fileBytes(path)->startsWith("SQLite format 3"));
        break;
    }
    case BadFile::OldAccess:
    case BadFile::OldAce: {
        // The length is given because the text starts with a zero byte: without it the constructor
        // would stop there and the array would be empty.
        QByteArray jet("\x00\x01\x00\x00", 4);
        jet += file == BadFile::OldAccess ? QByteArray("Standard Jet DB") : QByteArray("Standard ACE DB");
        // Fills up to 4096 bytes. The four leading bytes and the 15 of either name make 19, so
        // 4077 zeros follow.
        jet += QByteArray(4096 - jet.size(), '\0');
        writeFile(path, jet);
        break;
    }
    }
    const std::optional<QByteArray> before = TestVault::fileBytes(path);
    const QStringList filesBefore = filesIn(dir.path());

    QString text;
    EXPECT_VAULT_ERROR(VaultDatabase::open(path, dbPassword()), text);
    QVERIFY(!text.isEmpty());
    QVERIFY2(TestVault::hasChinese(text), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY2(!text.contains(dbPassword()) && !text.contains(OtherDbPassword), qPrintable(text));
    QCOMPARE(TestVault::fileBytes(path), before);
    QCOMPARE(filesIn(dir.path()), filesBefore); // no journal or other file left behind
}

void TestVaultDatabase::tableExists_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("exists");
    QTest::newRow("data") << QStringLiteral("data") << true;
    QTest::newRow("login") << QStringLiteral("login") << true;
    // Table names are case-insensitive in the engine, so they are here too.
    QTest::newRow("DATA") << QStringLiteral("DATA") << true;
    QTest::newRow("Login") << QStringLiteral("Login") << true;
    QTest::newRow("notepad, not yet made") << QStringLiteral("notepad") << false;
    QTest::newRow("empty name") << QStringLiteral("") << false;
    // An incomplete name must not match, which rules out any search for part of a name.
    QTest::newRow("prefix") << QStringLiteral("dat") << false;
    // In a LIKE pattern "_" stands for any one character, so "dat_" would match "data" if the name
    // were looked up that way.
    QTest::newRow("LIKE wildcard") << QStringLiteral("dat_") << false;
    // Pasted into a quoted SQL text this would close the quote and add a condition that is true
    // for every table. The answer is false only if the name is handled as a value.
    QTest::newRow("quote") << QStringLiteral("data' OR '1'='1") << false;
}

void TestVaultDatabase::tableExists()
{
    QFETCH(QString, table);
    QFETCH(bool, exists);
    QCOMPARE(m_probe->TableExists(table), exists);
}

void TestVaultDatabase::columnExists_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("exists");
    QTest::newRow("data.名称") << QStringLiteral("data") << QStringLiteral("名称") << true;
    QTest::newRow("data.回收站") << QStringLiteral("data") << QStringLiteral("回收站") << true;
    QTest::newRow("data.ip, case-insensitive") << QStringLiteral("data") << QStringLiteral("ip") << true;
    QTest::newRow("DATA.IP") << QStringLiteral("DATA") << QStringLiteral("IP") << true;
    QTest::newRow("login.miao") << QStringLiteral("login") << QStringLiteral("miao") << true;
    // A column of another table does not count.
    QTest::newRow("data.miao") << QStringLiteral("data") << QStringLiteral("miao") << false;
    QTest::newRow("data.passwd") << QStringLiteral("data") << QStringLiteral("passwd") << false;
    QTest::newRow("login.名称") << QStringLiteral("login") << QStringLiteral("名称") << false;
    // Asking about a table that does not exist has to give a plain false, not an error.
    QTest::newRow("missing table") << QStringLiteral("notepad") << QStringLiteral("名称") << false;
    QTest::newRow("missing column") << QStringLiteral("data") << QStringLiteral("笔记名") << false;
    QTest::newRow("empty column") << QStringLiteral("data") << QStringLiteral("") << false;
    // Sits between two real columns: it is the start of 星标时间 and itself starts with 星标, so a
    // partial match in either direction would wrongly answer true.
    QTest::newRow("prefix of a column") << QStringLiteral("data") << QStringLiteral("星标时") << false;
}

void TestVaultDatabase::columnExists()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(bool, exists);
    QCOMPARE(m_probe->ColumnExists(table, column), exists);
}

// Each row is a script that builds an old vault, followed by what must be read after the upgrade.
// The expected values follow DataColumns: an added column reads as NULL, except 用户组, where NULL
// becomes "无". Blanks are cut from both ends of the first four columns, so a password of three
// blanks becomes an empty text and not NULL.
void TestVaultDatabase::upgradeSchema_data()
{
    QTest::addColumn<QString>("script"); // builds the old vault
    QTest::addColumn<QList<EntryRow>>("expected");
    // A null text here means that login.miao must be NULL after the upgrade has added the column.
    // An existing value is kept as it is, blanks included: " knock " stays " knock ".
    QTest::addColumn<QString>("miao");

    const QString e = QStringLiteral("");
    const QString n; // NULL
    const QString none = QStringLiteral("无");

    // The oldest builds: no group, no stars, no recycle bin, no knock password.
    QTest::newRow("oldest schema")
        << QStringLiteral(
               "CREATE TABLE data (\"名称\" VARCHAR(255), \"IP\" VARCHAR(255), \"用户名\" VARCHAR(128), "
               "\"密码\" VARCHAR(255), \"QQ\" VARCHAR(64), \"手机\" VARCHAR(64), \"备注\" TEXT, \"类型\" VARCHAR(64));\n"
               "CREATE TABLE login (passwd VARCHAR(128));\n"
               "INSERT INTO login VALUES ('chk=');\n"
               "INSERT INTO data VALUES ('  core  ', '  10.0.0.1 ', ' admin', 'p w  ', ' 123 ', ' 138 ', "
               "'  remark  ', ' winbox ');\n"
               "INSERT INTO data VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);\n"
               "INSERT INTO data VALUES (char(9) || 'tab' || char(9), ' ' || char(9) || 'x ', '', '   ', '', '', '', "
               "'');\n"
               "INSERT INTO data VALUES ('　中文　', char(10) || ' 北京 ' || char(10), '  ', ' 𝄞 ', NULL, NULL, "
               "NULL, 'ssh');\n")
        << QList<EntryRow>{
               // Only the four key columns lose their blanks; the others are left as typed.
               EntryBuilder::columns({QStringLiteral("core"), QStringLiteral("10.0.0.1"), QStringLiteral("admin"), QStringLiteral("p w"),
                    QStringLiteral(" 123 "), QStringLiteral(" 138 "), QStringLiteral("  remark  "),
                    QStringLiteral(" winbox "), none, n, n, n}),
               EntryBuilder::columns({n, n, n, n, n, n, n, n, none, n, n, n}),
               // A tab, a line feed and the ideographic space are not blanks.
               EntryBuilder::columns({QStringLiteral("\ttab\t"), QStringLiteral("\tx"), e, e, e, e, e, e, none, n, n, n}),
               EntryBuilder::columns({QStringLiteral("　中文　"), QStringLiteral("\n 北京 \n"), e, QStringLiteral("𝄞"), n, n, n,
                    QStringLiteral("ssh"), none, n, n, n})}
        << QString();

    // A later build: groups and stars, but no star time and no recycle bin yet.
    QTest::newRow("groups and stars")
        << QStringLiteral(
               "CREATE TABLE data (\"名称\" VARCHAR(255), \"IP\" VARCHAR(255), \"用户名\" VARCHAR(128), "
               "\"密码\" VARCHAR(255), \"QQ\" VARCHAR(64), \"手机\" VARCHAR(64), \"备注\" TEXT, \"类型\" VARCHAR(64), "
               "\"用户组\" VARCHAR(32), \"星标\" VARCHAR(1));\n"
               "CREATE TABLE login (passwd VARCHAR(128), miao VARCHAR(32));\n"
               "INSERT INTO login VALUES ('chk=', ' knock ');\n"
               "INSERT INTO data VALUES (' a ', 'b', 'c', 'd', 'e', 'f', 'g', 'h', '机房', '3');\n"
               "INSERT INTO data VALUES ('a2', 'b', 'c', 'd', 'e', 'f', 'g', 'h', '', '');\n"
               "INSERT INTO data VALUES ('a3', 'b', 'c', 'd', 'e', 'f', 'g', 'h', ' 机房 ', NULL);\n"
               "INSERT INTO data VALUES ('a4', 'b', 'c', 'd', 'e', 'f', 'g', 'h', NULL, '0');\n")
        << QList<EntryRow>{EntryBuilder::columns({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                  QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                                                  QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("机房"),
                                                  QStringLiteral("3"), n, n}),
                           // Only a NULL group becomes "无": an empty one stays empty, and groups are not trimmed.
                           EntryBuilder::columns({QStringLiteral("a2"), QStringLiteral("b"), QStringLiteral("c"),
                                                  QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                                                  QStringLiteral("g"), QStringLiteral("h"), e, e, n, n}),
                           EntryBuilder::columns({QStringLiteral("a3"), QStringLiteral("b"), QStringLiteral("c"),
                                                  QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                                                  QStringLiteral("g"), QStringLiteral("h"), QStringLiteral(" 机房 "), n,
                                                  n, n}),
                           EntryBuilder::columns({QStringLiteral("a4"), QStringLiteral("b"), QStringLiteral("c"),
                                                  QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                                                  QStringLiteral("g"), QStringLiteral("h"), none, QStringLiteral("0"),
                                                  n, n})}
        << QStringLiteral(" knock ");
}

// Upgrades a vault built by the shell, compares every row and the login, and then upgrades again
// through a new connection to show that the second run finds nothing to do.
void TestVaultDatabase::upgradeSchema()
{
    REQUIRE_SHELL();
    QFETCH(QString, script);
    QFETCH(QList<EntryRow>, expected);
    QFETCH(QString, miao);
    TempAppDir dir;
    const QString path = dir.dbPath();
    QString out;
    RUN_SHELL(out, path, TestVault::keyPragma(dbPassword()) + script);

    auto db = VaultDatabase::open(path, dbPassword());
    // Makes sure that the script really built an old vault. Were the column there already, the
    // upgrade could do nothing and the checks on columns would still pass.
    QVERIFY(!db->ColumnExists(QStringLiteral("data"), QStringLiteral("回收站")));
    db->UpgradeSchema();
    for (const QString &c : DataColumns)
        QVERIFY2(db->ColumnExists(QStringLiteral("data"), c), qPrintable(c));
    QVERIFY(!db->hasViaColumn());
    QVERIFY(db->ColumnExists(QStringLiteral("login"), QStringLiteral("miao")));
    const std::vector<EntryRow> read = db->readEntries();
    QCOMPARE(qsizetype(read.size()), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(read[size_t(i)], expected[i]);
    std::optional<LoginRow> login = db->readLogin();
    QVERIFY(login);
    QCOMPARE(login->passwd, QStringLiteral("chk="));
    // Compared separately because NULL and an empty text count as equal in the comparison below.
    QCOMPARE(login->miao.isNull(), miao.isNull());
    QCOMPARE(login->miao, miao);

    // Once more, as after the next start: nothing changes, schema and data alike.
    QString dumpBefore;
    // The dump lists the schema and all rows as SQL text, so the comparison is about content and
    // not about bytes in the file. The shell reads the vault while `db` is still open.
    RUN_SHELL(dumpBefore, path, TestVault::keyPragma(dbPassword()) + QStringLiteral(".dump\n"));
    db = VaultDatabase::open(path, dbPassword());
    db->UpgradeSchema();
    QString dumpAfter;
    RUN_SHELL(dumpAfter, path, TestVault::keyPragma(dbPassword()) + QStringLiteral(".dump\n"));
    QCOMPARE(dumpAfter, dumpBefore);
    // Two empty dumps would also be equal; this proves that there was something to compare.
    QVERIFY(dumpAfter.contains(QLatin1String("CREATE TABLE data")));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("data.mdb")});
}

void TestVaultDatabase::upgradeSchemaFailureChangesNothing_data()
{
    QTest::addColumn<QString>("script");
    // Has no miao column, so a complete upgrade would have to add it. The test can then check that
    // a failed one did not.
    const QString login = QStringLiteral("CREATE TABLE login (passwd TEXT);\nINSERT INTO login VALUES ('chk=');\n");
    QTest::newRow("no 备注") << login +
                                    QStringLiteral("CREATE TABLE data (\"名称\", \"IP\", \"用户名\", \"密码\", \"QQ\", "
                                                   "\"手机\", \"类型\");\n"
                                                   "INSERT INTO data VALUES (' a ', 'b', 'c', 'd', 'e', 'f', 'g');\n");
    QTest::newRow("no 名称") << login +
                                    QStringLiteral("CREATE TABLE data (\"IP\", \"用户名\", \"密码\", \"QQ\", \"手机\", "
                                                   "\"备注\", \"类型\");\n"
                                                   "INSERT INTO data VALUES (' b ', 'c', 'd', 'e', 'f', 'g', 'h');\n");
    // Fails only at the row rewrite, after the new columns were added: they must go again.
    QTest::newRow("rows refuse the rewrite")
        << login + QStringLiteral("CREATE TABLE data (\"名称\", \"IP\", \"用户名\", \"密码\", \"QQ\", \"手机\", "
                                  "\"备注\", \"类型\");\n"
                                  "INSERT INTO data VALUES (' a ', 'b', 'c', 'd', 'e', 'f', 'g', 'h');\n"
                                  "CREATE TRIGGER refuse BEFORE UPDATE ON data BEGIN SELECT RAISE(ABORT, 'refused'); "
                                  "END;\n");
}

// Runs an upgrade that cannot succeed and expects an error and an untouched vault. This requires
// the schema changes and the row rewrite to share one transaction.
void TestVaultDatabase::upgradeSchemaFailureChangesNothing()
{
    REQUIRE_SHELL();
    QFETCH(QString, script);
    TempAppDir dir;
    const QString path = dir.dbPath();
    QString out;
    RUN_SHELL(out, path, TestVault::keyPragma(dbPassword()) + script);
    const std::optional<QByteArray> before = TestVault::fileBytes(path);

    auto db = VaultDatabase::open(path, dbPassword());
    QString text;
    EXPECT_VAULT_ERROR(db->UpgradeSchema(), text);
    QVERIFY(!text.isEmpty());
    QVERIFY(!text.contains(dbPassword()));
    // Asked on the connection that failed, which would still see its own uncommitted columns. The
    // answer is false only if the upgrade has rolled back by the time its error arrives.
    QVERIFY(!db->ColumnExists(QStringLiteral("data"), QStringLiteral("用户组")));
    QVERIFY(!db->ColumnExists(QStringLiteral("login"), QStringLiteral("miao")));
    // Closes the connection first, so that the bytes and the listing show what remains on disk and
    // not the state of an open database.
    db.reset();
    QCOMPARE(TestVault::fileBytes(path), before);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("data.mdb")});
}

// Fills a vault, deletes nine rows in ten and compacts it. SQLite keeps the pages of deleted rows
// in the file for later use, so the size falls only when the file is rewritten.
void TestVaultDatabase::compactionShrinksTheFile()
{
    REQUIRE_SHELL(); // the rows are deleted from outside: this layer has no delete of its own yet
    TempAppDir dir;
    const QString path = dir.dbPath();
    QList<EntryRow> plain;
    const QList<EntryRow> samples = TestVault::sampleEntries();
    for (int i = 0; i < 1500; ++i) {
        EntryRow r = samples[i % samples.size()];
        r.name += QString::number(i);
        // Twenty repetitions make the rows large enough that they, and not the fixed parts of the
        // file, decide its size. The row number keeps the texts different from each other.
        r.remark = QStringLiteral("备注 %1 ").arg(i).repeated(20);
        plain << r;
    }
    TestVault::make(path, SecurityLevel::Level3, QStringLiteral("Adm1n#2024pass"), plain);
    QString out;
    RUN_SHELL(out, path,
              TestVault::keyPragma(dbPassword()) + QStringLiteral("DELETE FROM data WHERE rowid % 10 <> 0;\n"));
    QList<EntryRow> kept;
    // The DELETE keeps the rowids 10, 20 and so on up to 1500. Rowids start at 1 and `plain` at 0,
    // so rowid 10 is plain[9], and 150 rows remain.
    for (int i = 9; i < plain.size(); i += 10)
        kept << plain[i];
    const qint64 sizeBefore = QFileInfo(path).size();
    // The connection is a temporary and closes at the end of this statement, so none of the test's
    // own is open while CompactVault replaces the file.
    std::vector<EntryRow> storedBefore = VaultDatabase::open(path, dbPassword())->readEntries();
    QCOMPARE(qsizetype(storedBefore.size()), kept.size());

    // Starts with a text in it to show that a successful call clears the error and does not merely
    // leave it alone.
    QString error = QStringLiteral("stale");
    QVERIFY(VaultDatabase::CompactVault(path, dbPassword(), &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const qint64 sizeAfter = QFileInfo(path).size();
    QVERIFY2(sizeAfter < sizeBefore / 2, qPrintable(QStringLiteral("%1 -> %2 bytes").arg(sizeBefore).arg(sizeAfter)));
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("data.mdb")}); // no Temporal.mdb

    auto db = VaultDatabase::open(path, dbPassword());
    const std::vector<EntryRow> storedAfter = db->readEntries();
    QCOMPARE(storedAfter.size(), storedBefore.size());
    // Compares the values as stored, still encrypted: compaction must copy them and not encrypt
    // them again. The decrypted comparison at the end then covers the whole path from password to
    // plain text.
    for (size_t i = 0; i < storedAfter.size(); ++i)
        QCOMPARE(storedAfter[i], storedBefore[i]);
    db.reset();
    QCOMPARE(TestVault::readPlain(path, QStringLiteral("Adm1n#2024pass"), SecurityLevel::Level3), kept);
}

// The counterpart of createVaultReplacesAHalfMadeFile for Temporal.mdb, the file a compaction
// writes its copy to. Noise under that name must neither stop the compaction nor end up in the
// vault.
void TestVaultDatabase::compactionRemovesAStaleTemporaryFile()
{
    TempAppDir dir;
    const QString path = dir.dbPath();
    const QString password = QStringLiteral("Adm1n#2024pass");
    TestVault::make(path, SecurityLevel::Level3, password, TestVault::sampleEntries());
    // Left over from a compaction that was cut short, with a journal that must not be played into the new copy.
    writeFile(dir.path() + QStringLiteral("Temporal.mdb"), randomBytes(3000));
    writeFile(dir.path() + QStringLiteral("Temporal.mdb-journal"), randomBytes(2000));

    QString error;
    QVERIFY2(VaultDatabase::CompactVault(path, dbPassword(), &error), qPrintable(error));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("data.mdb")});
    QCOMPARE(TestVault::readPlain(path, password, SecurityLevel::Level3), TestVault::sampleEntries());
}

void TestVaultDatabase::pageSizeByLevel_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<int>("pageSize");
    QTest::newRow("level 3") << SecurityLevel::Level3 << VaultDatabase::DefaultPageSize;
    QTest::newRow("level 4") << SecurityLevel::Level4 << VaultDatabase::SealedPageSize;
}

// Checks the page size three ways: as VaultDatabase reports it, as the shell has to be told it,
// and after compactions with and without a requested size.
void TestVaultDatabase::pageSizeByLevel()
{
    QFETCH(SecurityLevel, level);
    QFETCH(int, pageSize);
    REQUIRE_SHELL();
    TempAppDir dir;
    const QString path = dir.dbPath();
    const QString password = QStringLiteral("Adm1n#2024pass");
    const QList<EntryRow> plain = TestVault::sampleEntries();
    TestVault::make(path, level, password, plain);
    QCOMPARE(VaultDatabase::open(path, dbPassword())->pageSize(), pageSize);

    // Another tool opens the file with the page size of its level, and not with the other one.
    QString out;
    const QString count = QStringLiteral("SELECT count(*) FROM data;\n");
    RUN_SHELL(out, path, TestVault::keyPragma(dbPassword(), pageSize) + count);
    QCOMPARE(lines(out), QStringList{QString::number(plain.size())});
    const int other =
        pageSize == VaultDatabase::DefaultPageSize ? VaultDatabase::SealedPageSize : VaultDatabase::DefaultPageSize;
    const TestVault::ShellResult wrong =
        TestVault::runSqlcipher(path, TestVault::keyPragma(dbPassword(), other) + count);
    // The page size of an encrypted file cannot be read before it is decrypted, so a tool has to
    // be given the right one. With a wrong one the first page does not decrypt, and the message is
    // the same as for a wrong key.
    QVERIFY2(wrong.err.contains(QLatin1String("not a database")), qPrintable(wrong.err));

    // A compaction keeps it; asked for another size, it rewrites the file with that one.
    QString error;
    // CompactVault may return false without an error text, and that is accepted here; false
    // together with a text fails. The || guarantees that `error` is read after the call has set
    // it.
    QVERIFY(VaultDatabase::CompactVault(path, dbPassword(), &error) || error.isEmpty());
    QCOMPARE(VaultDatabase::open(path, dbPassword())->pageSize(), pageSize);
    // Here the result must be true, because a change of page size cannot happen without rewriting
    // the file.
    QVERIFY2(VaultDatabase::CompactVault(path, dbPassword(), &error, other), qPrintable(error));
    QCOMPARE(VaultDatabase::open(path, dbPassword())->pageSize(), other);
    QCOMPARE(TestVault::readPlain(path, password, level), plain);
}

void TestVaultDatabase::rewriteOnSeveralThreads_data()
{
    QTest::addColumn<int>("failAt"); // the row whose recode throws, or -1
    QTest::newRow("every row") << -1;
    // Row 2500 of 3000 has many good rows before it, so there is work to undo when the exception
    // arrives. Row 0 covers the opposite end, where none has been written yet.
    QTest::newRow("a row read ahead throws") << 2500;
    QTest::newRow("the first row throws") << 0;
}

// A rewrite whose recode may run on several threads recodes rows ahead of the UPDATE: the file must come out as the
// rewrite on one thread leaves it, NULL and empty values untouched, and an exception thrown ahead must stop it all.
void TestVaultDatabase::rewriteOnSeveralThreads()
{
    QFETCH(int, failAt);
    const QList<EntryRow> plain = TestVault::manyEntries(3000);
    // "QQ<-名称" writes QQ from the stored value of 名称. 名称 is itself rewritten in the same pass, and
    // the checks below expect QQ to be made from its old value. The position in this list is the
    // column number handed to the recode function.
    const QStringList columns = {QStringLiteral("名称"), QStringLiteral("备注"), QStringLiteral("手机"),
                                 QStringLiteral("QQ<-名称")};
    // Indexed by int(threads), so it relies on One and Many having the values 0 and 1.
    std::vector<EntryRow> results[2];
    for (const auto threads : {VaultDatabase::RecodeThreads::One, VaultDatabase::RecodeThreads::Many}) {
        TempAppDir dir;
        TestVault::make(dir.dbPath(), SecurityLevel::Level3, QStringLiteral("Adm1n#2024pass"), plain);
        auto db = VaultDatabase::open(dir.dbPath(), dbPassword());
        const std::vector<EntryRow> before = db->readEntries();
        // The recode function gets no row number, so the failing row is recognised by its stored
        // name. Without a failing row this is a null text.
        const QString failing = failAt >= 0 ? before[std::size_t(failAt)].name : QString();
        const std::thread::id mainThread = std::this_thread::get_id();
        // Atomic because with Many the recode function can run on several threads at once. It is
        // the one thing that function changes; all else it captures is only read.
        std::atomic<int> elsewhere{0};
        const VaultDatabase::Recode recode = [&](qsizetype column, const QString &stored, const QString &rowId) {
            // In the run without a failing row `failing` is null, which equals any empty text. A
            // NULL or empty value handed to recode would therefore throw and fail the test, so
            // this also checks that such values are left out.
            if (stored == failing)
                throw VaultError(QStringLiteral("recode failed"));
            if (std::this_thread::get_id() != mainThread)
                ++elsewhere;
            return QString::number(column) + u':' + stored + u':' + rowId;
        };
        {
            // Without the commit below, the transaction ends when `t` leaves the block and
            // everything is rolled back. That is the path an exception from rewriteValues takes.
            auto t = db->transaction();
            try {
                db->rewriteValues(QStringLiteral("data"), columns, recode, threads);
                t->commit();
                // Reached only when nothing was thrown, so a run that was meant to fail is caught
                // here.
                QCOMPARE(failAt, -1);
            } catch (const VaultError &e) {
                QCOMPARE(e.text(), QStringLiteral("recode failed"));
                QVERIFY(failAt >= 0);
            }
        }
        // With One every call must come from the test's own thread, and with Many at least one
        // from another. This holds for the failing runs too, and since the throw comes before the
        // count, a value other than the failing one must have been recoded elsewhere.
        QCOMPARE(elsewhere > 0, threads == VaultDatabase::RecodeThreads::Many);
        const std::vector<EntryRow> after = db->readEntries();
        if (failAt >= 0) {
            QCOMPARE(after, before);
            // A failing run stores no result, so both entries stay empty and the comparison at the
            // end holds trivially.
            continue;
        }
        // What a value must look like afterwards: for a stored name "abc" the name becomes
        // "0:abc:" and QQ becomes "3:abc:". Nothing follows the last colon because the row id
        // handed to recode is expected to be empty at this level. Empty and NULL values come back
        // unchanged.
        const auto recoded = [](int column, const QString &stored) {
            return stored.isEmpty() ? stored : QString::number(column) + u':' + stored + u':';
        };
        for (std::size_t i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].name, recoded(0, before[i].name));
            QCOMPARE(after[i].remark, recoded(1, before[i].remark));
            QCOMPARE(after[i].phone, recoded(2, before[i].phone));
            QCOMPARE(after[i].qq, recoded(3, before[i].name));
            // The comparison of the texts takes NULL and empty for the same, so this makes sure
            // that a NULL remark has not become an empty one.
            QCOMPARE(after[i].remark.isNull(), before[i].remark.isNull());
        }
        results[int(threads)] = after;
    }
    QCOMPARE(results[0], results[1]);
}

void TestVaultDatabase::failedCompaction_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("wrong database password") << 0;
    QTest::newRow("garbage file") << 1;
    QTest::newRow("missing file") << 2;
}

// CompactVault reports failure by returning false with a text, unlike open, which throws. For
// `kind` 2 nothing is created, so it also has to leave no file where there was none.
void TestVaultDatabase::failedCompaction()
{
    QFETCH(int, kind);
    TempAppDir dir;
    const QString path = dir.dbPath();
    if (kind == 0)
        TestVault::make(path, SecurityLevel::Level3, QStringLiteral("Adm1n#2024pass"), TestVault::sampleEntries());
    else if (kind == 1)
        writeFile(path, randomBytes(6000));
    const std::optional<QByteArray> before = TestVault::fileBytes(path);
    const QStringList filesBefore = filesIn(dir.path());

    // Only the first case uses the wrong password; in the other two the password is right and the
    // file is at fault.
    const QString password = kind == 0 ? OtherDbPassword : dbPassword();
    QString error;
    QVERIFY(!VaultDatabase::CompactVault(path, password, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(TestVault::hasChinese(error), qPrintable(error));
    QVERIFY2(!error.contains(dbPassword()) && !error.contains(OtherDbPassword), qPrintable(error));
    QCOMPARE(TestVault::fileBytes(path), before);
    QCOMPARE(filesIn(dir.path()), filesBefore); // no Temporal.mdb
}

void TestVaultDatabase::valuesRoundTrip_data()
{
    QTest::addColumn<EntryRow>("entry");
    const QString e = QStringLiteral("");
    const QString n;
    // Thirteen values, so 跳板 is covered too. The lists with twelve values below leave it out.
    auto all = [](const QString &v) { return EntryBuilder::columns({v, v, v, v, v, v, v, v, v, v, v, v, v}); };
    QTest::newRow("all NULL") << all(n);
    QTest::newRow("all empty") << all(e);
    // Together with the next row this puts both a NULL and an empty text into each of the twelve
    // columns, with the other kind beside it.
    QTest::newRow("NULL and empty alternating") << EntryBuilder::columns({n, e, n, e, n, e, n, e, n, e, n, e});
    QTest::newRow("empty and NULL alternating") << EntryBuilder::columns({e, n, e, n, e, n, e, n, e, n, e, n});
    // Text affinity everywhere: nothing that looks like a number is turned into one.
    QTest::newRow("007 everywhere") << all(QStringLiteral("007"));
    // Each would change if the engine stored it as a number: "007" would become 7 and "1e3" would
    // become 1000. 9223372036854775808 is one more than a signed 64-bit integer holds and would
    // lose digits as a floating-point number.
    QTest::newRow("number look-alikes") << EntryBuilder::columns(
        {QStringLiteral("007"), QStringLiteral("1e3"), QStringLiteral(" 12 "), QStringLiteral("0x1F"),
         QStringLiteral("-0"), QStringLiteral("1.50"), QStringLiteral("+1"), QStringLiteral("9223372036854775808"),
         QStringLiteral("0.0"), QStringLiteral("00"), QStringLiteral("1,5"), QStringLiteral("NaN")});
    // Quotes and the DROP TABLE text would break a statement put together from values, and "?1",
    // ":name" and "@v" are SQLite's own notations for parameters. They come back intact only if
    // treated purely as data.
    QTest::newRow("quotes, percent, underscore") << EntryBuilder::columns(
        {QStringLiteral("it's"), QStringLiteral("\"q\""), QStringLiteral("100%"), QStringLiteral("a_b"),
         QStringLiteral("%_%"), QStringLiteral("'; DROP TABLE data; --"), QStringLiteral("back\\slash"),
         QStringLiteral("[x]"), QStringLiteral("?1"), QStringLiteral(":name"), QStringLiteral("@v"),
         QStringLiteral("$")});
    QTest::newRow("Chinese") << EntryBuilder::columns(
        {QStringLiteral("北京-核心交换机"), QStringLiteral("机房"), QStringLiteral("管理员"),
         QStringLiteral("中文密码"), QStringLiteral("一二三"), QStringLiteral("手机"),
         QStringLiteral("备注：第一行\n第二行"), QStringLiteral("类型"), QStringLiteral("用户组"), QStringLiteral("星"),
         QStringLiteral("二〇二六年"), QStringLiteral("是"), QStringLiteral("北京-跳板机")});
    // These characters take two UTF-16 units in a QString and four bytes in UTF-8, so a conversion
    // working unit by unit would damage them.
    QTest::newRow("outside the BMP") << all(QStringLiteral("𝄞 😀 𠀀"));
    QTest::newRow("lone characters") << EntryBuilder::columns({QStringLiteral("𝄞"), e, n, QStringLiteral("\t"),
                                                               QStringLiteral(" "), QStringLiteral("\r\n"),
                                                               QStringLiteral("¥€"), e, n, e, n, e});
    // 14 characters repeated 20000 times make 280000, about 400000 bytes in UTF-8. No SQLite page
    // is that large, so the value has to be spread over many pages and put together again.
    QTest::newRow("long remark") << EntryBuilder::columns(
        {QStringLiteral("long"), n, n, n, n, n, QStringLiteral("长文本 long text ").repeated(20000), n, n, n, n, n});
}

void TestVaultDatabase::valuesRoundTrip()
{
    QFETCH(EntryRow, entry);
    TempAppDir dir;
    const QString path = dir.dbPath();
    QVERIFY(VaultDatabase::CreateVault(path, dbPassword(), Check));
    {
        // The block ends the transaction object and then closes the connection, since locals are
        // destroyed in reverse order.
        auto db = VaultDatabase::open(path, dbPassword());
        auto t = db->transaction();
        db->insertEntry(entry);
        t->commit();
    }
    // Read through a new connection: what came back is what the file holds.
    auto db = VaultDatabase::open(path, dbPassword());
    const std::vector<EntryRow> read = db->readEntries();
    QCOMPARE(read.size(), size_t(1));
    QCOMPARE(read[0], entry);
}

// Follows 跳板 from a vault without it to the first row that needs it, with a second connection
// opened beforehand standing in for another program. The column must appear with that row's
// commit, disappear with its rollback, and be noticed by the other connection.
void TestVaultDatabase::jumpHostColumnComesWithTheFirstJumpHost()
{
    REQUIRE_SHELL();
    TempAppDir dir;
    const QString path = dir.dbPath();
    QVERIFY(VaultDatabase::CreateVault(path, dbPassword(), Check));
    VaultDatabase::open(path, dbPassword())
        ->insertEntry(EntryBuilder(QStringLiteral("jump"), QStringLiteral("x=")).type(QStringLiteral("ssh")));
    QString error;
    // Takes the column away again, because CreateVault makes it from the start; this gives the
    // vault the form an older one has.
    QVERIFY2(TestVault::removeViaColumn(path, &error), qPrintable(error));
    auto db = VaultDatabase::open(path, dbPassword());
    auto other = VaultDatabase::open(path, dbPassword()); // another program, which has read the columns already
    QVERIFY(!db->hasViaColumn());
    QVERIFY(!other->hasViaColumn());
    QVERIFY(other->readEntries()[0].via.isNull());
    // With `commit` false the transaction object goes out of scope unfinished, which undoes the
    // insert and any column added for it.
    const auto insert = [&db](const EntryRow &row, bool commit) {
        auto t = db->transaction();
        db->insertEntry(row);
        if (commit)
            t->commit();
    };

    // A row without a jump host leaves the vault as an older build made it.
    insert(EntryBuilder(QStringLiteral("direct"), QStringLiteral("y=")), true);
    QVERIFY(!db->hasViaColumn());
    // The column and the row that needs it land together, or neither does.
    insert(EntryBuilder(QStringLiteral("behind"), QStringLiteral("z=")).via(QStringLiteral("jump")), false);
    // The connection added the column itself a moment ago. Whatever it remembers about it has to
    // be dropped with the rollback, or its next statements would name a column that does not
    // exist.
    QVERIFY(!db->hasViaColumn());
    QCOMPARE(db->readEntries().size(), size_t(2));
    insert(EntryBuilder(QStringLiteral("behind"), QStringLiteral("z=")).via(QStringLiteral("jump")), true);
    QVERIFY(db->hasViaColumn());
    // `other` read the columns before 跳板 existed, so it has to notice the change of schema and
    // must not go on returning null for the jump host.
    for (VaultDatabase *reader : {db.get(), other.get()}) {
        const std::vector<EntryRow> rows = reader->readEntries();
        QCOMPARE(rows.size(), size_t(3));
        QVERIFY(rows[0].via.isNull() && rows[1].via.isNull());
        QCOMPARE(rows[2].via, QStringLiteral("jump"));
    }
    // Written over without one: NULL, as the editor leaves none.
    const auto behind = db->firstEntryNamed(QStringLiteral("behind"));
    EntryRow cleared = behind->second;
    cleared.via = QString();
    db->updateEditedColumns(behind->first, cleared);
    QVERIFY(db->readEntries()[2].via.isNull());
}

// An older build names every column it reads and writes: run its statements on a vault with jump hosts.
void TestVaultDatabase::olderBuildWritesBesideTheJumpHosts()
{
    REQUIRE_SHELL();
    TempAppDir dir;
    const QString path = dir.dbPath();
    QVERIFY(VaultDatabase::CreateVault(path, dbPassword(), Check));
    {
        auto db = VaultDatabase::open(path, dbPassword());
        db->insertEntry(EntryBuilder(QStringLiteral("jump"), QStringLiteral("x=")).type(QStringLiteral("ssh")));
        db->insertEntry(EntryBuilder(QStringLiteral("behind"), QStringLiteral("y=")).via(QStringLiteral("jump")));
    }
    QString out;
    RUN_SHELL(out, path,
              TestVault::keyPragma(dbPassword()) +
                  QStringLiteral("INSERT INTO data (`名称`, `IP`, `用户名`, `密码`, `QQ`, `手机`, `备注`, `类型`, "
                                 "`用户组`, `星标`, `星标时间`, `回收站`) "
                                 "VALUES ('old', 'z=', 'u', 'p', '', '', '', 'winbox', '无', NULL, NULL, NULL);\n"
                                 "UPDATE data SET `名称` = 'behind', `IP` = 'w=', `用户名` = 'u', `密码` = 'p', "
                                 "`QQ` = '', `手机` = '', `备注` = '', `类型` = 'mstsc', `用户组` = '无' "
                                 "WHERE rowid = 2;\n"
                                 "SELECT `名称`, `IP`, `用户名`, `密码`, `QQ`, `手机`, `备注`, `类型`, `用户组`, "
                                 "`星标`, `星标时间`, `回收站` FROM data WHERE rowid = 2;\n"));
    // The UPDATE does not name the last three columns, so "0", nothing and "0" are the values from
    // the original insert. The three empty fields before "mstsc" are QQ, 手机 and 备注, which it sets
    // to empty texts.
    QCOMPARE(lines(out), QStringList{QStringLiteral("behind|w=|u|p||||mstsc|无|0||0")});
    const std::vector<EntryRow> rows = VaultDatabase::open(path, dbPassword())->readEntries();
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[1].ip, QStringLiteral("w="));
    // Rowid 2 is the second row, hence index 1. An UPDATE leaves columns it does not name as they
    // are, and an INSERT gives them NULL, which is what the next line finds in the new row.
    QCOMPARE(rows[1].via, QStringLiteral("jump")); // its edit kept the jump host
    QVERIFY(rows[2].via.isNull());                 // its new row has none
}

void TestVaultDatabase::idleConnectionHoldsNoLock()
{
    TempAppDir dir;
    const QString path = dir.dbPath();
    const QString password = QStringLiteral("Adm1n#2024pass");
    TestVault::make(path, SecurityLevel::Level3, password, TestVault::sampleEntries());

    auto first = VaultDatabase::open(path, dbPassword());
    // A SELECT that has not been finished or reset keeps a shared lock in SQLite, and another
    // connection could not commit. These reads on `first` are made so that such a leftover would
    // show when `second` writes.
    QCOMPARE(first->readEntries().size(), size_t(3));
    QVERIFY(first->readLogin());
    QVERIFY(first->ColumnExists(QStringLiteral("data"), QStringLiteral("回收站")));

    // A second connection can write while the first stays open: a lock left behind would give SQLITE_BUSY.
    auto second = VaultDatabase::open(path, dbPassword());
    second->UpgradeSchema();
    {
        auto t = second->transaction();
        second->insertEntry(EntryBuilder::columns({QStringLiteral("new")}));
        t->commit();
    }
    // And the first, still open, sees that write and can write in turn.
    QCOMPARE(first->readEntries().size(), size_t(4));
    first->UpgradeSchema();
    QCOMPARE(second->readEntries().size(), size_t(4));
}

void TestVaultDatabase::idleConnectionLetsAnotherProgramWrite()
{
    REQUIRE_SHELL();
    TempAppDir dir;
    const QString path = dir.dbPath();
    QVERIFY(VaultDatabase::CreateVault(path, dbPassword(), Check));
    auto db = VaultDatabase::open(path, dbPassword());
    QCOMPARE(db->readLogin()->miao, QStringLiteral(""));
    QVERIFY(db->readEntries().empty());

    // Another process, with the shell's default of no busy wait at all: any lock of ours would fail it at once.
    QString out;
    // BEGIN EXCLUSIVE is the strictest request: with a rollback journal it fails if any other
    // connection holds even a read lock. RUN_SHELL turns that into a test failure through the
    // shell's exit code.
    RUN_SHELL(out, path,
              TestVault::keyPragma(dbPassword()) +
                  QStringLiteral("BEGIN EXCLUSIVE;\nUPDATE login SET miao = 'set by another program';\nCOMMIT;\n"));
    // Read through the connection opened before the change, so the login row must come from the
    // file and not from a copy kept in memory.
    QCOMPARE(db->readLogin()->miao, QStringLiteral("set by another program"));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestVaultDatabase)
#include "tst_vaultdatabase.moc"
