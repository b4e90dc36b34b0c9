/*
 * Runs the command line against temporary vaults to pin down what a master password change does to
 * the file and to other commands using it. One table drives the passwd command through success and
 * each refusal, comparing file bytes on refusal and reading entries and notes back on success. The
 * two other tests need an overlap, which they get without threads: a callback fired while a prompt
 * is being answered runs the competing change to its end, then the first command carries on. Each
 * test builds its own vault directory, while the temporary HOME is shared by all.
 */
#include "platform/SingleInstance.h"
#include "support/CliHarness.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace CliTest;

// Lets QTest::addColumn and QFETCH carry the enum through QVariant.
Q_DECLARE_METATYPE(SecurityLevel)

// passwd, and writes that race a change of the master password.
class TestCliPasswd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passwd_data();
    void passwd();
    void secondPasswdNamesTheFirst();
    void writeRacingAPasswordChange_data();
    void writeRacingAPasswordChange();

private:
    // Kept as a member so that the directory outlives initTestCase and stays in place for every
    // test.
    std::unique_ptr<ConnectTest::TempHome> m_home;
};

void TestCliPasswd::initTestCase()
{
    // A background desktop start cleans up under HOME: never a real one.
    m_home = std::make_unique<ConnectTest::TempHome>();
    // A failure here makes Qt Test skip all the test functions, so none runs without the temporary
    // HOME.
    QVERIFY(m_home->isValid());
}

void TestCliPasswd::passwd_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("windowOpen");

    // The answers form one byte stream, one line per question: the current password, the new one,
    // then its repeat.
    const QByteArray current = Password.toUtf8() + '\n';
    const QByteArray newOnes = "  N3w Secret! \n  N3w Secret! \n";
    for (const SecurityLevel level : {SecurityLevel::Level3, SecurityLevel::Level4}) {
        const char *at = level == SecurityLevel::Level3 ? "level 3" : "level 4";
        // Blanks before, inside and after it are part of the password.
        QTest::addRow("%s, changed", at) << level << current + newOnes << int(Cli::Done) << u"密码修改成功！"_s
                                         << false;
        // The window would go on writing under the old keys: the change waits until it is closed.
        QTest::addRow("%s, window open", at) << level << current + newOnes << int(Cli::Failed)
                                             << u"窗口程序正在使用该数据文件，请先关闭它再修改密码。"_s << true;
        // The new ones that follow are valid, so only the current password can cause the refusal.
        QTest::addRow("%s, wrong current", at)
            << level << "Adm1n#Kestrov\n"_ba + newOnes << int(Cli::Locked) << u"旧密码输入错误！"_s << false;
        // Below level 4 the current password is compared without its blanks, as it always was; level 4's Argon2id
        // runs over every character.
        if (level == SecurityLevel::Level3)
            QTest::addRow("%s, current with a blank added", at)
                << level << " "_ba + current + newOnes << int(Cli::Done) << u"密码修改成功！"_s << false;
        else
            QTest::addRow("%s, current with a blank added", at)
                << level << " "_ba + current + newOnes << int(Cli::Locked) << u"旧密码输入错误！"_s << false;
        // Both are 11 characters, above the minimum of 8, and differ only in the last one, so the
        // mismatch is the sole reason to refuse.
        QTest::addRow("%s, new ones differ", at)
            << level << current + "N3w Secret!\nN3w Secret?\n"
            << int(Cli::Usage) << u"新密码2次输入不相同，修改密码失败！"_s << false;
        // The two match, so the 5 characters are what gets refused.
        QTest::addRow("%s, new one too short", at) << level << current + "short\nshort\n"
                                                   << int(Cli::Usage) << u"密码长度必须大于等于8位！"_s << false;
        // Input ends after the current password; the command must then refuse as for a too short
        // password instead of storing an empty one.
        QTest::addRow("%s, answers run out", at)
            << level << current << int(Cli::Usage) << u"密码长度必须大于等于8位！"_s << false;
    }
}

// The window's change with its messages; afterwards only the new password opens the vault, which reads the same.
void TestCliPasswd::passwd()
{
    QFETCH(SecurityLevel, level);
    QFETCH(QByteArray, answers);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, windowOpen);
    const QString newPassword = u"  N3w Secret! "_s; // stored as typed
    const QList<Note> notes{{u"巡检记录"_s, u"机房温度 23℃"_s}};

    TempAppDir dir;
    TestVault::make(dir.dbPath(), level, Password, officeEntries());
    addNotes(dir.dbPath(), Password, level, notes);
    // Taken after the notes are added, since adding them changes the file too.
    const auto before = TestVault::fileBytes(dir.dbPath());
    CliUser user(dir.path());
    // Stands in for the open window. It exists in every row but takes the lock only where
    // windowOpen is set, and as a local it holds that lock while the command runs.
    SingleInstance window(dir.path());
    if (windowOpen)
        QVERIFY(window.tryLock());
    const Result r = user.withPassword({u"passwd"_s}, answers);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // A refused change must leave the file identical to the byte; the checks further down hold
    // only for the new password.
    if (code != Cli::Done) {
        QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
        return;
    }
    QCOMPARE(user.withPassword({u"list"_s}).code, int(Cli::Locked));
    // The new password with its blanks removed must fail at both levels: the looser comparison of
    // the current password at level 3 does not extend to opening the vault.
    QCOMPARE(user.run({u"--password-stdin"_s, u"list"_s}, "N3wSecret!\n").code, int(Cli::Locked));
    const Result list = user.run({u"--password-stdin"_s, u"list"_s}, newPassword.toUtf8() + '\n');
    QCOMPARE(list.code, int(Cli::Done));
    QCOMPARE(listedNames(list.out).size(), 3);
    QCOMPARE(TestVault::readPlain(dir.dbPath(), newPassword, level), officeEntries());
    // Notes are checked apart from the entries, so a change that carried over only the entries
    // would fail here.
    QCOMPARE(readNotes(dir.dbPath(), newPassword, level), notes);
}

void TestCliPasswd::secondPasswdNamesTheFirst()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    const QString newPassword = u"N3wSecret!"_s;
    CliUser first(dir.path());
    first.hasTerminal = true;
    // The old password is needed twice, once to open the vault and once as passwd's own question;
    // the new one and its repeat follow.
    first.terminal.answers = {Password, Password, newPassword, newPassword};
    std::optional<Result> second;
    // Runs inside the first command's prompt, so the second passwd starts and finishes while the
    // first is still halfway through.
    first.terminal.whileAsking = [&](const QString &prompt) {
        if (prompt == u"输入新密码："_s)
            second = CliUser(dir.path()).withPassword({u"passwd"_s}, PasswordLine + PasswordLine);
    };
    const Result r = first.run({u"passwd"_s});
    // Must come before the dereferences below: it is empty if the prompt never appeared.
    QVERIFY(second);
    // An open window gives this same code, so the message is what tells the two refusals apart.
    QCOMPARE(second->code, int(Cli::Failed));
    QVERIFY2(second->err.contains(u"另一个 passwd 命令正在修改这个数据文件的主密码"_s), qPrintable(second->err));
    // The refused second command must not disturb the first, which still completes with its own
    // new password.
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(TestVault::readPlain(dir.dbPath(), newPassword, SecurityLevel::Level3), officeEntries());
}

void TestCliPasswd::writeRacingAPasswordChange_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("answers");
    // Compared for equality, including the trailing blank of the [y/N] questions; a text that
    // differs at all never triggers the change and fails the row.
    QTest::addColumn<QString>("slowPrompt"); // while this is being answered, `passwd` runs elsewhere
    QTest::addColumn<QString>("refusal");
    const QStringList newHost{u"add"_s,    u"new-host"_s, u"--address"_s, u"10.1.1.1"_s,
                              u"--user"_s, u"root"_s,     u"--type"_s,    u"ssh"_s};
    const QString changed = u"主密码已被修改，请重新启动程序。"_s;
    QTest::newRow("add") << newHost << QStringList{Password, HostPassword} << u"条目密码："_s << changed;
    // The name is taken, so a confirmation follows the entry password; the change lands at that
    // last question.
    QTest::newRow("add over an existing name")
        << QStringList{u"add"_s,    u"core-router"_s, u"--address"_s, u"10.1.1.1"_s,
                       u"--user"_s, u"root"_s,        u"--type"_s,    u"ssh"_s}
        << QStringList{Password, HostPassword, u"y"_s} << u"确定要修改用户core-router?修改后数据将无法恢复! [y/N] "_s
        << changed;
    QTest::newRow("edit --ask-password") << QStringList{u"edit"_s, u"core-router"_s, u"--ask-password"_s}
                                         << QStringList{Password, u"n3w pw"_s} << u"条目密码："_s << changed;
    QTest::newRow("rm") << QStringList{u"rm"_s, u"core-router"_s} << QStringList{Password, u"y"_s}
                        << u"确定要删除用户core-router?删除后数据将无法恢复! [y/N] "_s << changed;
    // The current password was right when it was checked; the change is refused at its write.
    QTest::newRow("passwd") << QStringList{u"passwd"_s}
                            << QStringList{Password, Password, u"An0ther-Pass!"_s, u"An0ther-Pass!"_s}
                            << u"输入新密码："_s << changed;
    // No plan line claims an entry the refused write never added.
    QTest::newRow("import --from") << QStringList{u"import"_s, u"--from"_s, u"ssh-config"_s,
                                                  QStringLiteral(KESTROVA_IMPORT_FIXTURES) + u"/ssh_config"_s,
                                                  u"--ask-missing"_s}
                                   << QStringList{Password, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}
                                   << u"“nouser”的密码（留空则跳过）："_s << changed + u"没有导入任何内容。"_s;
}

void TestCliPasswd::writeRacingAPasswordChange()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, answers);
    QFETCH(QString, slowPrompt);
    QFETCH(QString, refusal);
    const QString newPassword = u"N3w-Secret!99"_s;
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    CliUser user(dir.path());
    user.hasTerminal = true;
    user.terminal.answers = answers;
    std::optional<QByteArray> changed;
    user.terminal.whileAsking = [&](const QString &prompt) {
        if (prompt != slowPrompt)
            return;
        // By now the command has accepted the old password but has not written yet. The change
        // completes before the prompt gets its answer, so the write meets a file with new keys.
        TestVault::changePassword(dir.dbPath(), Password, newPassword);
        // Recorded after the change, so the later comparison isolates what the refused command
        // itself did to the file.
        changed = TestVault::fileBytes(dir.dbPath());
    };
    const Result r = user.run(arguments);
    QVERIFY2(changed, "the slow prompt was never asked");
    QCOMPARE(r.code, int(Cli::Locked));
    // The refusal has to be the last thing on stderr, with nothing printed after it.
    QVERIFY2(r.err.endsWith(refusal + u'\n'), qPrintable(r.err));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    // Nothing was stored under the old keys: every entry reads with the new password, as it was.
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), changed);
    QCOMPARE(TestVault::readPlain(dir.dbPath(), newPassword, SecurityLevel::Level3), officeEntries());
}

// Sets up a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCliPasswd)
#include "tst_clipasswd.moc"
