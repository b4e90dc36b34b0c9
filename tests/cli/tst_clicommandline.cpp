/*
 * Feeds whole command lines to a CliUser in a temporary application folder and judges the Result
 * by exit code, both output streams and the count of input bytes left unread. The tests of refused
 * command lines expect the end to come before the vault is touched: the password line is still
 * unread and no database file exists. The unlocking tests first build a vault with TestVault::make
 * or the sqlcipher shell, then open it by standard input, terminal or trust token. A CliUser keeps
 * its terminal and trust settings between runs, so the order of runs matters where a test has
 * several. Help, manual page and completion are held against files found through build macros.
 */
#include "BuildSettings.h"
#include "cli/CommandLine.h"
#include "support/CliHarness.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace CliTest;

// The level column of olderLevelOpensAsItIs_data has this type, and QtTest stores column values
// through Qt's meta type system.
Q_DECLARE_METATYPE(SecurityLevel)

// The command line itself: its parsing and usage texts, its help and version, how a run unlocks the vault.
class TestCliCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these slots by name: initTestCase runs once before the others, and a slot
    // ending in _data fills the table its namesake is run against, one run per row.
    void initTestCase();
    void usageErrorsAskForNothing_data();
    void usageErrorsAskForNothing();
    void help();
    void helpIsLaidOutFromTheTable();
    void version();
    void mistypedCommand_data();
    void mistypedCommand();
    void manualAndCompletionKnowEveryCommand_data();
    void manualAndCompletionKnowEveryCommand();
    void unlockByStdin_data();
    void unlockByStdin();
    void unlockByTerminal();
    void unlockByToken();
    void initialPasswordIsWarnedOf_data();
    void initialPasswordIsWarnedOf();
    void olderLevelOpensAsItIs_data();
    void olderLevelOpensAsItIs();
    void oldSchemaNeedsTheWindowsUpgrade();

private:
    // Owned by the test object, so the temporary home outlives the single tests and is there until
    // the last one has finished.
    std::unique_ptr<ConnectTest::TempHome> m_home;
};

void TestCliCommandLine::initTestCase()
{
    // A background desktop start cleans up under HOME: never a real one.
    m_home = std::make_unique<ConnectTest::TempHome>();
    // A failure here makes QtTest skip the remaining tests, so none of them runs without the
    // temporary home.
    QVERIFY(m_home->isValid());
}

// The message column holds a fragment that standard error must contain, not the whole text, so a
// row may name just the part that tells its error from the others.
void TestCliCommandLine::usageErrorsAskForNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // A complete add command, so that in the rows that append --generate to it the value of that
    // option is the one thing wrong.
    const QStringList add{u"add"_s,    u"h"_s,     u"--address"_s, u"10.0.0.1"_s,
                          u"--user"_s, u"admin"_s, u"--type"_s,    u"ssh"_s};
    QTest::newRow("no command") << QStringList{} << u"用法："_s;
    // An empty word (an unset shell variable) is the command: what follows is not taken for one.
    QTest::newRow("empty command") << QStringList{u""_s, u"import"_s} << u"用法："_s;
    QTest::newRow("empty command, then star") << QStringList{u""_s, u"star"_s, u"h"_s} << u"用法："_s;
    const QString noPasswordArgument = u"不接受命令行中的密码"_s;
    // The word hunter2 is the marker the test looks for in standard error afterwards; use the same
    // word in further rows of this kind, or the check for an echo has nothing to find.
    QTest::newRow("a password is no argument")
        << QStringList{u"list"_s, u"--password"_s, u"hunter2"_s} << noPasswordArgument;
    QTest::newRow("a password before the command")
        << QStringList{u"--password"_s, u"hunter2"_s, u"list"_s} << noPasswordArgument;
    QTest::newRow("a password with =") << QStringList{u"--password=hunter2"_s, u"list"_s} << noPasswordArgument;
    // In the program's own words, not the parser's.
    QTest::newRow("option of another command")
        << QStringList{u"list"_s, u"--reveal"_s} << u"命令 list 没有选项 --reveal。"_s;
    QTest::newRow("unknown option") << QStringList{u"list"_s, u"--bogus"_s} << u"未知的选项 --bogus。"_s;
    QTest::newRow("value missing") << QStringList{u"list"_s, u"--group"_s} << u"选项 --group 后面要跟一个值。"_s;
    QTest::newRow("value on a switch") << QStringList{u"list"_s, u"--json=yes"_s} << u"选项 --json 不带值。"_s;
    // The option --group is known but belongs after the command, so the complaint is about its
    // place. The word --bogus in the next row is unknown wherever it stands and is reported as
    // such.
    QTest::newRow("option before the command")
        << QStringList{u"--group"_s, u"机房"_s, u"list"_s} << u"选项 --group 要写在命令之后。"_s;
    QTest::newRow("unknown option before the command")
        << QStringList{u"--bogus"_s, u"list"_s} << u"未知的选项 --bogus。"_s;
    // Too few and too many get the same text: show is given no name here, rm in the next row is
    // given two.
    QTest::newRow("missing name") << QStringList{u"show"_s} << u"需要 1 个参数"_s;
    QTest::newRow("extra argument") << QStringList{u"rm"_s, u"a"_s, u"b"_s} << u"需要 1 个参数"_s;
    // Addresses are counted from 1, so 0 can be refused without knowing the entry. A number beyond
    // the entry's own list depends on the vault and is tested in TestCliConnect::connectFailures.
    QTest::newRow("address index 0") << QStringList{u"connect"_s, u"h"_s, u"--address"_s, u"0"_s} << u"--address"_s;
    QTest::newRow("rdp size") << QStringList{u"connect"_s, u"h"_s, u"--rdp-size"_s, u"800x600"_s} << u"--rdp-size"_s;
    QTest::newRow("star colour") << QStringList{u"star"_s, u"h"_s, u"pink"_s} << u"颜色可以是"_s;
    QTest::newRow("export format") << QStringList{u"export"_s, u"--format"_s, u"xml"_s} << u"--format"_s;
    QTest::newRow("generate no number") << add + QStringList{u"--generate"_s, u"H"_s} << u"--generate"_s;
    // 129 is the first number above the range of 1 to 128 that the message states.
    QTest::newRow("generate out of range")
        << add + QStringList{u"--generate"_s, u"129"_s} << u"密码合法长度为1-128，请勿超出范围！"_s;
    // The name is 65 characters long and the rest of the command is complete, which leaves the
    // length as the sole reason to refuse it.
    QTest::newRow("name too long") << QStringList{u"add"_s, QString(65, u'n'), u"--address"_s, u"a"_s, u"--user"_s,
                                                  u"u"_s,   u"--type"_s,       u"ssh"_s}
                                   << Entries::TooLongText;
    // The types that connect in TestCliConnect are winbox, winbox3, ssh and mstsc; telnet is none
    // of these, although an entry with it can exist in a vault.
    QTest::newRow("type of none of the four")
        << QStringList{u"add"_s, u"h"_s, u"--address"_s, u"a"_s, u"--user"_s, u"u"_s, u"--type"_s, u"telnet"_s}
        << Entries::IncompleteText;
    QTest::newRow("edit without a change") << QStringList{u"edit"_s, u"h"_s} << u"没有给出要修改的内容"_s;
    // The length 8 is within the range for --generate, so what is refused is the combination with
    // --ask-password.
    QTest::newRow("edit, two password sources")
        << QStringList{u"edit"_s, u"h"_s, u"--ask-password"_s, u"--generate"_s, u"8"_s} << u"只能用一个"_s;
    // Unlike --group, --app-dir is accepted before the command: the complaint is about the folder,
    // not about the option's place.
    QTest::newRow("app dir missing") << QStringList{u"--app-dir=/no/such/kestrova"_s, u"list"_s} << u"程序目录不存在"_s;
    // The import file is looked at before the vault is opened, so a wrong path costs the user no
    // password entry.
    QTest::newRow("import file missing") << QStringList{u"import"_s, u"/no/such/file.json"_s} << u"无法读取文件"_s;
    QTest::newRow("import, two files") << QStringList{u"import"_s, u"a"_s, u"b"_s} << u"需要 1 个参数"_s;
    // The file a.json need not exist: the expected message is about the option, not about reading
    // the file.
    QTest::newRow("import of our JSON, dry run")
        << QStringList{u"import"_s, u"a.json"_s, u"--dry-run"_s} << u"选项 --dry-run 只用于 import --from。"_s;
    QTest::newRow("import from an unknown tool")
        << QStringList{u"import"_s, u"--from"_s, u"winscp"_s, u"a"_s} << u"--from 可以是"_s;
    QTest::newRow("import, type of none of the four")
        << QStringList{u"import"_s, u"--from"_s, u"keepassxc-csv"_s, u"a.csv"_s, u"--type"_s, u"telnet"_s}
        << u"--type 必须是"_s;
    QTest::newRow("import csv without a file") << QStringList{u"import"_s, u"--from"_s, u"csv"_s} << u"要给出文件"_s;
    QTest::newRow("import from a file that is not there")
        << QStringList{u"import"_s, u"--from"_s, u"ssh-config"_s, u"/no/such/ssh_config"_s} << u"无法读取文件"_s;
    // Without a file argument the remmina import falls back to a data folder. Just the tail of its
    // path is matched, so the row holds whatever stands before it.
    QTest::newRow("import from remmina, its data folder not there")
        << QStringList{u"import"_s, u"--from"_s, u"remmina"_s} << u"/data/remmina 不是文件夹"_s;
}

// A usage error is found before anything is asked or opened: no password is read and no vault is made.
void TestCliCommandLine::usageErrorsAskForNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // A new folder for each row, so the check for a missing database file at the end cannot be
    // upset by an earlier row.
    TempAppDir dir;
    CliUser user(dir.path());
    // A password line is put on standard input although none should be wanted; its unread size
    // below shows whether somebody took it.
    const Result r = user.withPassword(arguments);
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!r.err.contains(u"hunter2"_s)); // a password typed where it does not belong is never echoed
    // The message check above looks for a substring and would pass if the parser's English text
    // were printed beside it; this loop catches that.
    for (const QString &parserWord : {u"Unknown"_s, u"Missing"_s, u"Unexpected"_s})
        QVERIFY2(!r.err.contains(parserWord), qPrintable(r.err));
    // The whole line must be left, to the byte: reading even a part of it would make the count
    // smaller.
    QCOMPARE(r.unread, qint64(PasswordLine.size()));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.dbPath()));
}

// Help that was asked for goes to standard output and ends with Done, whereas the usage text after
// a missing command goes to standard error and ends with Usage.
void TestCliCommandLine::help()
{
    TempAppDir dir;
    CliUser user(dir.path());
    const Result r = user.run({u"--help"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.out, Cli::usageText());
    QVERIFY(r.err.isEmpty());
}

// Every command's synopsis and summary come from the command table, laid out as the user has always read them.
void TestCliCommandLine::helpIsLaidOutFromTheTable()
{
    // The fixture is compared character by character, spacing included, so a changed summary or a
    // new command needs help.txt changed with it. Opened without QIODevice::Text, the file keeps
    // its line ends as they are.
    QFile f(QStringLiteral(KESTROVA_CLI_FIXTURES) + u"/help.txt"_s);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(Cli::usageText(), QString::fromUtf8(f.readAll()));
}

void TestCliCommandLine::version()
{
    TempAppDir dir;
    CliUser user(dir.path());
    const Result r = user.run({u"--version"_s});
    QCOMPARE(r.code, int(Cli::Done));
    // The expected number is taken from BuildSettings, so a new version needs no change here. No
    // length is passed to fromUtf16, which therefore reads up to the terminating zero.
    QCOMPARE(r.out, u"kestrova-cli %1\n"_s.arg(QString::fromUtf16(BuildSettings::FullVersion)));
    QVERIFY(r.err.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.dbPath()));
}

// The message column holds the first sentence alone; the closing hint about --help is the same for
// the whole table and is added in the test.
void TestCliCommandLine::mistypedCommand_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    QTest::newRow("a letter left out") << u"lst"_s << u"未知的命令 lst，是不是 list？"_s;
    QTest::newRow("two letters swapped") << u"shwo"_s << u"未知的命令 shwo，是不是 show？"_s;
    QTest::newRow("a letter too many") << u"connnect"_s << u"未知的命令 connnect，是不是 connect？"_s;
    QTest::newRow("in capitals") << u"LIST"_s << u"未知的命令 LIST，是不是 list？"_s;
    // A beginning is enough when a single command has it: imp leads to import although three
    // letters are still missing.
    QTest::newRow("the beginning of one command") << u"imp"_s << u"未知的命令 imp，是不是 import？"_s;
    // Both show and star begin with s, so no single command can be suggested and the line ends
    // after the unknown word.
    QTest::newRow("the beginning of two") << u"s"_s << u"未知的命令 s。"_s;
    QTest::newRow("nothing like a command") << u"frobnicate"_s << u"未知的命令 frobnicate。"_s;
}

// A word that is no command gets one line back, with the command it is closest to, not the whole usage; nothing
// is read or opened.
void TestCliCommandLine::mistypedCommand()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TempAppDir dir;
    CliUser user(dir.path());
    // The second word would be a valid name for a command like show; here it must not change the
    // answer, since the command before it is unknown.
    const Result r = user.withPassword({typed, u"core-router"_s});
    QCOMPARE(r.code, int(Cli::Usage));
    // Compared for equality, not with contains, so additional lines such as the usage text would
    // fail the row.
    QCOMPARE(r.err, message + u"用 --help 查看用法。\n"_s);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.unread, qint64(PasswordLine.size()));
    QVERIFY(!QFileInfo::exists(dir.dbPath()));
}

// The rows come from the parser's own command table, so a new command is tested without an edit
// here. The options app-dir and password-stdin, which other tests write before the command, are
// added to each row to be looked up as well.
void TestCliCommandLine::manualAndCompletionKnowEveryCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("options");
    for (const Cli::CommandLine::Command &c : Cli::CommandLine::commands())
        QTest::newRow(qPrintable(c.name)) << c.name << c.options + QStringList{u"app-dir"_s, u"password-stdin"_s};
}

// A command or an option added to the parser is added to the manual page and the bash completion too.
void TestCliCommandLine::manualAndCompletionKnowEveryCommand()
{
    QFETCH(QString, command);
    QFETCH(QStringList, options);
    // A file that cannot be opened gives an empty string, so the one check for emptiness below
    // covers both a missing and an empty file.
    const auto read = [](const QString &name) {
        QFile f(QStringLiteral(KESTROVA_DIST_DIR) + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString manual = read(u"kestrova-cli.1.in"_s);
    const QString completion = read(u"kestrova-cli.bash-completion"_s);
    QVERIFY(!manual.isEmpty() && !completion.isEmpty());
    // roff spells a hyphen \-; the manual names a command in bold.
    const auto roff = [](QString s) { return s.replace(u'-', u"\\-"_s); };
    // Two spellings count as bold: the name between \fB and \fR inside a line, or a .B line that
    // holds the name alone.
    QVERIFY2(manual.contains(u"\\fB"_s + command + u"\\fR"_s) || manual.contains(u".B "_s + command + u'\n'),
             qPrintable(command));
    // The part [^']* keeps the search inside the quoted word list after compgen -W, and \b demands
    // a whole word: rm is not found in term. The name goes into the pattern unescaped, so it must
    // have no characters special to regular expressions.
    const QRegularExpression commandList(u"compgen -W '[^']*\\b"_s + command + u"\\b"_s);
    QVERIFY2(completion.contains(commandList), qPrintable(command));
    for (const QString &option : options) {
        // The manual is searched for the escaped form, the completion for the plain one: app-dir
        // becomes \-\-app\-dir for the first and --app-dir for the second.
        QVERIFY2(manual.contains(roff(u"--"_s + option)), qPrintable(option));
        QVERIFY2(completion.contains(u"--"_s + option), qPrintable(option));
    }
}

// Together the rows fix what is cut from the line: its line end, LF or CR LF, and nothing else. A
// leading blank stays and makes the password a different one.
void TestCliCommandLine::unlockByStdin_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("right password") << PasswordLine << int(Cli::Done) << QString();
    QTest::newRow("right password, CR LF") << Password.toUtf8() + "\r\n" << int(Cli::Done) << QString();
    QTest::newRow("last line without a line end") << Password.toUtf8() << int(Cli::Done) << QString();
    QTest::newRow("wrong password") << "adm1n#Kestrova\n"_ba << int(Cli::Locked) << WrongPassword;
    QTest::newRow("a blank is part of it") << " "_ba + PasswordLine << int(Cli::Locked) << WrongPassword;
    // An empty line is an empty password, tried and found wrong. Input with no line at all, in the
    // next row, gets a text of its own because there was nothing to try.
    QTest::newRow("empty line") << "\n"_ba << int(Cli::Locked) << WrongPassword;
    QTest::newRow("no line at all") << QByteArray() << int(Cli::Locked) << u"标准输入里没有主密码。"_s;
}

void TestCliCommandLine::unlockByStdin()
{
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QString, message);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    CliUser user(dir.path());
    const Result r = user.run({u"--password-stdin"_s, u"list"_s}, input);
    QCOMPARE(r.code, code);
    // For a locked vault the message is the whole of standard error apart from blanks at its ends,
    // and nothing of the list may have reached standard output.
    if (code == Cli::Done) {
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // The expected order is not an alphabetical one: without regard to case edge-router would
        // precede Edge-Switch, and by character code Edge-Switch would come first.
        QCOMPARE(listedNames(r.out), (QStringList{u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s}));
    } else {
        QCOMPARE(r.err.trimmed(), message);
        QVERIFY(r.out.isEmpty());
    }
}

// Three runs of the same CliUser: the right answer at the terminal, a wrong one, and then no
// terminal at all. The answers are set anew before a run that is to be asked.
void TestCliCommandLine::unlockByTerminal()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    CliUser user(dir.path());
    user.hasTerminal = true;
    user.terminal.answers = {Password};
    // Standard input is the script's, not the password's, without --password-stdin.
    Result r = user.run({u"list"_s}, "not the password\n");
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(user.terminal.prompts, QStringList{u"主密码："_s});
    // A single false: the password was asked for once and with echo switched off, so it does not
    // appear on the screen.
    QCOMPARE(user.terminal.echoes, QList<bool>{false});
    // 17 is the length of the line given above, 16 characters and the line end, so standard input
    // was left alone entirely.
    QCOMPARE(r.unread, qint64(17));
    QCOMPARE(listedNames(r.out).size(), 3);

    user.terminal.answers = {u"wrong password"_s};
    r = user.run({u"list"_s});
    QCOMPARE(r.code, int(Cli::Locked));
    QCOMPARE(r.err.trimmed(), WrongPassword);

    // The right password waits on standard input, but without the option it does not unlock the
    // vault. The error has to name --password-stdin so the author of a script learns what to add.
    user.hasTerminal = false;
    r = user.run({u"list"_s}, PasswordLine);
    QCOMPARE(r.code, int(Cli::Locked));
    QVERIFY2(r.err.contains(u"--password-stdin"_s), qPrintable(r.err));
}

// The runs build on each other: the token set for the first is still there for the second, and the
// third replaces it by one that does not fit.
void TestCliCommandLine::unlockByToken()
{
    const QString machineKey = SignInHarness::machineKey();
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    CliUser user(dir.path());

    // A trusted machine asks for nothing.
    user.trust.token = SignInHarness::trustToken(Password, machineKey);
    // Neither input nor a terminal answer is provided, so the token is what opens the vault.
    Result r = user.run({u"list"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(listedNames(r.out).size(), 3);
    QVERIFY(r.err.isEmpty());

    // With --password-stdin the typed password decides, and a wrong one does not cost the machine its trust.
    r = user.run({u"--password-stdin"_s, u"list"_s}, "wrong password\n");
    QCOMPARE(r.code, int(Cli::Locked));
    QCOMPARE(user.trust.deletions, 0);
    QVERIFY(!user.trust.token.isEmpty());

    // A token that no longer fits: as at the login window it is said, removed, and the password asked for.
    user.trust.token = SignInHarness::trustToken(u"the old password"_s, machineKey);
    user.hasTerminal = true;
    user.terminal.answers = {Password};
    r = user.run({u"list"_s});
    QCOMPARE(r.code, int(Cli::Done));
    // The run ends with Done and still has this text on standard error: it belongs to the dropped
    // token, not to the password typed afterwards.
    QCOMPARE(r.err.trimmed(), WrongPassword);
    QVERIFY(user.trust.token.isEmpty());
    QCOMPARE(user.terminal.prompts.size(), 1);
}

// The two flags are crossed to show that the warning depends on the password alone and not on the
// way the vault was unlocked.
void TestCliCommandLine::initialPasswordIsWarnedOf_data()
{
    QTest::addColumn<bool>("initial");
    QTest::addColumn<bool>("byToken");
    QTest::newRow("initial password") << true << false;
    QTest::newRow("initial password, trusted machine") << true << true;
    QTest::newRow("another password") << false << false;
    QTest::newRow("another password, trusted machine") << false << true;
}

// Said on standard error, and the command goes on as ever.
void TestCliCommandLine::initialPasswordIsWarnedOf()
{
    QFETCH(bool, initial);
    QFETCH(bool, byToken);
    const QString password = initial ? SignInHarness::initialPassword() : Password;
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, password, officeEntries());
    CliUser user(dir.path());
    if (byToken)
        user.trust.token = SignInHarness::trustToken(password, SignInHarness::machineKey());
    // With a token nothing is fed in; otherwise the password comes as a line on standard input.
    const Result r =
        byToken ? user.run({u"list"_s}) : user.run({u"--password-stdin"_s, u"list"_s}, password.toUtf8() + '\n');
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(listedNames(r.out), (QStringList{u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s}));
    // Compared as a whole, so in the rows with another password standard error has to be empty.
    QCOMPARE(r.err, initial ? u"主密码仍是初始密码，起不到保护作用：复制数据文件的人即可打开它。"
                              u"请用 kestrova-cli passwd 修改主密码。\n"_s
                            : QString());
}

void TestCliCommandLine::olderLevelOpensAsItIs_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::newRow("level 0") << SecurityLevel::Level0;
    QTest::newRow("level 1") << SecurityLevel::Level1;
    QTest::newRow("level 2") << SecurityLevel::Level2;
}

// The window would offer the upgrade; a command opens the vault at its level and writes nothing for it.
void TestCliCommandLine::olderLevelOpensAsItIs()
{
    QFETCH(SecurityLevel, level);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), level, Password, officeEntries());
    // Taken after the vault is built and before the command runs, so the comparison at the end
    // sees the command's own writes.
    const auto before = TestVault::fileBytes(dir.dbPath());
    CliUser user(dir.path());
    // Reading back the address and the revealed password shows that the fields were decrypted with
    // the keys of that older level, not just that the file could be opened.
    const Result r = user.withPassword({u"show"_s, u"北京防火墙"_s, u"--json"_s, u"--reveal"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    // Output that is not a single JSON document parses to an empty object, and the comparisons
    // below then fail on empty strings.
    const QJsonObject o = QJsonDocument::fromJson(r.outBytes).object();
    QCOMPARE(o.value(u"address"_s).toString(), u"10.0.0.4"_s);
    QCOMPARE(o.value(u"password"_s).toString(), HostPassword);
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

void TestCliCommandLine::oldSchemaNeedsTheWindowsUpgrade()
{
    if (TestVault::sqlcipherShell().isEmpty())
        QSKIP("the sqlcipher shell is not installed (scripts/install-deps installs it)");
    TempAppDir dir;
    FieldCipher cipher;
    KeyScheme keys(cipher);
    // Before groups, stars and the recycle bin.
    const TestVault::ShellResult made = TestVault::runSqlcipher(
        dir.dbPath(),
        TestVault::keyPragma(TestVault::dbPassword()) +
            u"CREATE TABLE data (名称 VARCHAR(255), IP VARCHAR(255), 用户名 VARCHAR(128), "
            u"密码 VARCHAR(255), QQ VARCHAR(64), 手机 VARCHAR(64), 备注 TEXT, 类型 VARCHAR(64));\n"
            u"CREATE TABLE login (passwd VARCHAR(128));\n"
            u"INSERT INTO login VALUES ('%1');\n"_s.arg(keys.CheckValue(Password, SecurityLevel::Level3)));
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const auto before = TestVault::fileBytes(dir.dbPath());
    CliUser user(dir.path());
    // One command that reads and one that changes the vault: both have to stop at the old schema.
    // The login row holds the check value of the very password offered, so the password cannot be
    // the reason.
    for (const QStringList &command : {QStringList{u"list"_s}, QStringList{u"passwd"_s}}) {
        const Result r = user.withPassword(command);
        QCOMPARE(r.code, int(Cli::Failed));
        QVERIFY2(r.err.contains(u"用窗口程序打开它，在登录窗口按 F1 升级"_s), qPrintable(r.err));
        // Being told to press F1 to continue makes no sense at a command line, where no window is
        // there to take the key.
        QVERIFY2(!r.err.contains(u"请按F1继续"_s), qPrintable(r.err));
        QCOMPARE(r.unread, qint64(PasswordLine.size())); // nothing asked for
    }
    // Checked after both commands, so neither may have upgraded or otherwise rewritten the file.
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

// Runs under a QCoreApplication, so no display is needed. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliCommandLine)
#include "tst_clicommandline.moc"
