/*
 * Runs the reading commands against throwaway vaults and compares exit code, output and error
 * text. A test makes temporary folders, has TestVault::make fill a vault in one of them, and then
 * sends commands through a CliUser that points there. The slots ending in _data supply the rows
 * that the slot of the same name fetches. Expected names, addresses and remarks rest on what
 * officeEntries() holds and on its order, so a change there shows up here. The home folder made in
 * initTestCase is the one piece of state the tests share, and it has to exist before any command
 * runs.
 */
#include "BuildSettings.h"
#include "support/CliHarness.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace CliTest;

// The commands that read: list, show, where.
class TestCliRead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void whereTheVaultLives_data();
    void whereTheVaultLives();
    void list_data();
    void list();
    void listJson();
    void show();
    void textOutputNeverControlsTheTerminal();
    void jsonSaysStarAndBinAsTheExportDoes();

private:
    // Kept as a member so that the temporary home lives as long as the test object and not just
    // through initTestCase.
    std::unique_ptr<ConnectTest::TempHome> m_home;
};

void TestCliRead::initTestCase()
{
    // A background desktop start cleans up under HOME: never a real one.
    m_home = std::make_unique<ConnectTest::TempHome>();
    QVERIFY(m_home->isValid());
}

// The rows follow the order of precedence. The first has a vault beside the program and still
// expects the folder of --app-dir. The second drops the option, so the vault beside the program
// decides. The third has neither and falls back to the data folder.
void TestCliRead::whereTheVaultLives_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("vaultBesideExe");
    // A token and not a path, because the folders get their names only when the test creates them.
    QTest::addColumn<QString>("expected"); // "OTHER", "EXE" or "DATA"
    QTest::addColumn<QString>("why");

    QTest::newRow("--app-dir") << true << true << u"OTHER"_s << u"由 --app-dir 指定。"_s;
    QTest::newRow("portable") << false << true << u"EXE"_s << u"便携使用：程序所在的目录（那里已有 data.mdb）。"_s;
    QTest::newRow("data folder") << false << false << u"DATA"_s
                                 << u"用户数据目录：没有 --app-dir，程序所在的目录里也没有 data.mdb。"_s;
}

// where tells the folder without making it; the first command that opens the vault makes both, owner-only, and
// the vault is found there again.
void TestCliRead::whereTheVaultLives()
{
    QFETCH(bool, option);
    QFETCH(bool, vaultBesideExe);
    QFETCH(QString, expected);
    QFETCH(QString, why);
    // Three separate folders, so a vault looked for or made in the wrong one cannot pass by
    // accident.
    TempAppDir exe, other, user;
    // Only the parent exists at this point. The data folder itself is left unmade, so its presence
    // later tells whether a command created it.
    const QString dataHome = user.path() + u"data"_s;
    const QString dataDir = dataHome + u"/kestrova/"_s;
    // The environment belongs to the whole process, so the variable is set anew for each row and
    // before the first command runs.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    if (vaultBesideExe)
        TestVault::make(exe.dbPath(), SecurityLevel::Level4, Password, {});
    const QString want = expected == u"OTHER"_s ? other.path() : expected == u"EXE"_s ? exe.path() : dataDir;

    // An empty folder stands for a call without --app-dir; the program's own folder is then given
    // separately.
    CliUser user1(option ? other.path() : QString());
    user1.executableDir = exe.path();
    Result r = user1.run({u"where"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.out, want + u'\n' + why + u'\n');
    QVERIFY(r.err.isEmpty());
    // Has to be checked before list runs below, since in the data folder row that command creates
    // the directory.
    QVERIFY(!QFileInfo::exists(dataHome));

    // Only the portable row opens a vault that TestVault::make created with Password. In the other
    // two rows list makes the vault itself, and that one opens with the initial password.
    const QString password = expected == u"EXE"_s ? Password : QString::fromUtf16(BuildSettings::InitialPassword);
    r = user1.run({u"--password-stdin"_s, u"list"_s}, password.toUtf8() + '\n');
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY(QFileInfo::exists(want + u"data.mdb"_s));
    // A vault that lives elsewhere must not leave an empty data folder behind, so the directory
    // may exist in the DATA row alone.
    QCOMPARE(QFileInfo::exists(dataHome), expected == u"DATA"_s);
    if (expected == u"DATA"_s) {
        // Qt reports the rights of the current user beside those of the owner, so both sets are
        // expected. The comparison is for equality, so a single group or other bit fails it: the
        // folders must be 0700 and the file 0600.
        const auto rwx = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
        QCOMPARE(QFileInfo(dataHome).permissions(), rwx);
        QCOMPARE(QFileInfo(dataDir).permissions(), rwx);
        QCOMPARE(QFileInfo(dataDir + u"data.mdb"_s).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
    // The reason has to stay the same too: a data.mdb that now exists in the data folder does not
    // turn that row into the portable case.
    r = user1.run({u"where"_s});
    QCOMPARE(r.out, want + u'\n' + why + u'\n');
}

// The names are compared as a list, so each row fixes the order of the output as well as the
// selection.
void TestCliRead::list_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("every group") << QStringList{} << QStringList{u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s};
    QTest::newRow("one group") << QStringList{u"--group"_s, u"机房"_s}
                               << QStringList{u"Edge-Switch"_s, u"edge-router"_s};
    // An entry without a group holds the text 无, so it is selected by that word like any group
    // name.
    QTest::newRow("no group") << QStringList{u"--group"_s, u"无"_s} << QStringList{u"core-router"_s};
    // A filter that matches nothing is no error: the test still expects Done and the header line.
    QTest::newRow("a group nobody has") << QStringList{u"--group"_s, u"没有"_s} << QStringList{};
    QTest::newRow("search in any case") << QStringList{u"--search"_s, u"EDGE-"_s}
                                        << QStringList{u"Edge-Switch"_s, u"edge-router"_s};
    QTest::newRow("search in addresses") << QStringList{u"--search"_s, u"10.0.0.2"_s} << QStringList{u"Edge-Switch"_s};
    // The words searched for stand after the line break in the remark, so the search has to look
    // past the first line.
    QTest::newRow("search in remarks") << QStringList{u"--search"_s, u"第二行"_s} << QStringList{u"core-router"_s};
    QTest::newRow("recycle bin too") << QStringList{u"--recycled"_s}
                                     << QStringList{u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s,
                                                    u"北京防火墙"_s};
    // The filters narrow each other. --recycled admits 北京防火墙, the group 无 drops Edge-Switch and
    // edge-router, and 10.0.0 matches the addresses of the two that remain.
    QTest::newRow("all three filters") << QStringList{u"--recycled"_s, u"--group"_s, u"无"_s, u"--search"_s,
                                                      u"10.0.0"_s}
                                       << QStringList{u"core-router"_s, u"北京防火墙"_s};
}

void TestCliRead::list()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, names);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, officeEntries());
    CliUser user(dir.path());
    const Result r = user.withPassword(QStringList{u"list"_s} + arguments);
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(listedNames(r.out), names);
    // Checked for every row, so the header must appear even when no entry follows it.
    QVERIFY(r.out.startsWith(u"名称\tIP地址\t用户电话\tQQ\t备注\t类型\t用户组\t星标\n"_s));
}

void TestCliRead::listJson()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, officeEntries());
    CliUser user(dir.path());
    Result r = user.withPassword({u"list"_s, u"--json"_s, u"--recycled"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.outBytes, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(doc.isArray());
    const QJsonArray rows = doc.array();
    QCOMPARE(rows.size(), 4);
    // The whole object is compared, so a missing key fails and so does an additional one, such as
    // a password. The remark keeps its real line break and tab here, and an absent jump host is
    // null and not left out.
    const QJsonObject core{{u"name"_s, u"core-router"_s},
                           {u"address"_s, u"10.0.0.1"_s},
                           {u"user"_s, u"admin"_s},
                           {u"phone"_s, u"无"_s},
                           {u"qq"_s, u"无"_s},
                           {u"remark"_s, u"第一行\n第二行\t完"_s},
                           {u"type"_s, u"winbox"_s},
                           {u"group"_s, u"无"_s},
                           {u"via"_s, QJsonValue(QJsonValue::Null)},
                           {u"star"_s, u"1"_s},
                           {u"recycled"_s, u"0"_s}};
    QCOMPARE(rows[0].toObject(), core);
    QCOMPARE(rows[3].toObject().value(u"name"_s).toString(), u"北京防火墙"_s);
    // Comparing QJsonValue objects checks the type as well: the number 1 or true would not equal
    // the text "1".
    QCOMPARE(rows[3].toObject().value(u"recycled"_s), QJsonValue(u"1"_s));
    QCOMPARE(rows[3].toObject().value(u"star"_s), QJsonValue(u"0"_s));

    // The text form keeps one row per line whatever a remark holds.
    r = user.withPassword({u"list"_s, u"--search"_s, u"core"_s});
    // Two parts are the header and one row. A raw line break from the remark would make it three;
    // the empty part after the last newline is skipped.
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 2);
    QVERIFY2(r.out.endsWith(u"\ncore-router\t10.0.0.1\t无\t无\t第一行\\n第二行\\t完\twinbox\t无\t1\n"_s),
             qPrintable(r.out));
}

void TestCliRead::show()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, officeEntries());
    CliUser user(dir.path());

    Result r = user.withPassword({u"show"_s, u"core-router"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY(r.out.contains(u"IP地址\t10.0.0.1\n"_s));
    // One string for three lines, so their order is fixed too. The text form says 否 where the JSON
    // has the code "0".
    QVERIFY(r.out.contains(u"星标\t1\n星标时间\t2026-01-02 03:04:05\n回收站\t否\n"_s));
    QVERIFY(!r.out.contains(HostPassword) && !r.err.contains(HostPassword));

    r = user.withPassword({u"show"_s, u"core-router"_s, u"--json"_s});
    QJsonObject o = QJsonDocument::fromJson(r.outBytes).object();
    // Without --reveal the key is absent altogether, not present with a null or masked value.
    QVERIFY(!o.contains(u"password"_s));
    QCOMPARE(o.value(u"user"_s).toString(), u"admin"_s);
    QCOMPARE(o.value(u"remark"_s).toString(), u"第一行\n第二行\t完"_s);

    r = user.withPassword({u"show"_s, u"core-router"_s, u"--reveal"_s});
    QVERIFY(r.out.contains(u"密码\t"_s + HostPassword + u'\n'));
    // This entry lies in the recycle bin: show finds it by name without any option, unlike list,
    // which needs --recycled.
    r = user.withPassword({u"show"_s, u"北京防火墙"_s, u"--json"_s, u"--reveal"_s});
    o = QJsonDocument::fromJson(r.outBytes).object();
    QCOMPARE(o.value(u"password"_s).toString(), HostPassword);
    QCOMPARE(o.value(u"recycled"_s), QJsonValue(u"1"_s));

    // A name has to match in case, whereas list --search ignores it. The message repeats the name
    // as it was typed.
    r = user.withPassword({u"show"_s, u"Core-Router"_s});
    QCOMPARE(r.code, int(Cli::NotFound));
    QCOMPARE(r.err.trimmed(), u"没有名为“Core-Router”的条目。"_s);
}

// An imported remark may hold a terminal's escape sequences (a window title, a cleared screen) or a mark that
// reorders the line: list and show print them as visible text, never to the terminal as they are.
void TestCliRead::textOutputNeverControlsTheTerminal()
{
    TempAppDir dir;
    EntryRow evil = host(u"evil"_s, u"10.0.0.9"_s);
    // The remark sets a window title (ESC ]0; up to BEL), clears the screen (ESC [2J) and ends
    // with U+202E, after which a terminal that honours it draws gnp.exe as exe.png.
    evil.remark = u"\u001b]0;pwned\u0007\u001b[2J\u202egnp.exe"_s;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, {evil});
    CliUser user(dir.path());
    const QString shown = u"\\u001b]0;pwned\\u0007\\u001b[2J\\u202egnp.exe"_s;
    for (const QStringList &command : {QStringList{u"list"_s}, QStringList{u"show"_s, u"evil"_s}}) {
        const Result r = user.withPassword(command);
        QCOMPARE(r.code, int(Cli::Done));
        // ESC and BEL are single bytes and can be sought in the raw output; U+202E takes several
        // bytes in UTF-8 and is sought in the decoded text. A failure prints hex, which keeps the
        // sequences out of the test log.
        QVERIFY2(!r.outBytes.contains('\x1b') && !r.outBytes.contains('\x07') && !r.out.contains(QChar(0x202e)),
                 r.outBytes.toHex().constData());
        QVERIFY2(r.out.contains(shown), qPrintable(r.out));
    }
}

// The star, its time and the recycle bin read the same in list --json, show --json and the export (the form import
// reads back): the stored code as text, null where the vault holds none. The jump host likewise, which the export
// leaves out where there is none.
void TestCliRead::jsonSaysStarAndBinAsTheExportDoes()
{
    TempAppDir dir;
    EntryRow old = host(u"from-an-old-vault"_s, u"10.0.0.9"_s);
    // A null QString stands for NULL in the vault, which is different from the empty text.
    old.star = QString();
    old.starTime = QString();
    old.recycled = QString();
    old.via = u"Edge-Switch"_s;
    QList<EntryRow> entries = officeEntries() << old;
    entries[1].type = u"ssh"_s;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, entries);
    CliUser user(dir.path());
    Result r = user.withPassword({u"export"_s, u"--force"_s});
    QCOMPARE(r.code, int(Cli::Done));
    // Indexed by name so that the rows of list can be matched in any order. A repeated name would
    // keep only its last entry.
    QHash<QString, QJsonObject> exported;
    for (const QJsonValue &e : QJsonDocument::fromJson(r.outBytes).object().value(u"entries"_s).toArray())
        exported.insert(e[u"name"_s].toString(), e.toObject());
    QCOMPARE(exported.value(u"from-an-old-vault"_s).value(u"star"_s), QJsonValue(QJsonValue::Null));
    QCOMPARE(exported.value(u"core-router"_s).value(u"star"_s), QJsonValue(u"1"_s));
    QCOMPARE(exported.value(u"from-an-old-vault"_s).value(u"via"_s), QJsonValue(u"Edge-Switch"_s));
    QVERIFY(!exported.value(u"core-router"_s).contains(u"via"_s));
    // Brings the two forms together: the export omits the key while list and show write null.
    // Without this, value() would give Undefined for the missing key, and that does not equal
    // Null.
    const auto via = [](const QJsonObject &o) { return o.contains(u"via"_s) ? o.value(u"via"_s) : QJsonValue(); };

    r = user.withPassword({u"list"_s, u"--json"_s, u"--recycled"_s});
    const QJsonArray rows = QJsonDocument::fromJson(r.outBytes).array();
    QCOMPARE(rows.size(), 5);
    for (const QJsonValue &row : rows) {
        const QJsonObject want = exported.value(row[u"name"_s].toString());
        // starTime is compared for show only, because the objects of list --json do not carry it.
        for (const QString &key : {u"user"_s, u"star"_s, u"recycled"_s})
            QCOMPARE(row[key], want.value(key));
        QCOMPARE(row[u"via"_s], via(want));
        // Reusing r inside the loop is fine, as rows was parsed into an array of its own and does
        // not depend on the earlier output.
        r = user.withPassword({u"show"_s, row[u"name"_s].toString(), u"--json"_s});
        const QJsonObject shown = QJsonDocument::fromJson(r.outBytes).object();
        for (const QString &key : {u"user"_s, u"star"_s, u"starTime"_s, u"recycled"_s})
            QCOMPARE(shown.value(key), want.value(key));
        QCOMPARE(shown.value(u"via"_s), via(want));
    }
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCliRead)
#include "tst_cliread.moc"
