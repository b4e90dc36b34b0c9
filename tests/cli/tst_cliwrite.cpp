/*
 * Drives the commands that change entries and then looks into the vault itself to see what was
 * stored. CliUser runs a command with its input and a simulated terminal, while OpenVault gives a
 * second, independent view of the same file: load() for an entry's decoded fields, rows() for its
 * columns, including NULL. Input begins with the master password; an entry's own password is the
 * line after it. Refused commands are checked against the earlier bytes of the file or the number
 * of stored rows. The last test adds a thread and an open transaction to see two writers meet.
 */
#include "core/hosts/PasswordGenerator.h"
#include "support/CliHarness.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace CliTest;

// The commands that write an entry: add, edit, rm, recycle, star.
class TestCliWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addWithTheEditorsLimits_data();
    void addWithTheEditorsLimits();
    void addExistingName();
    void editChangesOnlyWhatIsGiven();
    void jumpHost();
    void remove_data();
    void remove();
    void starAndRecycle();
    void laterWriterWaitsForTheOther();

private:
    // Made in initTestCase and held here so that it lasts until the final test is done.
    std::unique_ptr<ConnectTest::TempHome> m_home;
};

void TestCliWrite::initTestCase()
{
    // A background desktop start cleans up under HOME: never a real one.
    m_home = std::make_unique<ConnectTest::TempHome>();
    QVERIFY(m_home->isValid());
}

// Most limits come as a pair, the longest value accepted and one character more. An empty message
// means that the entry must be stored; otherwise it is the exact first line of the error.
void TestCliWrite::addWithTheEditorsLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QString tooLong = Entries::TooLongText, incomplete = Entries::IncompleteText;
    // Lengths count characters, not bytes: 64 times 名 is 192 bytes in UTF-8 and still fits.
    QTest::newRow("name 64") << QString(64, u'名') << QStringList{} << u"pw"_s << QString();
    QTest::newRow("name 65") << QString(65, u'名') << QStringList{} << u"pw"_s << tooLong;
    QTest::newRow("address 128") << u"h"_s << QStringList{u"--address"_s, QString(128, u'a')} << u"pw"_s << QString();
    QTest::newRow("address 129") << u"h"_s << QStringList{u"--address"_s, QString(129, u'a')} << u"pw"_s << tooLong;
    QTest::newRow("user 128") << u"h"_s << QStringList{u"--user"_s, QString(128, u'u')} << u"pw"_s << QString();
    QTest::newRow("user 129") << u"h"_s << QStringList{u"--user"_s, QString(129, u'u')} << u"pw"_s << tooLong;
    // The password has no option of its own in these rows; it travels through standard input,
    // where the same kind of limit applies.
    QTest::newRow("password 128") << u"h"_s << QStringList{} << QString(128, u'密') << QString();
    QTest::newRow("password 129") << u"h"_s << QStringList{} << QString(129, u'密') << tooLong;
    QTest::newRow("qq 12") << u"h"_s << QStringList{u"--qq"_s, QString(12, u'1')} << u"pw"_s << QString();
    QTest::newRow("qq 13") << u"h"_s << QStringList{u"--qq"_s, QString(13, u'1')} << u"pw"_s << tooLong;
    QTest::newRow("phone 11") << u"h"_s << QStringList{u"--phone"_s, QString(11, u'1')} << u"pw"_s << QString();
    QTest::newRow("phone 12") << u"h"_s << QStringList{u"--phone"_s, QString(12, u'1')} << u"pw"_s << tooLong;
    QTest::newRow("group 32") << u"h"_s << QStringList{u"--group"_s, QString(32, u'组')} << u"pw"_s << QString();
    QTest::newRow("group 33") << u"h"_s << QStringList{u"--group"_s, QString(33, u'组')} << u"pw"_s << tooLong;
    QTest::newRow("remark without limit")
        << u"h"_s << QStringList{u"--remark"_s, QString(5000, u'r')} << u"pw"_s << QString();
    // An option given as empty text is refused, whereas leaving it out is fine and stores 无.
    QTest::newRow("qq emptied") << u"h"_s << QStringList{u"--qq"_s, u""_s} << u"pw"_s << incomplete;
    QTest::newRow("user emptied") << u"h"_s << QStringList{u"--user"_s, u""_s} << u"pw"_s << incomplete;
    QTest::newRow("empty password") << u"h"_s << QStringList{} << u""_s << incomplete;
    // What the vault would give back changed: decryption drops U+0000; U+E831 has no code page form.
    QTest::newRow("NUL in the remark") << u"h"_s << QStringList{u"--remark"_s, u"a\u0000b"_s} << u"pw"_s
                                       << Entries::UnstorableText;
    QTest::newRow("no code page form in the password")
        << u"h"_s << QStringList{} << u"p\ue831w"_s << Entries::UnstorableText;
    // A value PuTTY or WinBox would read as an option; a port that would only fail there.
    QTest::newRow("an option as the address")
        << u"h"_s << QStringList{u"--address=-oProxyCommand=id"_s} << u"pw"_s
        << u"地址“-oProxyCommand=id”不是主机名或 IP 地址（端口为 1-65535）！取消操作！"_s;
    QTest::newRow("a port that is no number")
        << u"bad"_s << QStringList{u"--address"_s, u"foo:bar:99999"_s} << u"pw"_s
        << u"地址“foo:bar:99999”不是主机名或 IP 地址（端口为 1-65535）！取消操作！"_s;
    QTest::newRow("an option as the user") << u"h"_s << QStringList{u"--user=-oX"_s} << u"pw"_s << Entries::BadUserText;
    // A jump host is a name, with a name's limit, and must be an ssh entry of the vault other than the entry itself.
    QTest::newRow("jump host 65") << u"h"_s << QStringList{u"--via"_s, QString(65, u'名')} << u"pw"_s << tooLong;
    QTest::newRow("no such jump host") << u"h"_s << QStringList{u"--via"_s, u"堡垒机"_s} << u"pw"_s
                                       << u"跳板“堡垒机”不存在！取消操作！"_s;
    // h is not in the vault yet, so it could also be reported as nonexistent. The expected text
    // requires the comparison with the entry's own name to come first.
    QTest::newRow("its own jump host") << u"h"_s << QStringList{u"--via"_s, u"h"_s} << u"pw"_s
                                       << u"条目不能做自己的跳板！取消操作！"_s;
    // Name, remark and password have to come back unchanged, and the lookup by this name must find
    // the entry.
    QTest::newRow("quotes are text") << u"x' OR '1'='1"_s << QStringList{u"--remark"_s, u"\"; DROP TABLE data; --"_s}
                                     << u"pw'\""_s << QString();
}

// Each row starts from an empty vault, so a refused command must leave zero rows and an accepted
// one can be looked up by its name.
void TestCliWrite::addWithTheEditorsLimits()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QString, password);
    QFETCH(QString, message);

    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, {});
    CliUser user(dir.path());
    // The later of a repeated option counts, so each row overrides one of these.
    const QStringList base{u"add"_s,    name,      u"--address"_s, u"10.0.0.9"_s,
                           u"--user"_s, u"root"_s, u"--type"_s,    u"ssh"_s};
    const Result r = user.withPassword(base + options, password.toUtf8() + '\n');
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level4);
    if (!message.isEmpty()) {
        QCOMPARE(r.code, int(Cli::Usage));
        // Only the first line is compared, as further lines may follow the message.
        QCOMPARE(r.err.section(u'\n', 0, 0), message);
        QCOMPARE(v.db->readEntries().size(), size_t(0));
        return;
    }
    QCOMPARE(r.code, int(Cli::Done));
    // qq, phone, remark and group are not in the base command; each is stored as 无 when it is left
    // out.
    Entries::Fields expected{name, u"10.0.0.9"_s, u"root"_s, password, u"无"_s, u"无"_s, u"无"_s, u"ssh"_s, u"无"_s};
    // This array and names below run in parallel, so both must be extended together. An option
    // missing from names would give index -1 and write outside the array.
    QString *targets[] = {&expected.ip,    &expected.user,   &expected.qq,
                          &expected.phone, &expected.remark, &expected.group};
    const QStringList names{u"--address"_s, u"--user"_s, u"--qq"_s, u"--phone"_s, u"--remark"_s, u"--group"_s};
    // Steps over pairs of option and value. The rows that join both with an equals sign are all
    // refused ones and have returned above.
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        *targets[names.indexOf(options[i])] = options[i + 1];
    QCOMPARE(v.load(name), std::optional(expected));
    // Star, its time and the recycle bin are left NULL, as the editor leaves them.
    const EntryRow row = v.rows(name).front();
    QVERIFY(row.star.isNull() && row.starTime.isNull() && row.recycled.isNull());
}

// Adds a name that is taken, three times over: with nobody to ask, with the answer no, and with
// --yes. Only the last may change the vault.
void TestCliWrite::addExistingName()
{
    TempAppDir dir;
    // The star is set here because its survival is checked after the overwrite.
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password,
                    {host(u"core-router"_s, u"10.0.0.1"_s).star(u"3"_s, u"2026-01-02 03:04:05"_s)});
    const auto before = TestVault::fileBytes(dir.dbPath());
    CliUser user(dir.path());
    const QStringList add{u"add"_s,    u"core-router"_s, u"--address"_s, u"10.1.1.1"_s,
                          u"--user"_s, u"root"_s,        u"--type"_s,    u"ssh"_s};
    const QString question = u"确定要修改用户core-router?修改后数据将无法恢复!"_s;

    // With no terminal the question cannot be put, so it appears in the error text and the command
    // ends with Usage.
    Result r = user.withPassword(add, "new pw\n");
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY(r.err.contains(question));
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);

    user.hasTerminal = true;
    user.terminal.answers = {u"n"_s};
    r = user.withPassword(add, "new pw\n");
    QCOMPARE(r.code, int(Cli::Usage));
    QCOMPARE(user.terminal.prompts, QStringList{question + u" [y/N] "_s});
    // The answer to this question is visible while it is typed.
    QCOMPARE(user.terminal.echoes, QList<bool>{true});
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);

    // The terminal is taken away again, so that --yes alone is what allows the overwrite.
    user.hasTerminal = false;
    r = user.withPassword(add + QStringList{u"--yes"_s}, "new pw\n");
    QCOMPARE(r.code, int(Cli::Done));
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level4);
    // The existing row is replaced and no second one of the same name is added.
    QCOMPARE(v.rows(u"core-router"_s).size(), size_t(1));
    QCOMPARE(v.load(u"core-router"_s),
             std::optional(Entries::Fields{u"core-router"_s, u"10.1.1.1"_s, u"root"_s, u"new pw"_s, u"无"_s, u"无"_s,
                                           u"无"_s, u"ssh"_s, u"无"_s}));
    QCOMPARE(v.rows(u"core-router"_s).front().star, u"3"_s); // the overwrite keeps the star
}

// expected starts as the stored entry and is updated along with each successful edit. Every
// comparison thus covers all fields, including those the command did not mention.
void TestCliWrite::editChangesOnlyWhatIsGiven()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, officeEntries());
    CliUser user(dir.path());
    // Stays open during the whole test; each load() reads what the commands have written in the
    // meantime.
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level4);
    Entries::Fields expected = *v.load(u"Edge-Switch"_s);

    Result r = user.withPassword({u"edit"_s, u"Edge-Switch"_s, u"--remark"_s, u"换过电源"_s, u"--group"_s, u"二楼"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.unread, qint64(0));
    expected.remark = u"换过电源"_s;
    expected.group = u"二楼"_s;
    QCOMPARE(v.load(u"Edge-Switch"_s), std::optional(expected));

    // The new password is the line after the master password.
    r = user.withPassword({u"edit"_s, u"Edge-Switch"_s, u"--ask-password"_s}, "N3w pass\nextra\n");
    QCOMPARE(r.code, int(Cli::Done));
    // The six bytes of "extra\n" are left over: one line is read for the new password, with no
    // second one to confirm it.
    QCOMPARE(r.unread, qint64(6));
    expected.password = u"N3w pass"_s;
    QCOMPARE(v.load(u"Edge-Switch"_s), std::optional(expected));

    // A generated password from the extended set, never printed.
    r = user.withPassword({u"edit"_s, u"Edge-Switch"_s, u"--generate"_s, u"40,H"_s});
    QCOMPARE(r.code, int(Cli::Done));
    const QString generated = v.load(u"Edge-Switch"_s)->password;
    QCOMPARE(generated.size(), 40);
    for (const QChar c : generated)
        QVERIFY(PasswordGenerator::ExtendedSet.contains(c));
    QVERIFY(!r.out.contains(generated) && !r.err.contains(generated));
    expected.password = generated;

    // Taken after the last successful edit, so it covers both refusals that follow.
    const auto before = TestVault::fileBytes(dir.dbPath());
    // Twelve digits are one more than a phone number may have, so edit applies the same limits as
    // add.
    r = user.withPassword({u"edit"_s, u"Edge-Switch"_s, u"--phone"_s, u"123456789012"_s});
    QCOMPARE(r.code, int(Cli::Usage));
    QCOMPARE(r.err.trimmed(), Entries::TooLongText);
    r = user.withPassword({u"edit"_s, u"Edge-Switch"_s, u"--type"_s, u"rdp"_s});
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY(r.err.startsWith(Entries::IncompleteText));
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);

    r = user.withPassword({u"edit"_s, u"nobody"_s, u"--qq"_s, u"1"_s});
    QCOMPARE(r.code, int(Cli::NotFound));
    QCOMPARE(v.load(u"Edge-Switch"_s), std::optional(expected));
}

// add --via, edit --via (and --via "" to take it away), show, and what keeps a chain whole.
void TestCliWrite::jumpHost()
{
    // The jump host is given type ssh, which an entry must have before others can go through it.
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password,
                    officeEntries() << host(u"堡垒机"_s, u"10.0.0.8"_s).type(u"ssh"_s));
    CliUser user(dir.path());
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level4);
    const QStringList add{u"add"_s,  u"behind"_s, u"--address"_s, u"10.9.0.1"_s, u"--user"_s,
                          u"root"_s, u"--type"_s, u"mstsc"_s,     u"--via"_s,    u"堡垒机"_s};
    Result r = user.withPassword(add, "pw\n");
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(v.load(u"behind"_s)->via, u"堡垒机"_s);
    r = user.withPassword({u"show"_s, u"behind"_s});
    // The jump host has a line of its own directly after the group.
    QVERIFY2(r.out.contains(u"\n用户组\t无\n跳板\t堡垒机\n"_s), qPrintable(r.out));
    r = user.withPassword({u"show"_s, u"behind"_s, u"--json"_s});
    QCOMPARE(QJsonDocument::fromJson(r.outBytes).object().value(u"via"_s), QJsonValue(u"堡垒机"_s));
    // A second jump: hop is reached through 堡垒机 too.
    r = user.withPassword({u"add"_s, u"hop"_s, u"--address"_s, u"10.9.0.2"_s, u"--user"_s, u"root"_s, u"--type"_s,
                           u"ssh"_s, u"--via"_s, u"堡垒机"_s},
                          "pw\n");
    QCOMPARE(r.code, int(Cli::Done));

    // Refused, each before any question or password, with nothing written.
    const auto before = TestVault::fileBytes(dir.dbPath());
    // Both entries that go through the jump host are named, in the order they were added.
    const QString inUse = u"“堡垒机”是behind、hop的跳板，请先修改这些条目的跳板！取消操作！"_s;
    // The rm case has no --yes, so getting inUse and not the question shows which check comes
    // first. The third case closes a loop, because hop already goes through 堡垒机.
    const struct
    {
        QStringList arguments;
        QString refusal;
    } refused[] = {
        {{u"rm"_s, u"堡垒机"_s}, inUse},
        {{u"edit"_s, u"堡垒机"_s, u"--type"_s, u"winbox"_s}, inUse},
        {{u"edit"_s, u"堡垒机"_s, u"--via"_s, u"hop"_s},
         u"跳板链回到了已经过的条目：堡垒机 → hop → 堡垒机！取消操作！"_s},
        {{u"edit"_s, u"behind"_s, u"--via"_s, u"core-router"_s}, u"跳板“core-router”不是 ssh 类型的条目！取消操作！"_s},
        {{u"edit"_s, u"behind"_s, u"--via"_s, u"nobody"_s, u"--ask-password"_s}, u"跳板“nobody”不存在！取消操作！"_s},
    };
    for (const auto &c : refused) {
        r = user.withPassword(c.arguments, "new pw\n");
        QCOMPARE(r.code, int(Cli::Usage));
        QCOMPARE(r.err.trimmed(), c.refusal);
        // "new pw\n" is seven bytes, all still waiting. This matters most for the last case, where
        // --ask-password would otherwise have read them.
        QCOMPARE(r.unread, qint64(7)); // no entry password was read
    }
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);

    // Taken away from both, the jump host can go.
    for (const QString &name : {u"behind"_s, u"hop"_s}) {
        r = user.withPassword({u"edit"_s, name, u"--via"_s, u""_s});
        QCOMPARE(r.code, int(Cli::Done));
        // An empty --via stores NULL and not an empty text, so the entry is again like one that
        // never had a jump host.
        QVERIFY(v.rows(name).front().via.isNull());
    }
    r = user.withPassword({u"show"_s, u"behind"_s, u"--json"_s});
    QCOMPARE(QJsonDocument::fromJson(r.outBytes).object().value(u"via"_s), QJsonValue(QJsonValue::Null));
    // Accepted now that no entry refers to it. --yes is required because this user has no terminal
    // to answer on.
    r = user.withPassword({u"rm"_s, u"堡垒机"_s, u"--yes"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY(v.rows(u"堡垒机"_s).empty());
}

// A null answer means that none is prepared, while an empty one is a user who just presses Enter.
// The default is no, so the empty answer ends like n.
void TestCliWrite::remove_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("hasTerminal");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("code");

    QTest::newRow("--yes") << QStringList{u"--yes"_s} << false << QString() << int(Cli::Done);
    QTest::newRow("answered yes") << QStringList{} << true << u"y"_s << int(Cli::Done);
    QTest::newRow("answered no") << QStringList{} << true << u"n"_s << int(Cli::Usage);
    QTest::newRow("answered nothing") << QStringList{} << true << u""_s << int(Cli::Usage);
    QTest::newRow("nobody to answer") << QStringList{} << false << QString() << int(Cli::Usage);
}

// The row action's question, and every row of that name goes, as in the main window.
void TestCliWrite::remove()
{
    QFETCH(QStringList, options);
    QFETCH(bool, hasTerminal);
    QFETCH(QString, answer);
    QFETCH(int, code);

    TempAppDir dir;
    QList<EntryRow> entries = officeEntries();
    // A second row of the same name, to show that rm takes both.
    entries << host(u"edge-router"_s, u"10.9.9.9"_s);
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, entries);
    CliUser user(dir.path());
    user.hasTerminal = hasTerminal;
    // Tests for null and not for empty, so that the row with the empty answer still supplies it.
    if (!answer.isNull())
        user.terminal.answers = {answer};
    const Result r = user.withPassword(QStringList{u"rm"_s, u"edge-router"_s} + options);
    QCOMPARE(r.code, code);
    if (hasTerminal)
        QCOMPARE(user.terminal.prompts,
                 QStringList{u"确定要删除用户edge-router?删除后数据将无法恢复!"_s + u" [y/N] "_s});
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level4);
    QCOMPARE(v.rows(u"edge-router"_s).size(), size_t(code == Cli::Done ? 0 : 2));
    // The vault starts with six rows. Removing both named edge-router leaves four; a refusal
    // leaves all six.
    QCOMPARE(v.db->readEntries().size(), size_t(code == Cli::Done ? 4 : 6));

    // --yes rules out the question, so the missing name is the only thing that can stop this
    // command.
    const Result missing = user.withPassword({u"rm"_s, u"nobody"_s, u"--yes"_s});
    QCOMPARE(missing.code, int(Cli::NotFound));
}

void TestCliWrite::starAndRecycle()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level1, Password, officeEntries());
    CliUser user(dir.path());
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level1);

    // The stored time has whole seconds only. A star set at 12:00:00.900 is stored as 12:00:00,
    // which would lie before a start taken at 12:00:00.800; one second less allows for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QCOMPARE(user.withPassword({u"star"_s, u"Edge-Switch"_s, u"purple"_s}).code, int(Cli::Done));
    EntryRow row = v.rows(u"Edge-Switch"_s).front();
    // The colour is given by name and stored as a code, purple as 4. Chinese names work too, as 黑色
    // below shows.
    QCOMPARE(row.star, u"4"_s);
    const QDateTime at = QDateTime::fromString(row.starTime, u"yyyy-MM-dd HH:mm:ss"_s);
    QVERIFY(at >= before && at <= QDateTime::currentDateTime());
    QCOMPARE(user.withPassword({u"star"_s, u"Edge-Switch"_s, u"黑色"_s}).code, int(Cli::Done));
    row = v.rows(u"Edge-Switch"_s).front();
    QCOMPARE(row.star, u"0"_s);
    // Code 0 means no star, and its time is cleared to an empty text and not set to NULL.
    QCOMPARE(row.starTime, u""_s);
    QCOMPARE(user.withPassword({u"star"_s, u"nobody"_s, u"red"_s}).code, int(Cli::NotFound));

    // recycle is a toggle: the same command puts Edge-Switch into the bin and takes 北京防火墙, which
    // was already there, out of it.
    Result r = user.withPassword({u"recycle"_s, u"Edge-Switch"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.out, u"已放入回收站：Edge-Switch\n"_s);
    QCOMPARE(v.rows(u"Edge-Switch"_s).front().recycled, u"1"_s);
    r = user.withPassword({u"recycle"_s, u"北京防火墙"_s});
    QCOMPARE(r.out, u"已移出回收站：北京防火墙\n"_s);
    QCOMPARE(v.rows(u"北京防火墙"_s).front().recycled, u"0"_s);
    // list without --recycled agrees with the columns: Edge-Switch has gone from it and 北京防火墙 has
    // appeared.
    QCOMPARE(listedNames(user.withPassword({u"list"_s}).out),
             (QStringList{u"core-router"_s, u"edge-router"_s, u"北京防火墙"_s}));
    QCOMPARE(user.withPassword({u"recycle"_s, u"nobody"_s}).code, int(Cli::NotFound));
}

// Another program (the window, say) in the middle of a write: the command waits for it instead of failing.
void TestCliWrite::laterWriterWaitsForTheOther()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, {});
    auto other = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword());
    auto transaction = other->transaction();
    OpenVault view(dir.dbPath(), Password, SecurityLevel::Level4);
    // From here until the commit the other connection holds a write that is not finished, which is
    // what the command has to wait for.
    other->insertEntry(TestVault::encrypt(view.keys, host(u"from-the-window"_s, u"10.0.0.1"_s)));

    // -1 stands for not finished yet, as no exit code has been stored. The variable is atomic
    // because the thread writes it while this one reads it.
    std::atomic<int> code{-1};
    const QString appDir = dir.path();
    // The folder is copied into the thread but code is captured by reference, so the thread must
    // be joined before this function ends.
    std::thread command([&code, appDir] {
        CliUser user(appDir);
        code = user.withPassword({u"add"_s, u"from-the-command"_s, u"--address"_s, u"10.0.0.2"_s, u"--user"_s,
                                  u"root"_s, u"--type"_s, u"ssh"_s},
                                 "pw\n")
                   .code;
    });
    // Gives the command time to run into the open transaction. The pause has to stay shorter than
    // the time the command is prepared to wait.
    QThread::msleep(1500);
    // Only recorded here and compared after join(): a failing QCOMPARE returns at once, and
    // destroying a thread that was not joined ends the whole program.
    const int early = code;
    // Must come before join(), or this thread would wait for a command that is itself waiting for
    // the commit.
    transaction->commit();
    command.join();
    QCOMPARE(early, -1); // still waiting, not failed
    QCOMPARE(code.load(), int(Cli::Done));
    // Two rows: neither writer has displaced the other's entry.
    QCOMPARE(view.db->readEntries().size(), size_t(2));
    QVERIFY(view.load(u"from-the-command"_s));
}

// Needs no display, and the class above depends on the moc file included next.
QTEST_GUILESS_MAIN(TestCliWrite)
#include "tst_cliwrite.moc"
