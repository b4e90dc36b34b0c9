/*
 * Takes vaults through export and import and checks both what arrives and what is refused. A round
 * trip compares the two exports byte for byte and then reads the vaults directly. The refusal
 * tests take the bytes of the vault file beforehand and compare them afterwards, which shows that
 * nothing at all was written. Where a command must stop early, the count of unread input bytes
 * proves that the master password was never consumed. Files to import are written into the
 * temporary folder beside the vault.
 */
#include "support/CliHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace CliTest;

// Lets QVariant carry a SecurityLevel, which addColumn and QFETCH need for the level column below.
Q_DECLARE_METATYPE(SecurityLevel)

// export and import of the program's own files.
class TestCliTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportThenImportIsLossless_data();
    void exportThenImportIsLossless();
    void importConflicts();
    void importRejectsBadFiles_data();
    void importRejectsBadFiles();
    void importChecksJumpHosts_data();
    void importChecksJumpHosts();
    void exportGuardsAndCsv();
    void exportRefusesUndecodableValue();

private:
    // Has to outlive all the tests, so it belongs to the object and not to initTestCase.
    std::unique_ptr<ConnectTest::TempHome> m_home;
};

void TestCliTransfer::initTestCase()
{
    // A background desktop start cleans up under HOME: never a real one.
    m_home = std::make_unique<ConnectTest::TempHome>();
    QVERIFY(m_home->isValid());
}

// Only the level of the source varies. The restored vault is read at HighestLevel in every row, so
// the exported document must not depend on the level its values were stored at.
void TestCliTransfer::exportThenImportIsLossless_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::newRow("from level 0") << SecurityLevel::Level0;
    QTest::newRow("from level 1") << SecurityLevel::Level1;
    QTest::newRow("from level 2") << SecurityLevel::Level2;
    QTest::newRow("from level 3") << SecurityLevel::Level3;
}

// Export, import into a fresh vault, export again: the same document, and the new vault reads as the old one
// did, every entry (stars, recycle bin, groups, address lists, empty and NULL values) and every note.
void TestCliTransfer::exportThenImportIsLossless()
{
    QFETCH(SecurityLevel, level);
    // Both lists contain a core-router, so the name occurs twice in the same file. The import has
    // to keep both rows and must not take the second for a conflict.
    const QList<EntryRow> entries = TestVault::sampleEntries() + officeEntries();
    // The texts hold what is easily changed on the way: CRLF line ends, a character outside the
    // basic plane, quotes that matter in SQL and JSON, and a note that is empty.
    const QList<Note> notes{{u"巡检记录"_s, u"第一行\r\n第二行：机房温度 23℃ 🙂"_s},
                            {u"root's \"pw\" 100%"_s, u"x' OR '1'='1"_s},
                            {u"空白笔记"_s, u""_s}};
    TempAppDir source;
    TestVault::make(source.dbPath(), level, Password, entries);
    addNotes(source.dbPath(), Password, level, notes);
    CliUser owner(source.path());
    const Result exported = owner.withPassword({u"export"_s});
    QCOMPARE(exported.code, int(Cli::Done));
    QVERIFY2(exported.err.isEmpty(), qPrintable(exported.err));
    const QString file = source.path() + u"backup.json"_s;
    // Written from the raw bytes, without decoding them first, so the import reads exactly what
    // the export produced.
    writeFile(file, exported.outBytes);
    // The jump host only where an entry has one.
    const QJsonArray written = QJsonDocument::fromJson(exported.outBytes).object().value(u"entries"_s).toArray();
    // Pairs entries by position, which relies on the export keeping the order of the vault. A
    // missing key yields Undefined, so a via written as null would fail here.
    for (qsizetype i = 0; i < entries.size(); ++i)
        QCOMPARE(written[i].toObject().value(u"via"_s),
                 entries[i].via.isNull() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(entries[i].via));

    TempAppDir target; // no vault yet: the first command makes one, as the window's first start does
    CliUser restorer(target.path());
    // The vault that import is about to create opens with the initial password, not with the one
    // of the source.
    const QString initial = SignInHarness::initialPassword();
    const Result imported = restorer.run({u"--password-stdin"_s, u"import"_s, file}, initial.toUtf8() + '\n');
    QCOMPARE(imported.code, int(Cli::Done));
    QCOMPARE(imported.out, u"已导入 %1 个条目、3 条笔记。\n"_s.arg(entries.size()));

    const Result again = restorer.run({u"--password-stdin"_s, u"export"_s}, initial.toUtf8() + '\n');
    QCOMPARE(again.code, int(Cli::Done));
    // Order, spacing and escapes count as well. Anything in the document that changed from one run
    // to the next would break this comparison.
    QCOMPARE(again.outBytes, exported.outBytes);
    QCOMPARE(TestVault::readPlain(target.dbPath(), initial, HighestLevel), entries);
    // Each vault is read with its own password and level; only the plain values have to agree.
    QCOMPARE(TestVault::readPlain(target.dbPath(), initial, HighestLevel),
             TestVault::readPlain(source.dbPath(), Password, level));
    QCOMPARE(readNotes(target.dbPath(), initial, HighestLevel), notes);
}

// One entry and one note exist on both sides. The first import is refused and names them; the
// second, with --overwrite, replaces them and leaves the entry that only the target has.
void TestCliTransfer::importConflicts()
{
    TempAppDir source;
    TestVault::make(source.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    addNotes(source.dbPath(), Password, SecurityLevel::Level3, {{u"巡检记录"_s, u"新的"_s}});
    CliUser owner(source.path());
    const QString file = source.path() + u"backup.json"_s;
    writeFile(file, owner.withPassword({u"export"_s}).outBytes);

    TempAppDir target;
    EntryRow mine = host(u"core-router"_s, u"192.168.0.1"_s).group(u"家"_s);
    // The target has another level than the source, so imported values must be encrypted anew for
    // the vault they enter.
    TestVault::make(target.dbPath(), SecurityLevel::Level2, Password, {mine, host(u"only-mine"_s, u"192.168.0.2"_s)});
    addNotes(target.dbPath(), Password, SecurityLevel::Level2, {{u"巡检记录"_s, u"旧的"_s}});
    const auto before = TestVault::fileBytes(target.dbPath());
    CliUser user(target.path());

    Result r = user.withPassword({u"import"_s, file});
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY(r.err.contains(u"条目 core-router"_s));
    QVERIFY(r.err.contains(u"笔记 巡检记录"_s));
    // Entries that do not clash are kept out of the message.
    QVERIFY(!r.err.contains(u"Edge-Switch"_s));
    QCOMPARE(TestVault::fileBytes(target.dbPath()), before);

    r = user.withPassword({u"import"_s, file, u"--overwrite"_s});
    QCOMPARE(r.code, int(Cli::Done));
    const QList<EntryRow> after = TestVault::readPlain(target.dbPath(), Password, SecurityLevel::Level2);
    // Six rows are only-mine and the imported entries; the old core-router is gone and not kept
    // beside the new one.
    QCOMPARE(after.size(), 6);
    // core-router was stored first, yet only-mine now leads. An overwritten row does not keep its
    // place: the imported rows follow the kept ones in the order of the file.
    QCOMPARE(after[0], host(u"only-mine"_s, u"192.168.0.2"_s));
    QCOMPARE(after.mid(1), officeEntries());
    // The parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    QCOMPARE(readNotes(target.dbPath(), Password, SecurityLevel::Level2), (QList<Note>{{u"巡检记录"_s, u"新的"_s}}));
}

// The message column holds just a telling fragment, since the test looks for it anywhere in the
// error text.
void TestCliTransfer::importRejectsBadFiles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");

    // Ends inside the open object, so each row that uses it adds its own fields and the closing
    // brace.
    const QByteArray head = R"({"format": "kestrova-export", "version": 1, )";
    QTest::newRow("not JSON") << "{\"format\":"_ba << u"不是有效的 JSON"_s;
    QTest::newRow("another format") << R"({"format": "other", "version": 1, "entries": []})"_ba
                                    << u"不是本程序导出的文件"_s;
    QTest::newRow("another version") << R"({"format": "kestrova-export", "version": 2, "entries": []})"_ba
                                     << u"不是本程序导出的文件"_s;
    QTest::newRow("entries not a list") << head + R"("entries": {}})" << u"必须是数组"_s;
    // The misspelt key must be refused by name. Were it dropped, the entry would be imported
    // without its address and nobody told.
    QTest::newRow("unknown field") << head + R"("entries": [{"name": "a", "adress": "x"}]})" << u"“adress”"_s;
    // Codes are stored as text, so "1" would be accepted where the number 1 is not.
    QTest::newRow("a number") << head + R"("entries": [{"name": "a", "star": 1}]})" << u"必须是文本或 null"_s;
    // What the vault would give back changed: U+0000 (decryption drops it), a private-use point without bytes.
    QTest::newRow("a NUL character") << head + R"("entries": [{"name": "a\u0000b"}]})" << u"含有无法保存的字符"_s;
    QTest::newRow("no code page form") << head + R"("entries": [], "notes": [{"name": "n", "text": "\ue831"}]})"
                                       << u"第 1 条笔记的“text”"_s;
    // Positions in messages count from 1: the element at index 0 is reported as 第 1 个.
    QTest::newRow("an entry not an object") << head + R"("entries": ["a"]})" << u"第 1 个条目不是对象"_s;
    QTest::newRow("a bad note") << head + R"("entries": [], "notes": [{"name": "n", "body": "x"}]})"
                                << u"第 1 条笔记有未知的字段“body”"_s;
}

// The vault already has entries, so the unchanged bytes also show that a refused file costs no
// existing data.
void TestCliTransfer::importRejectsBadFiles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    const auto before = TestVault::fileBytes(dir.dbPath());
    const QString file = dir.path() + u"bad.json"_s;
    writeFile(file, json);
    CliUser user(dir.path());
    const Result r = user.withPassword({u"import"_s, file});
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!r.err.contains(u"hunter2"_s));          // a password typed where it does not belong is never echoed
    QCOMPARE(r.unread, qint64(PasswordLine.size())); // refused before the password was asked for
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

// The entries column holds JSON objects joined by commas without the brackets around them. The
// test adds the brackets, once for the file and once to parse the same text for the expected
// values.
void TestCliTransfer::importChecksJumpHosts_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("refusal"); // empty: imported
    // Without a third argument the via key is left out entirely, as in a file written before the
    // key existed.
    const auto entry = [](const char *name, const char *type, const char *via = nullptr) {
        QByteArray e =
            R"({"name": ")" + QByteArray(name) + R"(", "address": "10.0.0.7", "user": "u", "type": ")" + type + '"';
        return e + (via ? R"(, "via": ")" + QByteArray(via) + R"("})" : QByteArray("}"));
    };
    // The vault holds the office, all winbox, and 堡垒机 (ssh).
    QTest::newRow("an export from before jump hosts") << entry("a", "winbox") << QString();
    QTest::newRow("through a stored jump host") << entry("a", "mstsc", "堡垒机") << QString();
    // j is in the file but not yet in the vault, so the check has to consider both together.
    QTest::newRow("through an imported one") << entry("j", "ssh") + ", " + entry("a", "winbox", "j") << QString();
    QTest::newRow("no such jump host") << entry("a", "winbox", "j") << u"跳板“j”不存在！取消操作！"_s;
    QTest::newRow("not ssh") << entry("a", "winbox", "core-router")
                             << u"跳板“core-router”不是 ssh 类型的条目！取消操作！"_s;
    // The message spells out the path from the entry where the walk began back to the same entry.
    QTest::newRow("a loop") << entry("x", "ssh", "y") + ", " + entry("y", "ssh", "x")
                            << u"跳板链回到了已经过的条目：x → y → x！取消操作！"_s;
    // The imported entries stand for the stored ones of their names.
    QTest::newRow("a stored jump host imported as winbox")
        << entry("behind", "ssh", "堡垒机") + ", " + entry("堡垒机", "winbox")
        << u"跳板“堡垒机”不是 ssh 类型的条目！取消操作！"_s;
}

// Our own JSON's jump hosts are checked as the editor checks them; an older vault gets the column with the first.
void TestCliTransfer::importChecksJumpHosts()
{
    QFETCH(QByteArray, entries);
    QFETCH(QString, refusal);
    // Without the shell the vault cannot be turned into one that lacks the via column, so the test
    // is skipped and does not fail.
    if (TestVault::sqlcipherShell().isEmpty())
        QSKIP("the sqlcipher shell is not installed");
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password,
                    officeEntries() << host(u"堡垒机"_s, u"10.0.0.8"_s).type(u"ssh"_s));
    QString error;
    // Alters the vault file, so it has to happen before its bytes are recorded for the comparison.
    QVERIFY2(TestVault::removeViaColumn(dir.dbPath(), &error), qPrintable(error));
    const auto before = TestVault::fileBytes(dir.dbPath());
    const QString file = dir.path() + u"in.json"_s;
    writeFile(file, R"({"format": "kestrova-export", "version": 1, "entries": [)" + entries + "]}");
    CliUser user(dir.path());
    // --overwrite is needed by the row that imports 堡垒机 again. Without it the clash of names would
    // be reported in place of the jump host.
    const Result r = user.withPassword({u"import"_s, file, u"--overwrite"_s});
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level3);
    if (!refusal.isEmpty()) {
        QCOMPARE(r.code, int(Cli::Usage));
        QCOMPARE(r.err.trimmed(), file + u"："_s + refusal);
        // Closes the test's own connection before the file is read and compared.
        v.db.reset();
        QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
        return;
    }
    QCOMPARE(r.code, int(Cli::Done));
    // The column may appear only when some entry in the file has a via key. An import without one
    // leaves the table as it was.
    const bool anyVia = entries.contains("\"via\"");
    QCOMPARE(v.db->hasViaColumn(), anyVia);
    // For an entry without via, toString() gives an empty string, and QString treats null and
    // empty as equal, so a stored NULL passes.
    for (const QJsonValue &e : QJsonDocument::fromJson("[" + entries + "]").array())
        QCOMPARE(v.load(e[u"name"_s].toString())->via, e[u"via"_s].toString());
}

// The export contains passwords in plain text, so writing it to a terminal is refused unless
// --force is given. The refusal comes before the master password is read.
void TestCliTransfer::exportGuardsAndCsv()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, TestVault::sampleEntries());
    CliUser user(dir.path());
    user.outIsTerminal = true;
    Result r = user.withPassword({u"export"_s});
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.contains(u"--force"_s));
    QCOMPARE(r.unread, qint64(PasswordLine.size()));

    r = user.withPassword({u"export"_s, u"--force"_s, u"--format"_s, u"csv"_s});
    QCOMPARE(r.code, int(Cli::Done));
    // Records end in CRLF. The remark of the second entry contains a bare line feed, which
    // therefore stays inside lines[2].
    const QStringList lines = r.out.split(u"\r\n"_s);
    QCOMPARE(lines[0], u"name,address,user,password,qq,phone,remark,type,group,star,starTime,recycled"_s);
    // A field with a quote, a comma or a line break is enclosed in quotes and its own quotes are
    // doubled: pa ss'w"d%_ becomes "pa ss'w""d%_". Spaces and apostrophes alone do not call for
    // it, as the remark shows.
    QCOMPARE(lines[1],
             u"core-router,10.0.0.1:8291,admin,\"pa ss'w\"\"d%_\",123456,13800000000,机房 A 的主路由,winbox,无,1,"
             "2026-01-02 03:04:05,0"_s);
    // The address list is one quoted field because of its comma. Fields without a value are
    // written as nothing between the commas.
    QCOMPARE(
        lines[2],
        u"北京-核心交换机,\"192.168.1.2,192.168.1.3\",root,中文密码¥€𝄞,,,\"remark with\nnew line\",ssh,机房,0,,"_s);
}

void TestCliTransfer::exportRefusesUndecodableValue()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    {
        auto db = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword());
        EntryRow broken;
        broken.name = u"broken"_s;
        broken.ip = u"not a cipher text!"_s;
        db->insertEntry(broken);
    }
    CliUser user(dir.path());
    const Result r = user.withPassword({u"export"_s});
    QCOMPARE(r.code, int(Cli::Failed));
    // The entries that can be read must not be written either: one undecodable value leaves the
    // output completely empty, not cut short.
    QVERIFY(r.outBytes.isEmpty());
    QVERIFY(r.err.contains(u"无法用当前密匙解密"_s));
}

// Runs without a display; the moc file below is needed for the class declared in this .cpp.
QTEST_GUILESS_MAIN(TestCliTransfer)
#include "tst_clitransfer.moc"
