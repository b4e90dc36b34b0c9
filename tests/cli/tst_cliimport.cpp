#include "BuildSettings.h"
#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "cli/Terminal.h"
#include "core/connect/Connection.h"
#include "core/hosts/Entries.h"
#include "core/hosts/PasswordGenerator.h"
#include "platform/SingleInstance.h"
#include "support/ConnectHarness.h"
#include "support/FixedMachineKey.h"
#include "support/MemoryTrustStore.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <signal.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SecurityLevel)
Q_DECLARE_METATYPE(Entries::Fields)

namespace {

const QString Password = u"Adm1n#Kestrova"_s; // ConnectHarness signs in with the same
const QByteArray PasswordLine = Password.toUtf8() + '\n';
const QString WrongPassword = u"密码错误！"_s;
const QString Knock = u"knock-knock-42"_s;
const QString HostPassword = u"S3cret pw\"'"_s;

// Answers typed at the terminal, in order; records what was asked and whether it echoed.
class ScriptedTerminal : public Terminal
{
public:
    std::optional<QString> readLine(const QString &prompt, bool echo) override
    {
        prompts << prompt;
        echoes << echo;
        if (whileAsking)
            whileAsking(prompt);
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    }

    QStringList answers;
    QStringList prompts;
    QList<bool> echoes;
    std::function<void(const QString &prompt)> whileAsking; // what happens elsewhere while the user types
};

struct Result
{
    int code = -1;
    QString out;
    QString err;
    QByteArray outBytes;
    qint64 unread = 0; // bytes of standard input the command left unread
};

// One user at one AppDir: their trust store, machine key and terminal, and the real launcher and knocker.
struct CliUser
{
    explicit CliUser(const QString &folder) : appDir(folder), executableDir(folder + u"no-such-folder"_s) {}

    Result run(const QStringList &arguments, const QByteArray &input = {})
    {
        QBuffer in;
        in.setData(input);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        Cli::Environment env(in, out, err, trust, machineKey, launcher, knocker);
        env.outIsTerminal = outIsTerminal;
        env.terminal = hasTerminal ? &terminal : nullptr;
        env.executableDir = executableDir; // unless a test says otherwise, only --app-dir leads to the vault
        env.knockPort = knockPort;
        env.rdpCleanUpWaitMs = 0;
        Result r;
        const QStringList option = appDir.isEmpty() ? QStringList() : QStringList{u"--app-dir"_s, appDir};
        r.code = Cli::run(QStringList{u"kestrova-cli"_s} + option + arguments, env);
        r.outBytes = out.data();
        r.out = QString::fromUtf8(out.data());
        r.err = QString::fromUtf8(err.data());
        r.unread = in.bytesAvailable();
        return r;
    }

    // With the master password as the first line of standard input.
    Result withPassword(const QStringList &arguments, const QByteArray &moreLines = {})
    {
        return run(QStringList{u"--password-stdin"_s} + arguments, PasswordLine + moreLines);
    }

    QString appDir; // empty: no --app-dir
    QString executableDir;
    MemoryTrustStore trust;
    FixedMachineKey machineKey{SignInHarness::machineKey()};
    RecordingLauncher launcher;
    UdpKnocker knocker;
    ScriptedTerminal terminal;
    bool hasTerminal = false;
    bool outIsTerminal = false;
    std::optional<quint16> knockPort;
};

EntryRow host(const QString &name, const QString &ip, const QString &group = u"无"_s, const QString &star = u"0"_s,
              const QString &recycled = u"0"_s, const QString &type = u"winbox"_s)
{
    return {.name = name,
            .ip = ip,
            .user = u"admin"_s,
            .password = HostPassword,
            .qq = u"无"_s,
            .phone = u"无"_s,
            .remark = u"无"_s,
            .type = type,
            .group = group,
            .star = star,
            .starTime = star == u"0"_s ? u""_s : u"2026-01-02 03:04:05"_s,
            .recycled = recycled};
}

// Listed with the bin hidden: core-router, Edge-Switch, edge-router. 北京防火墙 is in the bin; no-address has none.
QList<EntryRow> officeEntries()
{
    EntryRow core = host(u"core-router"_s, u"10.0.0.1"_s, u"无"_s, u"1"_s);
    core.remark = u"第一行\n第二行\t完"_s;
    return {core, host(u"Edge-Switch"_s, u"10.0.0.2"_s, u"机房"_s), host(u"edge-router"_s, u"10.0.0.3"_s, u"机房"_s),
            host(u"北京防火墙"_s, u"10.0.0.4"_s, u"无"_s, u"0"_s, u"1"_s), host(u"no-address"_s, u""_s)};
}

// A vault opened and signed in the way the tests look at it, apart from the program under test.
struct OpenVault
{
    OpenVault(const QString &path, const QString &password, SecurityLevel level)
    {
        TestVault::enterLevel(keys, password, level);
        db = VaultDatabase::open(path, TestVault::dbPassword());
    }
    std::optional<Entries::Fields> load(const QString &name)
    {
        return Entries::load(*db, keys, *Entries::key(keys, name));
    }
    std::vector<EntryRow> rows(const QString &name) { return db->entriesNamed(*Entries::key(keys, name)); }

    FieldCipher cipher;
    KeyScheme keys{cipher};
    std::unique_ptr<VaultDatabase> db;
};

using TestVault::addNotes;
using TestVault::Note;

QList<Note> readNotes(const QString &path, const QString &password, SecurityLevel level)
{
    OpenVault v(path, password, level);
    return TestVault::readNotes(*v.db, v.keys);
}

// The first column of every listed row of the text output.
QStringList listedNames(const QString &out)
{
    QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst(); // the header
    QStringList names;
    for (const QString &l : lines)
        names << l.section(u'\t', 0, 0);
    return names;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void usageErrorsAskForNothing_data();
    void usageErrorsAskForNothing();
    void help();
    void helpIsLaidOutFromTheTable();
    void version();
    void mistypedCommand_data();
    void mistypedCommand();
    void whereTheVaultLives_data();
    void whereTheVaultLives();
    void manualAndCompletionKnowEveryCommand_data();
    void manualAndCompletionKnowEveryCommand();

    void unlockByStdin_data();
    void unlockByStdin();
    void unlockByTerminal();
    void unlockByToken();
    void olderLevelOpensAsItIs_data();
    void olderLevelOpensAsItIs();

    void list_data();
    void list();
    void listJson();
    void show();
    void textOutputNeverControlsTheTerminal();
    void jsonSaysStarAndBinAsTheExportDoes();

    void connectAsTheWindowDoes_data();
    void connectAsTheWindowDoes();
    void connectFailures_data();
    void connectFailures();
    void connectPipedIntoAReaderReturns();

    void addWithTheEditorsLimits_data();
    void addWithTheEditorsLimits();
    void addExistingName();
    void editChangesOnlyWhatIsGiven();
    void remove_data();
    void remove();
    void starAndRecycle();

    void exportThenImportIsLossless_data();
    void exportThenImportIsLossless();
    void importConflicts();
    void importRejectsBadFiles_data();
    void importRejectsBadFiles();
    void exportGuardsAndCsv();
    void exportRefusesUndecodableValue();

    void importFromOtherTools_data();
    void importFromOtherTools();
    void importFromDryRunWritesNothing();
    void importRefusesOptions_data();
    void importRefusesOptions();
    void importResolvesHostsAsSshDoes_data();
    void importResolvesHostsAsSshDoes();
    void importRefusesSourcesNoRealOneReaches_data();
    void importRefusesSourcesNoRealOneReaches();
    void importRefusesAConfigMadeToTakeHours();
    void importOfANameAddedMeanwhileAddsNothing();
    void csvExportImportsBack();
    void importOverwritesTheFirstOfTwins();
    void importFromRejectsDamagedFiles_data();
    void importFromRejectsDamagedFiles();

    void passwd_data();
    void passwd();
    void secondPasswdNamesTheFirst();
    void oldSchemaNeedsTheWindowsUpgrade();

    void laterWriterWaitsForTheOther();
    void writeRacingAPasswordChange_data();
    void writeRacingAPasswordChange();

private:
    std::unique_ptr<ConnectTest::TempHome> m_home;
};

void TestCli::initTestCase()
{
    // A background desktop start cleans up under HOME: never a real one.
    m_home = std::make_unique<ConnectTest::TempHome>();
    QVERIFY(m_home->isValid());
}

void TestCli::usageErrorsAskForNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QStringList add{u"add"_s,    u"h"_s,     u"--address"_s, u"10.0.0.1"_s,
                          u"--user"_s, u"admin"_s, u"--type"_s,    u"ssh"_s};
    QTest::newRow("no command") << QStringList{} << u"用法："_s;
    // An empty word (an unset shell variable) is the command: what follows is not taken for one.
    QTest::newRow("empty command") << QStringList{u""_s, u"import"_s} << u"用法："_s;
    QTest::newRow("empty command, then star") << QStringList{u""_s, u"star"_s, u"h"_s} << u"用法："_s;
    const QString noPasswordArgument = u"不接受命令行中的密码"_s;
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
    QTest::newRow("option before the command")
        << QStringList{u"--group"_s, u"机房"_s, u"list"_s} << u"选项 --group 要写在命令之后。"_s;
    QTest::newRow("unknown option before the command")
        << QStringList{u"--bogus"_s, u"list"_s} << u"未知的选项 --bogus。"_s;
    QTest::newRow("missing name") << QStringList{u"show"_s} << u"需要 1 个参数"_s;
    QTest::newRow("extra argument") << QStringList{u"rm"_s, u"a"_s, u"b"_s} << u"需要 1 个参数"_s;
    QTest::newRow("address index 0") << QStringList{u"connect"_s, u"h"_s, u"--address"_s, u"0"_s} << u"--address"_s;
    QTest::newRow("rdp size") << QStringList{u"connect"_s, u"h"_s, u"--rdp-size"_s, u"800x600"_s} << u"--rdp-size"_s;
    QTest::newRow("star colour") << QStringList{u"star"_s, u"h"_s, u"pink"_s} << u"颜色可以是"_s;
    QTest::newRow("export format") << QStringList{u"export"_s, u"--format"_s, u"xml"_s} << u"--format"_s;
    QTest::newRow("generate no number") << add + QStringList{u"--generate"_s, u"H"_s} << u"--generate"_s;
    QTest::newRow("generate out of range")
        << add + QStringList{u"--generate"_s, u"129"_s} << u"密码合法长度为1-128，请勿超出范围！"_s;
    QTest::newRow("name too long") << QStringList{u"add"_s, QString(65, u'n'), u"--address"_s, u"a"_s, u"--user"_s,
                                                  u"u"_s,   u"--type"_s,       u"ssh"_s}
                                   << Entries::TooLongText;
    QTest::newRow("type of none of the four")
        << QStringList{u"add"_s, u"h"_s, u"--address"_s, u"a"_s, u"--user"_s, u"u"_s, u"--type"_s, u"telnet"_s}
        << Entries::IncompleteText;
    QTest::newRow("edit without a change") << QStringList{u"edit"_s, u"h"_s} << u"没有给出要修改的内容"_s;
    QTest::newRow("edit, two password sources")
        << QStringList{u"edit"_s, u"h"_s, u"--ask-password"_s, u"--generate"_s, u"8"_s} << u"只能用一个"_s;
    QTest::newRow("app dir missing") << QStringList{u"--app-dir=/no/such/kestrova"_s, u"list"_s} << u"程序目录不存在"_s;
    QTest::newRow("import file missing") << QStringList{u"import"_s, u"/no/such/file.json"_s} << u"无法读取文件"_s;
    QTest::newRow("import, two files") << QStringList{u"import"_s, u"a"_s, u"b"_s} << u"需要 1 个参数"_s;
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
    QTest::newRow("import from remmina, its data folder not there")
        << QStringList{u"import"_s, u"--from"_s, u"remmina"_s} << u"/data/remmina 不是文件夹"_s;
}

// A usage error is found before anything is asked or opened: no password is read and no vault is made.
void TestCli::usageErrorsAskForNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    TempAppDir dir;
    CliUser user(dir.path());
    const Result r = user.withPassword(arguments);
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!r.err.contains(u"hunter2"_s)); // a password typed where it does not belong is never echoed
    for (const QString &parserWord : {u"Unknown"_s, u"Missing"_s, u"Unexpected"_s})
        QVERIFY2(!r.err.contains(parserWord), qPrintable(r.err));
    QCOMPARE(r.unread, qint64(PasswordLine.size()));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.dbPath()));
}

void TestCli::help()
{
    TempAppDir dir;
    CliUser user(dir.path());
    const Result r = user.run({u"--help"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.out, Cli::usageText());
    QVERIFY(r.err.isEmpty());
}

// Every command's synopsis and summary come from the command table, laid out as the user has always read them.
void TestCli::helpIsLaidOutFromTheTable()
{
    QFile f(QStringLiteral(KESTROVA_CLI_FIXTURES) + u"/help.txt"_s);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(Cli::usageText(), QString::fromUtf8(f.readAll()));
}

void TestCli::version()
{
    TempAppDir dir;
    CliUser user(dir.path());
    const Result r = user.run({u"--version"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.out, u"kestrova-cli %1\n"_s.arg(QString::fromUtf16(BuildSettings::FullVersion)));
    QVERIFY(r.err.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.dbPath()));
}

void TestCli::mistypedCommand_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    QTest::newRow("a letter left out") << u"lst"_s << u"未知的命令 lst，是不是 list？"_s;
    QTest::newRow("two letters swapped") << u"shwo"_s << u"未知的命令 shwo，是不是 show？"_s;
    QTest::newRow("a letter too many") << u"connnect"_s << u"未知的命令 connnect，是不是 connect？"_s;
    QTest::newRow("in capitals") << u"LIST"_s << u"未知的命令 LIST，是不是 list？"_s;
    QTest::newRow("the beginning of one command") << u"imp"_s << u"未知的命令 imp，是不是 import？"_s;
    QTest::newRow("the beginning of two") << u"s"_s << u"未知的命令 s。"_s;
    QTest::newRow("nothing like a command") << u"frobnicate"_s << u"未知的命令 frobnicate。"_s;
}

// A word that is no command gets one line back, with the command it is closest to, not the whole usage; nothing
// is read or opened.
void TestCli::mistypedCommand()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TempAppDir dir;
    CliUser user(dir.path());
    const Result r = user.withPassword({typed, u"core-router"_s});
    QCOMPARE(r.code, int(Cli::Usage));
    QCOMPARE(r.err, message + u"用 --help 查看用法。\n"_s);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.unread, qint64(PasswordLine.size()));
    QVERIFY(!QFileInfo::exists(dir.dbPath()));
}

void TestCli::whereTheVaultLives_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("vaultBesideExe");
    QTest::addColumn<QString>("expected"); // "OTHER", "EXE" or "DATA"
    QTest::addColumn<QString>("why");

    QTest::newRow("--app-dir") << true << true << u"OTHER"_s << u"由 --app-dir 指定。"_s;
    QTest::newRow("portable") << false << true << u"EXE"_s << u"便携使用：程序所在的目录（那里已有 data.mdb）。"_s;
    QTest::newRow("data folder") << false << false << u"DATA"_s
                                 << u"用户数据目录：没有 --app-dir，程序所在的目录里也没有 data.mdb。"_s;
}

// where tells the folder without making it; the first command that opens the vault makes both, owner-only, and
// the vault is found there again.
void TestCli::whereTheVaultLives()
{
    QFETCH(bool, option);
    QFETCH(bool, vaultBesideExe);
    QFETCH(QString, expected);
    QFETCH(QString, why);
    TempAppDir exe, other, user;
    const QString dataHome = user.path() + u"data"_s;
    const QString dataDir = dataHome + u"/kestrova/"_s;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    if (vaultBesideExe)
        TestVault::make(exe.dbPath(), SecurityLevel::Level3, Password, {});
    const QString want = expected == u"OTHER"_s ? other.path() : expected == u"EXE"_s ? exe.path() : dataDir;

    CliUser user1(option ? other.path() : QString());
    user1.executableDir = exe.path();
    Result r = user1.run({u"where"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.out, want + u'\n' + why + u'\n');
    QVERIFY(r.err.isEmpty());
    QVERIFY(!QFileInfo::exists(dataHome));

    const QString password = expected == u"EXE"_s ? Password : QString::fromUtf16(BuildSettings::InitialPassword);
    r = user1.run({u"--password-stdin"_s, u"list"_s}, password.toUtf8() + '\n');
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY(QFileInfo::exists(want + u"data.mdb"_s));
    QCOMPARE(QFileInfo::exists(dataHome), expected == u"DATA"_s);
    if (expected == u"DATA"_s) {
        const auto rwx = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
        QCOMPARE(QFileInfo(dataHome).permissions(), rwx);
        QCOMPARE(QFileInfo(dataDir).permissions(), rwx);
        QCOMPARE(QFileInfo(dataDir + u"data.mdb"_s).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
    r = user1.run({u"where"_s});
    QCOMPARE(r.out, want + u'\n' + why + u'\n');
}

void TestCli::manualAndCompletionKnowEveryCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("options");
    for (const Cli::CommandLine::Command &c : Cli::CommandLine::commands())
        QTest::newRow(qPrintable(c.name)) << c.name << c.options + QStringList{u"app-dir"_s, u"password-stdin"_s};
}

// A command or an option added to the parser is added to the manual page and the bash completion too.
void TestCli::manualAndCompletionKnowEveryCommand()
{
    QFETCH(QString, command);
    QFETCH(QStringList, options);
    const auto read = [](const QString &name) {
        QFile f(QStringLiteral(KESTROVA_DIST_DIR) + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString manual = read(u"kestrova-cli.1.in"_s);
    const QString completion = read(u"kestrova-cli.bash-completion"_s);
    QVERIFY(!manual.isEmpty() && !completion.isEmpty());
    // roff spells a hyphen \-; the manual names a command in bold.
    const auto roff = [](QString s) { return s.replace(u'-', u"\\-"_s); };
    QVERIFY2(manual.contains(u"\\fB"_s + command + u"\\fR"_s) || manual.contains(u".B "_s + command + u'\n'),
             qPrintable(command));
    const QRegularExpression commandList(u"compgen -W '[^']*\\b"_s + command + u"\\b"_s);
    QVERIFY2(completion.contains(commandList), qPrintable(command));
    for (const QString &option : options) {
        QVERIFY2(manual.contains(roff(u"--"_s + option)), qPrintable(option));
        QVERIFY2(completion.contains(u"--"_s + option), qPrintable(option));
    }
}

void TestCli::unlockByStdin_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("right password") << PasswordLine << int(Cli::Done) << QString();
    QTest::newRow("right password, CR LF") << Password.toUtf8() + "\r\n" << int(Cli::Done) << QString();
    QTest::newRow("last line without a line end") << Password.toUtf8() << int(Cli::Done) << QString();
    QTest::newRow("wrong password") << "adm1n#Kestrova\n"_ba << int(Cli::Locked) << WrongPassword;
    QTest::newRow("a blank is part of it") << " "_ba + PasswordLine << int(Cli::Locked) << WrongPassword;
    QTest::newRow("empty line") << "\n"_ba << int(Cli::Locked) << WrongPassword;
    QTest::newRow("no line at all") << QByteArray() << int(Cli::Locked) << u"标准输入里没有主密码。"_s;
}

void TestCli::unlockByStdin()
{
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QString, message);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    CliUser user(dir.path());
    const Result r = user.run({u"--password-stdin"_s, u"list"_s}, input);
    QCOMPARE(r.code, code);
    if (code == Cli::Done) {
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(listedNames(r.out), (QStringList{u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s}));
    } else {
        QCOMPARE(r.err.trimmed(), message);
        QVERIFY(r.out.isEmpty());
    }
}

void TestCli::unlockByTerminal()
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
    QCOMPARE(user.terminal.echoes, QList<bool>{false});
    QCOMPARE(r.unread, qint64(17));
    QCOMPARE(listedNames(r.out).size(), 3);

    user.terminal.answers = {u"wrong password"_s};
    r = user.run({u"list"_s});
    QCOMPARE(r.code, int(Cli::Locked));
    QCOMPARE(r.err.trimmed(), WrongPassword);

    user.hasTerminal = false;
    r = user.run({u"list"_s}, PasswordLine);
    QCOMPARE(r.code, int(Cli::Locked));
    QVERIFY2(r.err.contains(u"--password-stdin"_s), qPrintable(r.err));
}

void TestCli::unlockByToken()
{
    const QString machineKey = SignInHarness::machineKey();
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    CliUser user(dir.path());

    // A trusted machine asks for nothing.
    user.trust.token = SignInHarness::trustToken(Password, machineKey);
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
    QCOMPARE(r.err.trimmed(), WrongPassword);
    QVERIFY(user.trust.token.isEmpty());
    QCOMPARE(user.terminal.prompts.size(), 1);
}

void TestCli::olderLevelOpensAsItIs_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::newRow("level 0") << SecurityLevel::Level0;
    QTest::newRow("level 1") << SecurityLevel::Level1;
    QTest::newRow("level 2") << SecurityLevel::Level2;
}

// The window would offer the upgrade; a command opens the vault at its level and writes nothing for it.
void TestCli::olderLevelOpensAsItIs()
{
    QFETCH(SecurityLevel, level);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), level, Password, officeEntries());
    const auto before = TestVault::fileBytes(dir.dbPath());
    CliUser user(dir.path());
    const Result r = user.withPassword({u"show"_s, u"北京防火墙"_s, u"--json"_s, u"--reveal"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QJsonObject o = QJsonDocument::fromJson(r.outBytes).object();
    QCOMPARE(o.value(u"address"_s).toString(), u"10.0.0.4"_s);
    QCOMPARE(o.value(u"password"_s).toString(), HostPassword);
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

void TestCli::list_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("every group") << QStringList{} << QStringList{u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s};
    QTest::newRow("one group") << QStringList{u"--group"_s, u"机房"_s}
                               << QStringList{u"Edge-Switch"_s, u"edge-router"_s};
    QTest::newRow("no group") << QStringList{u"--group"_s, u"无"_s} << QStringList{u"core-router"_s};
    QTest::newRow("a group nobody has") << QStringList{u"--group"_s, u"没有"_s} << QStringList{};
    QTest::newRow("search in any case") << QStringList{u"--search"_s, u"EDGE-"_s}
                                        << QStringList{u"Edge-Switch"_s, u"edge-router"_s};
    QTest::newRow("search in addresses") << QStringList{u"--search"_s, u"10.0.0.2"_s} << QStringList{u"Edge-Switch"_s};
    QTest::newRow("search in remarks") << QStringList{u"--search"_s, u"第二行"_s} << QStringList{u"core-router"_s};
    QTest::newRow("recycle bin too") << QStringList{u"--recycled"_s}
                                     << QStringList{u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s,
                                                    u"北京防火墙"_s};
    QTest::newRow("all three filters") << QStringList{u"--recycled"_s, u"--group"_s, u"无"_s, u"--search"_s,
                                                      u"10.0.0"_s}
                                       << QStringList{u"core-router"_s, u"北京防火墙"_s};
}

void TestCli::list()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, names);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    CliUser user(dir.path());
    const Result r = user.withPassword(QStringList{u"list"_s} + arguments);
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(listedNames(r.out), names);
    QVERIFY(r.out.startsWith(u"名称\tIP地址\t用户电话\tQQ\t备注\t类型\t用户组\t星标\n"_s));
}

void TestCli::listJson()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    CliUser user(dir.path());
    Result r = user.withPassword({u"list"_s, u"--json"_s, u"--recycled"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.outBytes, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(doc.isArray());
    const QJsonArray rows = doc.array();
    QCOMPARE(rows.size(), 4);
    const QJsonObject core{{u"name"_s, u"core-router"_s},
                           {u"address"_s, u"10.0.0.1"_s},
                           {u"user"_s, u"admin"_s},
                           {u"phone"_s, u"无"_s},
                           {u"qq"_s, u"无"_s},
                           {u"remark"_s, u"第一行\n第二行\t完"_s},
                           {u"type"_s, u"winbox"_s},
                           {u"group"_s, u"无"_s},
                           {u"star"_s, u"1"_s},
                           {u"recycled"_s, u"0"_s}};
    QCOMPARE(rows[0].toObject(), core);
    QCOMPARE(rows[3].toObject().value(u"name"_s).toString(), u"北京防火墙"_s);
    QCOMPARE(rows[3].toObject().value(u"recycled"_s), QJsonValue(u"1"_s));
    QCOMPARE(rows[3].toObject().value(u"star"_s), QJsonValue(u"0"_s));

    // The text form keeps one row per line whatever a remark holds.
    r = user.withPassword({u"list"_s, u"--search"_s, u"core"_s});
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 2);
    QVERIFY2(r.out.endsWith(u"\ncore-router\t10.0.0.1\t无\t无\t第一行\\n第二行\\t完\twinbox\t无\t1\n"_s),
             qPrintable(r.out));
}

void TestCli::show()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    CliUser user(dir.path());

    Result r = user.withPassword({u"show"_s, u"core-router"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY(r.out.contains(u"IP地址\t10.0.0.1\n"_s));
    QVERIFY(r.out.contains(u"星标\t1\n星标时间\t2026-01-02 03:04:05\n回收站\t否\n"_s));
    QVERIFY(!r.out.contains(HostPassword) && !r.err.contains(HostPassword));

    r = user.withPassword({u"show"_s, u"core-router"_s, u"--json"_s});
    QJsonObject o = QJsonDocument::fromJson(r.outBytes).object();
    QVERIFY(!o.contains(u"password"_s));
    QCOMPARE(o.value(u"user"_s).toString(), u"admin"_s);
    QCOMPARE(o.value(u"remark"_s).toString(), u"第一行\n第二行\t完"_s);

    r = user.withPassword({u"show"_s, u"core-router"_s, u"--reveal"_s});
    QVERIFY(r.out.contains(u"密码\t"_s + HostPassword + u'\n'));
    r = user.withPassword({u"show"_s, u"北京防火墙"_s, u"--json"_s, u"--reveal"_s});
    o = QJsonDocument::fromJson(r.outBytes).object();
    QCOMPARE(o.value(u"password"_s).toString(), HostPassword);
    QCOMPARE(o.value(u"recycled"_s), QJsonValue(u"1"_s));

    r = user.withPassword({u"show"_s, u"Core-Router"_s});
    QCOMPARE(r.code, int(Cli::NotFound));
    QCOMPARE(r.err.trimmed(), u"没有名为“Core-Router”的条目。"_s);
}

// An imported remark may hold a terminal's escape sequences (a window title, a cleared screen) or a mark that
// reorders the line: list and show print them as visible text, never to the terminal as they are.
void TestCli::textOutputNeverControlsTheTerminal()
{
    TempAppDir dir;
    EntryRow evil = host(u"evil"_s, u"10.0.0.9"_s, u"无"_s);
    evil.remark = u"\u001b]0;pwned\u0007\u001b[2J\u202egnp.exe"_s;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, {evil});
    CliUser user(dir.path());
    const QString shown = u"\\u001b]0;pwned\\u0007\\u001b[2J\\u202egnp.exe"_s;
    for (const QStringList &command : {QStringList{u"list"_s}, QStringList{u"show"_s, u"evil"_s}}) {
        const Result r = user.withPassword(command);
        QCOMPARE(r.code, int(Cli::Done));
        QVERIFY2(!r.outBytes.contains('\x1b') && !r.outBytes.contains('\x07') && !r.out.contains(QChar(0x202e)),
                 r.outBytes.toHex().constData());
        QVERIFY2(r.out.contains(shown), qPrintable(r.out));
    }
}

// The star, its time and the recycle bin read the same in list --json, show --json and the export (the form import
// reads back): the stored code as text, null where the vault holds none.
void TestCli::jsonSaysStarAndBinAsTheExportDoes()
{
    TempAppDir dir;
    EntryRow old = host(u"from-an-old-vault"_s, u"10.0.0.9"_s);
    old.star = QString();
    old.starTime = QString();
    old.recycled = QString();
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries() << old);
    CliUser user(dir.path());
    Result r = user.withPassword({u"export"_s, u"--force"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QHash<QString, QJsonObject> exported;
    for (const QJsonValue &e : QJsonDocument::fromJson(r.outBytes).object().value(u"entries"_s).toArray())
        exported.insert(e[u"name"_s].toString(), e.toObject());
    QCOMPARE(exported.value(u"from-an-old-vault"_s).value(u"star"_s), QJsonValue(QJsonValue::Null));
    QCOMPARE(exported.value(u"core-router"_s).value(u"star"_s), QJsonValue(u"1"_s));

    r = user.withPassword({u"list"_s, u"--json"_s, u"--recycled"_s});
    const QJsonArray rows = QJsonDocument::fromJson(r.outBytes).array();
    QCOMPARE(rows.size(), 5);
    for (const QJsonValue &row : rows) {
        const QJsonObject want = exported.value(row[u"name"_s].toString());
        for (const QString &key : {u"user"_s, u"star"_s, u"recycled"_s})
            QCOMPARE(row[key], want.value(key));
        r = user.withPassword({u"show"_s, row[u"name"_s].toString(), u"--json"_s});
        const QJsonObject shown = QJsonDocument::fromJson(r.outBytes).object();
        for (const QString &key : {u"user"_s, u"star"_s, u"starTime"_s, u"recycled"_s})
            QCOMPARE(shown.value(key), want.value(key));
    }
}

void TestCli::connectAsTheWindowDoes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<bool>>("windowAnswers");  // the background question, as the user answers it there
    QTest::addColumn<int>("windowButton");           // the address button clicked there
    QTest::addColumn<QStringList>("windowSwitches"); // the RDP options button clicked there
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("knocks");

    const QString u = u"admin"_s, p = HostPassword;
    const auto sizeSwitches = [](const QString &caption) {
        for (const Connection::RdpSize &s : Connection::rdpSizes())
            if (s.caption == caption)
                return s.switches;
        return QStringList();
    };
    QTest::newRow("winbox knocks first") << u"winbox"_s << u"127.0.0.1:8291"_s << QStringList{} << QList<bool>{} << 0
                                         << QStringList{} << u"winbox"_s << QStringList{u"127.0.0.1:8291"_s, u, p}
                                         << true;
    QTest::newRow("winbox3") << u"winbox3"_s << u"127.0.0.1"_s << QStringList{} << QList<bool>{} << 0 << QStringList{}
                             << u"winbox3"_s << QStringList{u"127.0.0.1"_s, u, p} << true;
    QTest::newRow("ssh with a port") << u"ssh"_s << u"10.0.0.1:2222"_s << QStringList{} << QList<bool>{} << 0
                                     << QStringList{} << u"putty"_s
                                     << QStringList{u"-ssh"_s, u"10.0.0.1"_s, u"-P"_s, u"2222"_s, u"-l"_s,
                                                    u,         u"-pw"_s,      p}
                                     << false;
    QTest::newRow("remote desktop in the background")
        << u"mstsc"_s << u"h:3390"_s << QStringList{} << QList<bool>{true} << 0 << QStringList{} << u"rdp"_s
        << QStringList{u"h"_s, u"3390"_s, u, u"127.0.0.1"_s, p, u"0"_s, u"0"_s, u"0"_s} << false;
    QTest::newRow("remote desktop, full screen")
        << u"mstsc"_s << u"h"_s << QStringList{u"--rdp-size"_s, u"full"_s} << QList<bool>{false} << 0
        << sizeSwitches(u"全屏"_s) << u"rdp2"_s
        << QStringList{u"/v:h:3389"_s, u"/u:"_s + u, u"/p:"_s + p, u"/f"_s, u"/console"_s} << false;
    QTest::newRow("remote desktop, 1280 by 800")
        << u"mstsc"_s << u"h:3391"_s << QStringList{u"--rdp-size"_s, u"1280x800"_s} << QList<bool>{false} << 0
        << sizeSwitches(u"1280*800"_s) << u"rdp2"_s
        << QStringList{u"/v:h:3391"_s, u"/u:"_s + u, u"/p:"_s + p, u"/w:1280"_s, u"/h:800"_s, u"/console"_s} << false;
    QTest::newRow("second of two addresses")
        << u"winbox"_s << u"10.255.255.1,127.0.0.1:99"_s << QStringList{u"--address"_s, u"2"_s} << QList<bool>{} << 1
        << QStringList{} << u"winbox"_s << QStringList{u"127.0.0.1:99"_s, u, p} << true;
    QTest::newRow("first address unless told")
        << u"winbox"_s << u"127.0.0.1:1,10.255.255.1"_s << QStringList{} << QList<bool>{} << 0 << QStringList{}
        << u"winbox"_s << QStringList{u"127.0.0.1:1"_s, u, p} << true;
    QTest::newRow("third of five, over ssh")
        << u"ssh"_s << u"a,b,c:2200,d,e"_s << QStringList{u"--address"_s, u"3"_s} << QList<bool>{} << 2 << QStringList{}
        << u"putty"_s << QStringList{u"-ssh"_s, u"c"_s, u"-P"_s, u"2200"_s, u"-l"_s, u, u"-pw"_s, p} << false;
    QTest::newRow("remote desktop, second address, options")
        << u"mstsc"_s << u"h1,h2:4000"_s << QStringList{u"--address"_s, u"2"_s, u"--rdp-size"_s, u"1024*768"_s}
        << QList<bool>{false} << 1 << sizeSwitches(u"1024*768"_s) << u"rdp2"_s
        << QStringList{u"/v:h2:4000"_s, u"/u:"_s + u, u"/p:"_s + p, u"/w:1024"_s, u"/h:768"_s, u"/console"_s} << false;
}

// The same entry double-clicked in the main window (its dispatcher, then the address and RDP windows' clicks)
// and connected from the command line starts the same tool with the same argument vector and the same knock.
void TestCli::connectAsTheWindowDoes()
{
    QFETCH(QString, type);
    QFETCH(QString, addresses);
    QFETCH(QStringList, options);
    QFETCH(QList<bool>, windowAnswers);
    QFETCH(int, windowButton);
    QFETCH(QStringList, windowSwitches);
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(bool, knocks);

    ConnectHarness h;
    EntryRow e = ConnectTest::entry(u"target"_s, addresses, u"admin"_s, HostPassword);
    e.type = type;
    QVERIFY(h.prepare(SecurityLevel::Level3, {e}));
    h.session.vault->updateLoginMiao(h.session.vault->readLogin()->rowid, Knock);
    h.session.KnockPassword = Knock; // as the main window reads it at its start

    h.dialogs.questionAnswers = windowAnswers;
    for (const Dispatcher::Request &request : h.dispatcher.doubleClick(u"target"_s, type)) {
        if (request.kind == Dispatcher::Request::Kind::RdpOptions) {
            h.dispatcher.startRdp2(request.rdp, windowSwitches);
            continue;
        }
        if (const auto rdp =
                h.dispatcher.launch(request.type, request.addresses.at(windowButton), request.user, request.password))
            h.dispatcher.startRdp2(*rdp, windowSwitches);
    }
    QVERIFY(h.idle());
    QCOMPARE(h.launcher.started(), 1);
    QTRY_COMPARE(h.calls().size(), 1);
    const QList<ConnectTest::Call> window = h.calls();
    const QList<QByteArray> windowKnocks = h.datagrams();
    QFile::remove(h.logPath());

    CliUser user(h.dir.path());
    user.knockPort = h.router.localPort();
    const Result r = user.withPassword(QStringList{u"connect"_s, u"target"_s} + options);
    QCOMPARE(r.code, int(Cli::Done));
    // The command returns once its tool has started and its knock has left.
    QCOMPARE(user.launcher.started(), 1);
    QTRY_COMPARE(h.calls().size(), 1);
    const QList<ConnectTest::Call> cli = h.calls();
    const QList<QByteArray> cliKnocks = h.datagrams();

    QCOMPARE(cli.size(), 1);
    QCOMPARE(cli[0].tool, tool);
    QCOMPARE(cli[0].args, arguments);
    QCOMPARE(cli[0].cwd, h.canonicalAppDir());
    QCOMPARE(window.size(), 1);
    QCOMPARE(cli[0].tool, window[0].tool);
    QCOMPARE(cli[0].args, window[0].args);
    QCOMPARE(cliKnocks, windowKnocks);
    QCOMPARE(cliKnocks, knocks ? QList<QByteArray>{Knock.toUtf8()} : QList<QByteArray>{});
    // The background question is the command's own to answer; only several addresses leave a note.
    QVERIFY(!r.err.contains(ConnectTest::BackgroundQuestion));
    QCOMPARE(r.err.contains(u"条目有多个地址"_s), addresses.contains(u',') && !options.contains(u"--address"_s));
    QVERIFY(!r.out.contains(HostPassword) && !r.err.contains(HostPassword));
}

void TestCli::connectFailures_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("tool missing") << u"ssh"_s << u"10.0.0.1"_s << QStringList{u"winbox"_s} << QStringList{u"target"_s}
                                  << int(Cli::Failed) << u"当前目录没有找到putty,请将putty放在本程序同目录。"_s;
    QTest::newRow("tool cannot start") << u"winbox"_s << u"127.0.0.1"_s << QStringList{} << QStringList{u"target"_s}
                                       << int(Cli::Failed) << u"无法启动"_s;
    QTest::newRow("no such entry") << u"winbox"_s << u"127.0.0.1"_s << ConnectTest::AllTools << QStringList{u"Target"_s}
                                   << int(Cli::NotFound) << u"没有名为“Target”的条目。"_s;
    QTest::newRow("type of none of the four") << u"telnet"_s << u"127.0.0.1"_s << ConnectTest::AllTools
                                              << QStringList{u"target"_s} << int(Cli::Failed) << u"无法连接"_s;
    QTest::newRow("address beyond the list")
        << u"winbox"_s << u"a,b"_s << ConnectTest::AllTools << QStringList{u"target"_s, u"--address"_s, u"3"_s}
        << int(Cli::Usage) << u"只有 2 个地址可选"_s;
    QTest::newRow("fourth address is not offered")
        << u"winbox"_s << u"a,b,c,d"_s << ConnectTest::AllTools << QStringList{u"target"_s, u"--address"_s, u"4"_s}
        << int(Cli::Usage) << u"只有 3 个地址可选"_s;
}

void TestCli::connectFailures()
{
    QFETCH(QString, type);
    QFETCH(QString, addresses);
    QFETCH(QStringList, tools);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);

    ConnectHarness h;
    EntryRow e = ConnectTest::entry(u"target"_s, addresses, u"admin"_s, HostPassword);
    e.type = type;
    QVERIFY(h.prepare(SecurityLevel::Level3, {e}, tools));
    if (tools.isEmpty())
        h.addTool(u"winbox"_s, false); // there, but it will not run
    h.session.vault->updateLoginMiao(h.session.vault->readLogin()->rowid, Knock);

    CliUser user(h.dir.path());
    user.knockPort = h.router.localPort();
    const Result r = user.withPassword(QStringList{u"connect"_s} + arguments);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(user.launcher.started(), 0);
    if (code != Cli::Failed || !tools.isEmpty())
        QVERIFY(h.datagrams().isEmpty());
}

void TestCli::connectPipedIntoAReaderReturns()
{
    // `connect … 2>&1 | cat` ends when the command is done, not when the tool it started is closed: the tool holds
    // none of the command's standard channels.
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password,
                    {host(u"ssh-host"_s, u"127.0.0.1:22"_s, u"无"_s, u"0"_s, u"0"_s, u"ssh"_s)});
    const QString pidFile = dir.path() + u"tool.pid"_s;
    {
        QFile tool(dir.path() + u"putty"_s);
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'\nexec sleep 60\n");
        QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QProcess pipeline;
    pipeline.start(u"/bin/sh"_s,
                   {u"-c"_s,
                    u"printf '%s\\n' \"$3\" | \"$1\" --app-dir \"$2\" --password-stdin connect ssh-host 2>&1 | cat"_s,
                    u"sh"_s, QStringLiteral(KESTROVA_CLI_PATH), dir.path(), Password});
    // Held by the tool, the pipe would stay open for the tool's 60 s.
    QVERIFY(pipeline.waitForFinished(20000));
    QCOMPARE(pipeline.exitCode(), 0);
    QTRY_VERIFY(QFile::exists(pidFile));
    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const pid_t pid = f.readAll().trimmed().toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), 0); // still running
    ::kill(pid, SIGTERM);
}

void TestCli::addWithTheEditorsLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QString tooLong = Entries::TooLongText, incomplete = Entries::IncompleteText;
    QTest::newRow("name 64") << QString(64, u'名') << QStringList{} << u"pw"_s << QString();
    QTest::newRow("name 65") << QString(65, u'名') << QStringList{} << u"pw"_s << tooLong;
    QTest::newRow("address 128") << u"h"_s << QStringList{u"--address"_s, QString(128, u'a')} << u"pw"_s << QString();
    QTest::newRow("address 129") << u"h"_s << QStringList{u"--address"_s, QString(129, u'a')} << u"pw"_s << tooLong;
    QTest::newRow("user 128") << u"h"_s << QStringList{u"--user"_s, QString(128, u'u')} << u"pw"_s << QString();
    QTest::newRow("user 129") << u"h"_s << QStringList{u"--user"_s, QString(129, u'u')} << u"pw"_s << tooLong;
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
    QTest::newRow("quotes are text") << u"x' OR '1'='1"_s << QStringList{u"--remark"_s, u"\"; DROP TABLE data; --"_s}
                                     << u"pw'\""_s << QString();
}

void TestCli::addWithTheEditorsLimits()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QString, password);
    QFETCH(QString, message);

    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, {});
    CliUser user(dir.path());
    // The later of a repeated option counts, so each row overrides one of these.
    const QStringList base{u"add"_s,    name,      u"--address"_s, u"10.0.0.9"_s,
                           u"--user"_s, u"root"_s, u"--type"_s,    u"ssh"_s};
    const Result r = user.withPassword(base + options, password.toUtf8() + '\n');
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level3);
    if (!message.isEmpty()) {
        QCOMPARE(r.code, int(Cli::Usage));
        QCOMPARE(r.err.section(u'\n', 0, 0), message);
        QCOMPARE(v.db->readEntries().size(), size_t(0));
        return;
    }
    QCOMPARE(r.code, int(Cli::Done));
    Entries::Fields expected{name, u"10.0.0.9"_s, u"root"_s, password, u"无"_s, u"无"_s, u"无"_s, u"ssh"_s, u"无"_s};
    QString *targets[] = {&expected.ip,    &expected.user,   &expected.qq,
                          &expected.phone, &expected.remark, &expected.group};
    const QStringList names{u"--address"_s, u"--user"_s, u"--qq"_s, u"--phone"_s, u"--remark"_s, u"--group"_s};
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        *targets[names.indexOf(options[i])] = options[i + 1];
    QCOMPARE(v.load(name), std::optional(expected));
    // Star, its time and the recycle bin are left NULL, as the editor leaves them.
    const EntryRow row = v.rows(name).front();
    QVERIFY(row.star.isNull() && row.starTime.isNull() && row.recycled.isNull());
}

void TestCli::addExistingName()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password,
                    {host(u"core-router"_s, u"10.0.0.1"_s, u"无"_s, u"3"_s)});
    const auto before = TestVault::fileBytes(dir.dbPath());
    CliUser user(dir.path());
    const QStringList add{u"add"_s,    u"core-router"_s, u"--address"_s, u"10.1.1.1"_s,
                          u"--user"_s, u"root"_s,        u"--type"_s,    u"ssh"_s};
    const QString question = u"确定要修改用户core-router?修改后数据将无法恢复!"_s;

    Result r = user.withPassword(add, "new pw\n");
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY(r.err.contains(question));
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);

    user.hasTerminal = true;
    user.terminal.answers = {u"n"_s};
    r = user.withPassword(add, "new pw\n");
    QCOMPARE(r.code, int(Cli::Usage));
    QCOMPARE(user.terminal.prompts, QStringList{question + u" [y/N] "_s});
    QCOMPARE(user.terminal.echoes, QList<bool>{true});
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);

    user.hasTerminal = false;
    r = user.withPassword(add + QStringList{u"--yes"_s}, "new pw\n");
    QCOMPARE(r.code, int(Cli::Done));
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level3);
    QCOMPARE(v.rows(u"core-router"_s).size(), size_t(1));
    QCOMPARE(v.load(u"core-router"_s),
             std::optional(Entries::Fields{u"core-router"_s, u"10.1.1.1"_s, u"root"_s, u"new pw"_s, u"无"_s, u"无"_s,
                                           u"无"_s, u"ssh"_s, u"无"_s}));
    QCOMPARE(v.rows(u"core-router"_s).front().star, u"3"_s); // the overwrite keeps the star
}

void TestCli::editChangesOnlyWhatIsGiven()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    CliUser user(dir.path());
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level3);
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

    const auto before = TestVault::fileBytes(dir.dbPath());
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

void TestCli::remove_data()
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
void TestCli::remove()
{
    QFETCH(QStringList, options);
    QFETCH(bool, hasTerminal);
    QFETCH(QString, answer);
    QFETCH(int, code);

    TempAppDir dir;
    QList<EntryRow> entries = officeEntries();
    entries << host(u"edge-router"_s, u"10.9.9.9"_s);
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, entries);
    CliUser user(dir.path());
    user.hasTerminal = hasTerminal;
    if (!answer.isNull())
        user.terminal.answers = {answer};
    const Result r = user.withPassword(QStringList{u"rm"_s, u"edge-router"_s} + options);
    QCOMPARE(r.code, code);
    if (hasTerminal)
        QCOMPARE(user.terminal.prompts,
                 QStringList{u"确定要删除用户edge-router?删除后数据将无法恢复!"_s + u" [y/N] "_s});
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level3);
    QCOMPARE(v.rows(u"edge-router"_s).size(), size_t(code == Cli::Done ? 0 : 2));
    QCOMPARE(v.db->readEntries().size(), size_t(code == Cli::Done ? 4 : 6));

    const Result missing = user.withPassword({u"rm"_s, u"nobody"_s, u"--yes"_s});
    QCOMPARE(missing.code, int(Cli::NotFound));
}

void TestCli::starAndRecycle()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level1, Password, officeEntries());
    CliUser user(dir.path());
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level1);

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QCOMPARE(user.withPassword({u"star"_s, u"Edge-Switch"_s, u"purple"_s}).code, int(Cli::Done));
    EntryRow row = v.rows(u"Edge-Switch"_s).front();
    QCOMPARE(row.star, u"4"_s);
    const QDateTime at = QDateTime::fromString(row.starTime, u"yyyy-MM-dd HH:mm:ss"_s);
    QVERIFY(at >= before && at <= QDateTime::currentDateTime());
    QCOMPARE(user.withPassword({u"star"_s, u"Edge-Switch"_s, u"黑色"_s}).code, int(Cli::Done));
    row = v.rows(u"Edge-Switch"_s).front();
    QCOMPARE(row.star, u"0"_s);
    QCOMPARE(row.starTime, u""_s);
    QCOMPARE(user.withPassword({u"star"_s, u"nobody"_s, u"red"_s}).code, int(Cli::NotFound));

    Result r = user.withPassword({u"recycle"_s, u"Edge-Switch"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.out, u"已放入回收站：Edge-Switch\n"_s);
    QCOMPARE(v.rows(u"Edge-Switch"_s).front().recycled, u"1"_s);
    r = user.withPassword({u"recycle"_s, u"北京防火墙"_s});
    QCOMPARE(r.out, u"已移出回收站：北京防火墙\n"_s);
    QCOMPARE(v.rows(u"北京防火墙"_s).front().recycled, u"0"_s);
    QCOMPARE(listedNames(user.withPassword({u"list"_s}).out),
             (QStringList{u"core-router"_s, u"edge-router"_s, u"北京防火墙"_s}));
    QCOMPARE(user.withPassword({u"recycle"_s, u"nobody"_s}).code, int(Cli::NotFound));
}

void TestCli::exportThenImportIsLossless_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::newRow("from level 0") << SecurityLevel::Level0;
    QTest::newRow("from level 1") << SecurityLevel::Level1;
    QTest::newRow("from level 2") << SecurityLevel::Level2;
    QTest::newRow("from level 3") << SecurityLevel::Level3;
}

// Export, import into a fresh vault, export again: the same document, and the new vault reads as the old one
// did, every entry (stars, recycle bin, groups, address lists, empty and NULL values) and every note.
void TestCli::exportThenImportIsLossless()
{
    QFETCH(SecurityLevel, level);
    const QList<EntryRow> entries = TestVault::sampleEntries() + officeEntries();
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
    writeFile(file, exported.outBytes);

    TempAppDir target; // no vault yet: the first command makes one, as the window's first start does
    CliUser restorer(target.path());
    const QString initial = SignInHarness::initialPassword();
    const Result imported = restorer.run({u"--password-stdin"_s, u"import"_s, file}, initial.toUtf8() + '\n');
    QCOMPARE(imported.code, int(Cli::Done));
    QCOMPARE(imported.out, u"已导入 %1 个条目、3 条笔记。\n"_s.arg(entries.size()));

    const Result again = restorer.run({u"--password-stdin"_s, u"export"_s}, initial.toUtf8() + '\n');
    QCOMPARE(again.code, int(Cli::Done));
    QCOMPARE(again.outBytes, exported.outBytes);
    QCOMPARE(TestVault::readPlain(target.dbPath(), initial, SecurityLevel::Level3), entries);
    QCOMPARE(TestVault::readPlain(target.dbPath(), initial, SecurityLevel::Level3),
             TestVault::readPlain(source.dbPath(), Password, level));
    QCOMPARE(readNotes(target.dbPath(), initial, SecurityLevel::Level3), notes);
}

void TestCli::importConflicts()
{
    TempAppDir source;
    TestVault::make(source.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    addNotes(source.dbPath(), Password, SecurityLevel::Level3, {{u"巡检记录"_s, u"新的"_s}});
    CliUser owner(source.path());
    const QString file = source.path() + u"backup.json"_s;
    writeFile(file, owner.withPassword({u"export"_s}).outBytes);

    TempAppDir target;
    EntryRow mine = host(u"core-router"_s, u"192.168.0.1"_s, u"家"_s);
    TestVault::make(target.dbPath(), SecurityLevel::Level2, Password, {mine, host(u"only-mine"_s, u"192.168.0.2"_s)});
    addNotes(target.dbPath(), Password, SecurityLevel::Level2, {{u"巡检记录"_s, u"旧的"_s}});
    const auto before = TestVault::fileBytes(target.dbPath());
    CliUser user(target.path());

    Result r = user.withPassword({u"import"_s, file});
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY(r.err.contains(u"条目 core-router"_s));
    QVERIFY(r.err.contains(u"笔记 巡检记录"_s));
    QVERIFY(!r.err.contains(u"Edge-Switch"_s));
    QCOMPARE(TestVault::fileBytes(target.dbPath()), before);

    r = user.withPassword({u"import"_s, file, u"--overwrite"_s});
    QCOMPARE(r.code, int(Cli::Done));
    const QList<EntryRow> after = TestVault::readPlain(target.dbPath(), Password, SecurityLevel::Level2);
    QCOMPARE(after.size(), 6);
    QCOMPARE(after[0], host(u"only-mine"_s, u"192.168.0.2"_s));
    QCOMPARE(after.mid(1), officeEntries());
    QCOMPARE(readNotes(target.dbPath(), Password, SecurityLevel::Level2), (QList<Note>{{u"巡检记录"_s, u"新的"_s}}));
}

void TestCli::importRejectsBadFiles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");

    const QByteArray head = R"({"format": "kestrova-export", "version": 1, )";
    QTest::newRow("not JSON") << "{\"format\":"_ba << u"不是有效的 JSON"_s;
    QTest::newRow("another format") << R"({"format": "other", "version": 1, "entries": []})"_ba
                                    << u"不是本程序导出的文件"_s;
    QTest::newRow("another version") << R"({"format": "kestrova-export", "version": 2, "entries": []})"_ba
                                     << u"不是本程序导出的文件"_s;
    QTest::newRow("entries not a list") << head + R"("entries": {}})" << u"必须是数组"_s;
    QTest::newRow("unknown field") << head + R"("entries": [{"name": "a", "adress": "x"}]})" << u"“adress”"_s;
    QTest::newRow("a number") << head + R"("entries": [{"name": "a", "star": 1}]})" << u"必须是文本或 null"_s;
    // What the vault would give back changed: U+0000 (decryption drops it), a private-use point without bytes.
    QTest::newRow("a NUL character") << head + R"("entries": [{"name": "a\u0000b"}]})" << u"含有无法保存的字符"_s;
    QTest::newRow("no code page form") << head + R"("entries": [], "notes": [{"name": "n", "text": "\ue831"}]})"
                                       << u"第 1 条笔记的“text”"_s;
    QTest::newRow("an entry not an object") << head + R"("entries": ["a"]})" << u"第 1 个条目不是对象"_s;
    QTest::newRow("a bad note") << head + R"("entries": [], "notes": [{"name": "n", "body": "x"}]})"
                                << u"第 1 条笔记有未知的字段“body”"_s;
}

void TestCli::importRejectsBadFiles()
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

void TestCli::exportGuardsAndCsv()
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
    const QStringList lines = r.out.split(u"\r\n"_s);
    QCOMPARE(lines[0], u"name,address,user,password,qq,phone,remark,type,group,star,starTime,recycled"_s);
    QCOMPARE(lines[1],
             u"core-router,10.0.0.1:8291,admin,\"pa ss'w\"\"d%_\",123456,13800000000,机房 A 的主路由,winbox,无,1,"
             "2026-01-02 03:04:05,0"_s);
    QCOMPARE(
        lines[2],
        u"北京-核心交换机,\"192.168.1.2,192.168.1.3\",root,中文密码¥€𝄞,,,\"remark with\nnew line\",ssh,机房,0,,"_s);
}

void TestCli::exportRefusesUndecodableValue()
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
    QVERIFY(r.outBytes.isEmpty());
    QVERIFY(r.err.contains(u"无法用当前密匙解密"_s));
}

namespace {

const QString ImportFixtures = QStringLiteral(KESTROVA_IMPORT_FIXTURES) + u'/';

Entries::Fields fields(const QString &name, const QString &address, const QString &user, const QString &password,
                       const QString &type, const QString &group = u"无"_s, const QString &remark = u"无"_s)
{
    return {name, address, user, password, u"无"_s, u"无"_s, remark, type, group};
}

// Runs the real keepassxc-cli; false (and the test failed) when it does not do as asked.
bool keePassXc(const QStringList &arguments, const QByteArray &input)
{
    QProcess p;
    p.start(u"keepassxc-cli"_s, arguments);
    if (!p.waitForStarted(10000)) {
        qWarning("keepassxc-cli did not start: scripts/install-deps installs it (Debian keepassxc)");
        return false;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("keepassxc-cli %s: %s", qPrintable(arguments.join(u' ')), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A database made, filled and exported as CSV by keepassxc-cli itself: the file the password manager writes.
QString keePassXcExport(const QString &folder)
{
    const QString db = folder + u"hosts.kdbx"_s;
    const QByteArray dbPassword = "库 密码\n";
    struct Entry
    {
        QString path, user, password, url, notes;
    };
    const QList<Entry> entries{
        {u"win-跳板"_s, u"admin"_s, u"abc def"_s, u"rdp://win.example:3389"_s, {}},
        {u"router"_s, u"admin"_s, u"r0uter"_s, u"10.0.0.1:8291"_s, {}},
        {u"website"_s, u"me"_s, u"pw"_s, u"https://example.com/login"_s, {}},
        {u"no url"_s, u"me"_s, u"pw"_s, {}, {}},
        {u"服务器/北京/核心交换机"_s, u""_s, uR"(S3 "pw" 'x')"_s, u"ssh://root@10.0.0.5:2222"_s, u"多行\n备注"_s},
        {u"服务器/北京/v6"_s, u"root"_s, u"pw"_s, u"ssh://[2001:db8::2]:2222"_s, {}},
        {u"服务器/router"_s, u"root"_s, u"other"_s, u"ssh://10.0.0.6"_s, {}},
    };
    if (!keePassXc({u"db-create"_s, u"-q"_s, u"-p"_s, db}, dbPassword + dbPassword))
        return {};
    for (const QString &group : {u"服务器"_s, u"服务器/北京"_s})
        if (!keePassXc({u"mkdir"_s, u"-q"_s, db, group}, dbPassword))
            return {};
    for (const Entry &e : entries) {
        QStringList arguments{u"add"_s, u"-q"_s, u"-p"_s};
        if (!e.user.isEmpty())
            arguments << u"-u"_s << e.user;
        if (!e.url.isEmpty())
            arguments << u"--url"_s << e.url;
        if (!e.notes.isEmpty())
            arguments << u"--notes"_s << e.notes;
        if (!keePassXc(arguments + QStringList{db, e.path}, dbPassword + e.password.toUtf8() + '\n'))
            return {};
    }
    QProcess p;
    p.start(u"keepassxc-cli"_s, {u"export"_s, u"-q"_s, u"-f"_s, u"csv"_s, db});
    p.write(dbPassword);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QString csv = folder + u"hosts-keepassxc.csv"_s;
    QFile f(csv);
    if (!f.open(QIODevice::WriteOnly) || f.write(p.readAllStandardOutput()) <= 0)
        return {};
    return csv;
}

} // namespace

void TestCli::importFromOtherTools_data()
{
    QTest::addColumn<QString>("format");
    // in the fixtures; "<keepassxc>": made by keepassxc-cli; "<remmina…>": the remmina folder
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("answers"); // the lines after the master password
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QList<Entries::Fields>>("stored");

    QTest::newRow("ssh-config, passwords asked")
        << u"ssh-config"_s << u"ssh_config"_s << QStringList{u"--ask-missing"_s}
        << "pa ss\"word'1\n中文 密码\nv6 密码\n\nx y\n"_ba << SecurityLevel::Level3
        << u"添加\tbastion\t203.0.113.10:2222\tssh\t无\n"
           "添加\t北京-核心\t10.1.0.1\tssh\t无\n"
           "添加\tdb-v6\t2001:db8::15\tssh\t无\n"
           "跳过\tweb 01\t没有密码：没有给出密码\tssh_config:24\n"
           "添加\tnouser\t10.1.0.9\tssh\t无\n"
           "跳过\tcore-router\t已存在：名称已存在（用 --overwrite 覆盖）\tssh_config:31\n"
           "已添加 4 个，覆盖 0 个，跳过 2 个（没有密码 1，已存在 1）。\n"_s
        << QList<Entries::Fields>{fields(u"bastion"_s, u"203.0.113.10:2222"_s, u"运维"_s, u"pa ss\"word'1"_s, u"ssh"_s),
                                  fields(u"北京-核心"_s, u"10.1.0.1"_s, u"root"_s, u"中文 密码"_s, u"ssh"_s),
                                  fields(u"db-v6"_s, u"2001:db8::15"_s, u"postgres"_s, u"v6 密码"_s, u"ssh"_s),
                                  fields(u"nouser"_s, u"10.1.0.9"_s, u"admin"_s, u"x y"_s, u"ssh"_s)};
    QTest::newRow("ssh-config, overwrite, into a group")
        << u"ssh-config"_s << u"ssh_config"_s
        << QStringList{u"--ask-missing"_s, u"--overwrite"_s, u"--group"_s, u"机房"_s}
        << "密码 一\n密码 二\n密码 三\n密码 四\n密码 五\n密码 六\n"_ba << SecurityLevel::Level1
        << u"添加\tbastion\t203.0.113.10:2222\tssh\t机房\n"
           "添加\t北京-核心\t10.1.0.1\tssh\t机房\n"
           "添加\tdb-v6\t2001:db8::15\tssh\t机房\n"
           "添加\tweb 01\tweb01.example.com\tssh\t机房\n"
           "添加\tnouser\t10.1.0.9\tssh\t机房\n"
           "覆盖\tcore-router\t10.0.0.99:8291\tssh\t机房\n"
           "已添加 5 个，覆盖 1 个，跳过 0 个。\n"_s
        << QList<Entries::Fields>{
               fields(u"bastion"_s, u"203.0.113.10:2222"_s, u"运维"_s, u"密码 一"_s, u"ssh"_s, u"机房"_s),
               fields(u"北京-核心"_s, u"10.1.0.1"_s, u"root"_s, u"密码 二"_s, u"ssh"_s, u"机房"_s),
               fields(u"db-v6"_s, u"2001:db8::15"_s, u"postgres"_s, u"密码 三"_s, u"ssh"_s, u"机房"_s),
               fields(u"web 01"_s, u"web01.example.com"_s, u"admin"_s, u"密码 四"_s, u"ssh"_s, u"机房"_s),
               fields(u"nouser"_s, u"10.1.0.9"_s, u"admin"_s, u"密码 五"_s, u"ssh"_s, u"机房"_s),
               fields(u"core-router"_s, u"10.0.0.99:8291"_s, u"admin"_s, u"密码 六"_s, u"ssh"_s, u"机房"_s)};
    QTest::newRow("ssh-config, no passwords: nothing to store")
        << u"ssh-config"_s << u"ssh_config"_s << QStringList{} << QByteArray() << SecurityLevel::Level3
        << u"跳过\tbastion\t没有密码：来源里没有密码（用 --ask-missing 提供）\tssh_config:8\n"
           "跳过\t北京-核心\t没有密码：来源里没有密码（用 --ask-missing 提供）\tssh_config:14\n"
           "跳过\tdb-v6\t没有密码：来源里没有密码（用 --ask-missing 提供）\tssh_config:20\n"
           "跳过\tweb 01\t没有密码：来源里没有密码（用 --ask-missing 提供）\tssh_config:24\n"
           "跳过\tnouser\t没有密码：来源里没有密码（用 --ask-missing 提供）\tssh_config:28\n"
           "跳过\tcore-router\t已存在：名称已存在（用 --overwrite 覆盖）\tssh_config:31\n"
           "已添加 0 个，覆盖 0 个，跳过 6 个（没有密码 5，已存在 1）。\n"_s
        << QList<Entries::Fields>{};

    QTest::newRow("putty-sessions")
        << u"putty-sessions"_s << u"putty/sessions"_s << QStringList{u"--ask-missing"_s}
        << "web pw\n路由 密码\"\nedge'pw\nv6 pw\n"_ba << SecurityLevel::Level2
        << u"添加\t北京 web\tweb.example.cn:22022\tssh\t无\n"
           "添加\t机房 路由器\t192.168.88.1\tssh\t无\n"
           "跳过\tbad v6\t值无效：地址 10:0:0:1:8291 含有冒号，但不是 IPv6 地址\tbad%20v6\n"
           "添加\tedge-sw\t10.2.0.2:2200\tssh\t无\n"
           "跳过\tserial-console\t不支持的协议：协议 serial 不能连接\tserial-console\n"
           "跳过\ttelnet-box\t不支持的协议：协议 telnet 不能连接\ttelnet-box\n"
           "添加\tv6 host\tfe80::1\tssh\t无\n"
           "已添加 4 个，覆盖 0 个，跳过 3 个（值无效 1，不支持的协议 2）。\n"_s
        << QList<Entries::Fields>{fields(u"北京 web"_s, u"web.example.cn:22022"_s, u"deploy"_s, u"web pw"_s, u"ssh"_s),
                                  fields(u"机房 路由器"_s, u"192.168.88.1"_s, u"admin"_s, u"路由 密码\""_s, u"ssh"_s),
                                  fields(u"edge-sw"_s, u"10.2.0.2:2200"_s, u"root"_s, u"edge'pw"_s, u"ssh"_s),
                                  fields(u"v6 host"_s, u"fe80::1"_s, u"root"_s, u"v6 pw"_s, u"ssh"_s)};

    QTest::newRow("our own csv")
        << u"csv"_s << u"hosts.csv"_s << QStringList{} << QByteArray() << SecurityLevel::Level0
        << u"跳过\tcore-router\t已存在：名称已存在（用 --overwrite 覆盖）\thosts.csv:2\n"
           "添加\t北京-核心交换机\t192.168.1.2,192.168.1.3\tssh\t机房\n"
           "添加\t远程桌面\twin.example.cn:3390\tmstsc\t办公室\n"
           "跳过\tno-password\t没有密码：来源里没有密码（用 --ask-missing 提供）\thosts.csv:6\n"
           "跳过\ttelnet-box\t值无效：类型“telnet”不是 winbox、winbox3、ssh、mstsc 之一（用 --type "
           "指定）\thosts.csv:7\n"
           "跳过\tv6-in-csv\t没有地址：没有地址\thosts.csv:8\n"
           "跳过\t北京-核心交换机\t已存在：与前面的一条同名，只导入第一条\thosts.csv:9\n"
           "跳过\tpua-box\t值无效：填写内容含有无法保存的字符！取消操作！\thosts.csv:10\n"
           "跳过\tbad-star\t值无效：星标“9”不是 0 到 5\thosts.csv:11\n"
           "已添加 2 个，覆盖 0 个，跳过 7 个（已存在 2，没有密码 1，值无效 3，没有地址 1）。\n"_s
        << QList<Entries::Fields>{{u"北京-核心交换机"_s, u"192.168.1.2,192.168.1.3"_s, u"root"_s, u"中文密码¥€𝄞"_s,
                                   u"无"_s, u"无"_s, u"remark with\nnew line"_s, u"ssh"_s, u"机房"_s},
                                  fields(u"远程桌面"_s, u"win.example.cn:3390"_s, u"administrator"_s, u"P@ss, word"_s,
                                         u"mstsc"_s, u"办公室"_s)};

    QTest::newRow("keepassxc-csv") << u"keepassxc-csv"_s << u"<keepassxc>"_s << QStringList{u"--type"_s, u"winbox"_s}
                                   << QByteArray() << SecurityLevel::Level3
                                   << u"添加\twin-跳板\twin.example\tmstsc\t无\n"
                                      "添加\trouter\t10.0.0.1:8291\twinbox\t无\n"
                                      "跳过\twebsite\t不支持的协议：协议 https 不能连接\thosts-keepassxc.csv:4\n"
                                      "跳过\tno url\t没有地址：没有地址\thosts-keepassxc.csv:5\n"
                                      "跳过\trouter\t已存在：与前面的一条同名，只导入第一条\thosts-keepassxc.csv:6\n"
                                      "添加\t核心交换机\t10.0.0.5:2222\tssh\t服务器/北京\n"
                                      "添加\tv6\t[2001:db8::2]:2222\tssh\t服务器/北京\n"
                                      "已添加 4 个，覆盖 0 个，跳过 3 个（不支持的协议 1，没有地址 1，已存在 1）。\n"_s
                                   << QList<Entries::Fields>{
                                          fields(u"win-跳板"_s, u"win.example"_s, u"admin"_s, u"abc def"_s, u"mstsc"_s),
                                          fields(u"router"_s, u"10.0.0.1:8291"_s, u"admin"_s, u"r0uter"_s, u"winbox"_s),
                                          fields(u"核心交换机"_s, u"10.0.0.5:2222"_s, u"root"_s, uR"(S3 "pw" 'x')"_s,
                                                 u"ssh"_s, u"服务器/北京"_s, u"多行\n备注"_s),
                                          fields(u"v6"_s, u"[2001:db8::2]:2222"_s, u"root"_s, u"pw"_s, u"ssh"_s,
                                                 u"服务器/北京"_s)};

    // Profiles Remmina 1.4.29 saved (its editor driven under Xvfb, or --update-profile), their passwords encrypted
    // with the remmina.pref beside them, rdp-old's with another machine's; keyring's while the desktop keyring ran.
    const QString vnc = u"跳过\tvnc-box\t不支持的协议：协议 VNC 不能连接\tvnc-box.remmina:4\n"_s;
    const QString notThisSecret = u"值无效：密码无法用 remmina.pref 的密钥解密（不是用这个密钥加密的）"_s;
    QTest::newRow("remmina, keyring password asked")
        << u"remmina"_s << u"<remmina>"_s << QStringList{u"--ask-missing"_s} << "堡垒 \"密码\"\n"_ba
        << SecurityLevel::Level2
        << u"添加\t堡垒机\tbastion.example.cn\tmstsc\t无\n"
           "添加\t财务-PC\t10.0.0.7\tmstsc\t无\n"
           "添加\t远程桌面-北京 办公室\twin.example.cn:3390\tmstsc\t办公室\n"
           "跳过\t旧机器\t"_s +
               notThisSecret +
               u"\trdp-old.remmina:2\n"
               "添加\tv6-桌面\t[2001:db8::5]:3390\tmstsc\t无\n"
               "添加\t北京-核心\t10.1.0.1:2222\tssh\t机房/北京\n"
               "添加\tv6-ssh\tfe80::1\tssh\t无\n"_s +
               vnc + u"已添加 6 个，覆盖 0 个，跳过 2 个（值无效 1，不支持的协议 1）。\n"_s
        << QList<Entries::Fields>{
               fields(u"堡垒机"_s, u"bastion.example.cn"_s, u"ops"_s, u"堡垒 \"密码\""_s, u"mstsc"_s),
               fields(u"财务-PC"_s, u"10.0.0.7"_s, uR"(FIN\张三)"_s, u"12345678"_s, u"mstsc"_s),
               fields(u"远程桌面-北京 办公室"_s, u"win.example.cn:3390"_s, u"administrator"_s, uR"(P@ss "x" 'y' z)"_s,
                      u"mstsc"_s, u"办公室"_s),
               fields(u"v6-桌面"_s, u"[2001:db8::5]:3390"_s, u"admin"_s, u"v6pw"_s, u"mstsc"_s),
               fields(u"北京-核心"_s, u"10.1.0.1:2222"_s, u"root"_s, uR"(中文 密码"')"_s, u"ssh"_s, u"机房/北京"_s),
               fields(u"v6-ssh"_s, u"fe80::1"_s, u"root"_s, u"v6sshpw"_s, u"ssh"_s)};
    QTest::newRow("remmina, the settings' remmina.pref comes first")
        << u"remmina"_s << u"<remmina, another secret>"_s << QStringList{} << QByteArray() << SecurityLevel::Level3
        << u"跳过\t堡垒机\t没有密码：来源里没有密码（用 --ask-missing 提供）\tkeyring.remmina:2\n"
           "跳过\t财务-PC\t"_s +
               notThisSecret + u"\trdp-default-port.remmina:2\n跳过\t远程桌面-北京 办公室\t"_s + notThisSecret +
               u"\trdp-office.remmina:12\n添加\t旧机器\t10.0.0.8\tmstsc\t无\n跳过\tv6-桌面\t"_s + notThisSecret +
               u"\trdp-v6.remmina:2\n跳过\t北京-核心\t"_s + notThisSecret + u"\tssh-core.remmina:4\n跳过\tv6-ssh\t"_s +
               notThisSecret + u"\tssh-v6.remmina:4\n"_s + vnc +
               u"已添加 1 个，覆盖 0 个，跳过 7 个（没有密码 1，值无效 5，不支持的协议 1）。\n"_s
        << QList<Entries::Fields>{fields(u"旧机器"_s, u"10.0.0.8"_s, u"admin"_s, u"old machine pw"_s, u"mstsc"_s)};
}

// Each format's realistic file into a vault that has entries already: the plan and summary as the user reads
// them, then every stored value read back at the vault's level. No password appears in what is shown.
void TestCli::importFromOtherTools()
{
    QFETCH(QString, format);
    QFETCH(QString, path);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, answers);
    QFETCH(SecurityLevel, level);
    QFETCH(QString, out);
    QFETCH(QList<Entries::Fields>, stored);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), level, Password, officeEntries());
    // Remmina's profiles are read with the remmina.pref of the user's settings if there is one (HOME is the test
    // case's own, without one).
    QString prefUsed;
    if (path.startsWith(u"<remmina"_s)) {
        prefUsed = ImportFixtures + u"remmina/remmina.pref"_s;
        if (path.contains(u"another secret"_s)) {
            const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/remmina/"_s;
            QVERIFY(QDir().mkpath(settings));
            prefUsed = settings + u"remmina.pref"_s;
            QVERIFY(QFile::copy(ImportFixtures + u"remmina-other.pref"_s, prefUsed));
        }
        path = ImportFixtures + u"remmina"_s;
    }
    if (path == u"<keepassxc>"_s) {
        path = keePassXcExport(dir.path());
        QVERIFY(!path.isEmpty());
    } else if (!path.startsWith(ImportFixtures)) {
        path = ImportFixtures + path;
    }
    CliUser user(dir.path());
    const Result r = user.withPassword(QStringList{u"import"_s, u"--from"_s, format, path} + options, answers);
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.out, out);
    QCOMPARE(r.unread, qint64(0));
    if (!prefUsed.isEmpty())
        QCOMPARE(r.err, u"密码用 %1 里的密钥解密。\n"_s.arg(prefUsed));
    for (const Entries::Fields &f : stored) {
        QVERIFY2(!r.out.contains(f.password) && !r.err.contains(f.password), qPrintable(f.password));
        OpenVault v(dir.dbPath(), Password, level);
        QCOMPARE(v.load(f.name), f);
        QCOMPARE(v.rows(f.name).size(), size_t(1));
    }
    const QList<EntryRow> after = TestVault::readPlain(dir.dbPath(), Password, level);
    const qsizetype overwritten = r.out.count(u"\n覆盖\t"_s) + (r.out.startsWith(u"覆盖\t"_s) ? 1 : 0);
    QCOMPARE(after.size(), officeEntries().size() + stored.size() - overwritten);
    // An overwrite changes what the editor edits; the star stays.
    const auto core =
        std::find_if(after.begin(), after.end(), [](const EntryRow &e) { return e.name == u"core-router"_s; });
    QVERIFY(core != after.end());
    QCOMPARE(core->star, u"1"_s);
}

void TestCli::importRefusesOptions_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("skipped"); // the plan line of the hostile entry

    const QString option = u"-oProxyCommand=nohup${IFS}id>/tmp/out"_s;
    const QString badAddress = u"跳过\tevil\t值无效：地址“%1”不是主机名或 IP 地址（端口为 1-65535）！取消操作！\t%2"_s;
    QTest::newRow("ssh-config, an option as the host name")
        << u"ssh-config"_s
        << ("Host good\n  HostName 10.0.0.1\n  User root\nHost evil\n  User root\n  HostName " + option.toUtf8() + "\n")
        << badAddress.arg(option.toLower(), u"ssh_config:4"_s); // ssh writes a host name in lower case
    QTest::newRow("csv, an option as the address")
        << u"csv"_s
        << ("name,address,user,password,qq,phone,remark,type,group\n"
            "good,10.0.0.1,root,pw,无,无,无,ssh,无\n"
            "evil,-oProxyCommand=nohup sh -c id>/tmp/o,root,pw,无,无,无,ssh,无\n"_ba)
        << badAddress.arg(u"-oProxyCommand=nohup sh -c id>/tmp/o"_s, u"hosts.csv:3"_s);
    QTest::newRow("csv, an option as the user")
        << u"csv"_s
        << ("name,address,user,password,qq,phone,remark,type,group\n"
            "good,10.0.0.1,root,pw,无,无,无,ssh,无\n"
            "evil,10.0.0.2,-oProxyCommand=id,pw,无,无,无,ssh,无\n"_ba)
        << u"跳过\tevil\t值无效：用户名不能以“-”开头！取消操作！\thosts.csv:3"_s;
}

// A file written to hurt: a value that ssh, PuTTY or WinBox would read as an option is skipped with its reason,
// and the rest is imported.
void TestCli::importRefusesOptions()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, file);
    QFETCH(QString, skipped);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, {});
    const QString path = dir.path() + (format == u"csv"_s ? u"hosts.csv"_s : u"ssh_config"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    CliUser user(dir.path());
    const Result r = user.withPassword({u"import"_s, u"--from"_s, format, path, u"--ask-missing"_s}, "pw\n");
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY2(r.out.split(u'\n').contains(skipped), qPrintable(r.out));
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level3);
    QCOMPARE(v.rows(u"evil"_s).size(), size_t(0));
    QCOMPARE(v.rows(u"good"_s).size(), size_t(1));
}

// The dry run lists what the real run would do, asks for no entry password and leaves the file as it was.
void TestCli::importFromDryRunWritesNothing()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    const auto before = TestVault::fileBytes(dir.dbPath());
    CliUser user(dir.path());
    const QStringList arguments{u"import"_s,        u"--from"_s,   u"ssh-config"_s, ImportFixtures + u"ssh_config"_s,
                                u"--ask-missing"_s, u"--dry-run"_s};
    const Result r = user.withPassword(arguments, "never read\n"_ba);
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.out, u"添加\tbastion\t203.0.113.10:2222\tssh\t无\t（将询问密码）\n"
                    "添加\t北京-核心\t10.1.0.1\tssh\t无\t（将询问密码）\n"
                    "添加\tdb-v6\t2001:db8::15\tssh\t无\t（将询问密码）\n"
                    "添加\tweb 01\tweb01.example.com\tssh\t无\t（将询问密码）\n"
                    "添加\tnouser\t10.1.0.9\tssh\t无\t（将询问密码）\n"
                    "跳过\tcore-router\t已存在：名称已存在（用 --overwrite 覆盖）\tssh_config:31\n"
                    "试运行，没有写入：将添加 5 个，覆盖 0 个，跳过 1 个（已存在 1）。\n"_s);
    // What was left out on purpose is said, on standard error.
    QCOMPARE(r.err, u"ssh_config:2：Include ~/.ssh/config.d/* 未读取，只导入本文件。\n"
                    "ssh_config:8：Host bastion 跳板机 有多个名称，以 bastion 导入。\n"
                    "ssh_config:39：Match 块未导入。\n"_s);
    QCOMPARE(r.unread, qint64(11));
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

void TestCli::importResolvesHostsAsSshDoes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("imported");       // in the plan's order
    QTest::addColumn<QStringList>("sshRefusesName"); // a name ssh takes from no command line; the vault keeps it
    QTest::addColumn<QStringList>("invalid");        // left out as invalid, ssh refuses them too

    QTest::newRow("a block for each host")
        << u"ssh_config"_s
        << QStringList{u"bastion"_s, u"北京-核心"_s, u"db-v6"_s, u"web 01"_s, u"nouser"_s, u"core-router"_s}
        << QStringList{u"web 01"_s} << QStringList{};
    QTest::newRow("values from every block that matches")
        << u"ssh_config_patterns"_s
        << QStringList{u"db-01"_s, u"db-02"_s, u"web1"_s, u"web9"_s, u"Web3"_s, u"legacy"_s, u"direct"_s}
        << QStringList{} << QStringList{u"broken"_s};
}

// Each imported host has the address, port and user the real `ssh -G` prints for its name, and its plan line
// says when ssh would go through a jump host or a proxy command.
void TestCli::importResolvesHostsAsSshDoes()
{
    QFETCH(QString, file);
    QFETCH(QStringList, imported);
    QFETCH(QStringList, sshRefusesName);
    QFETCH(QStringList, invalid);
    const QString path = ImportFixtures + file;
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, {});
    CliUser user(dir.path());
    const Result r = user.withPassword({u"import"_s, u"--from"_s, u"ssh-config"_s, path, u"--ask-missing"_s},
                                       QByteArray("pw\n").repeated(imported.size()));
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(r.unread, qint64(0));
    const QList<EntryRow> stored = TestVault::readPlain(dir.dbPath(), Password, SecurityLevel::Level3);
    QStringList names;
    for (const EntryRow &e : stored)
        names << e.name;
    QCOMPARE(names, imported);

    const auto sshG = [&path](const QString &name, QHash<QString, QString> &said) {
        QProcess ssh;
        ssh.start(u"ssh"_s, {u"-G"_s, u"-F"_s, path, u"--"_s, name});
        ssh.closeWriteChannel();
        if (!ssh.waitForFinished(10000))
            return -1;
        for (const QString &line : QString::fromUtf8(ssh.readAllStandardOutput()).split(u'\n'))
            said.insert(line.section(u' ', 0, 0), line.section(u' ', 1));
        return ssh.exitStatus() == QProcess::NormalExit ? ssh.exitCode() : -1;
    };
    const QStringList lines = r.out.split(u'\n');
    for (const EntryRow &e : stored) {
        QHash<QString, QString> said;
        const int code = sshG(e.name, said);
        if (sshRefusesName.contains(e.name)) {
            QVERIFY2(code > 0, qPrintable(e.name));
            continue;
        }
        QCOMPARE(code, 0);
        const Connection::Address address = Connection::parseAddress(e.ip, u"22"_s);
        QCOMPARE(address.host, said.value(u"hostname"_s));
        QCOMPARE(address.port, said.value(u"port"_s));
        QCOMPARE(e.user, said.value(u"user"_s));
        const QStringList line =
            lines.filter(QRegularExpression(u"^添加\\t"_s + QRegularExpression::escape(e.name) + u"\\t"_s));
        QCOMPARE(line.size(), 1);
        QString note;
        if (said.contains(u"proxyjump"_s))
            note = u"\t（未导入 ProxyJump %1：本程序还不能经跳板机连接，将直接连接）"_s.arg(said.value(u"proxyjump"_s));
        else if (said.contains(u"proxycommand"_s))
            note = u"\t（未导入 ProxyCommand %1：本程序还不能经代理命令连接，将直接连接）"_s.arg(
                said.value(u"proxycommand"_s));
        QCOMPARE(line[0].section(u'\t', 5), note.mid(1));
    }
    for (const QString &name : invalid) {
        QVERIFY2(lines.filter(QRegularExpression(u"^跳过\\t"_s + name + u"\\t值无效："_s)).size() == 1,
                 qPrintable(r.out));
        QHash<QString, QString> said;
        QVERIFY2(sshG(name, said) > 0, qPrintable(name));
    }
}

void TestCli::importRefusesSourcesNoRealOneReaches_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");    // the file, or the folder's files are file1, file2, ...
    QTest::addColumn<int>("files");       // 0: a single file
    QTest::addColumn<int>("bytes");       // each file's size
    QTest::addColumn<QString>("message"); // %1: the folder; none: the source is read

    const int mib = 1024 * 1024;
    QTest::newRow("ssh config of more than 4 MiB")
        << u"ssh-config"_s << u"config"_s << 0 << 4 * mib + 1
        << u"config：文件大于 4 MiB，不像是真实的配置或导出文件，没有读取。"_s;
    QTest::newRow("ssh config of 4 MiB is read") << u"ssh-config"_s << u"config"_s << 0 << 4 * mib << QString();
    QTest::newRow("csv of more than 4 MiB") << u"csv"_s << u"hosts.csv"_s << 0 << 4 * mib + 1
                                            << u"hosts.csv：文件大于 4 MiB，不像是真实的配置或导出文件，没有读取。"_s;
    QTest::newRow("a PuTTY session of more than 4 MiB")
        << u"putty-sessions"_s << u"sessions"_s << 1 << 4 * mib + 1
        << u"file1：文件大于 4 MiB，不像是真实的配置或导出文件，没有读取。"_s;
    QTest::newRow("more than 5000 PuTTY sessions")
        << u"putty-sessions"_s << u"sessions"_s << 5001 << 20
        << u"%1：文件夹里的文件多于 5000 个，不像是真实的会话文件夹，没有读取。"_s;
    QTest::newRow("Remmina profiles of more than 32 MiB together")
        << u"remmina"_s << u"remmina"_s << 9 << 4 * mib
        << u"%1：文件夹里的文件合计大于 32 MiB，不像是真实的会话文件夹，没有读取。"_s;
}

// A source no real tool writes (a file of many MB, a folder of thousands of files) is refused before it is read
// whole, naming the file or folder; nothing is asked or written. Just under the limits a source is read.
void TestCli::importRefusesSourcesNoRealOneReaches()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(int, files);
    QFETCH(int, bytes);
    QFETCH(QString, message);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    const auto before = TestVault::fileBytes(dir.dbPath());
    const QString source = dir.path() + file;
    // Files of comment lines: what the reader would take for a real one but for its size.
    const QByteArray comment = format == u"remmina"_s ? "[remmina]\n" : format == u"csv"_s ? "" : "#\n";
    const auto fill = [&](const QString &path, qsizetype size) {
        QByteArray content = comment + QByteArray(size - comment.size(), '#');
        writeFile(path, content);
    };
    if (files == 0) {
        fill(source, bytes);
    } else {
        QVERIFY(QDir().mkpath(source));
        for (int n = 1; n <= files; ++n)
            fill(source + u"/file%1%2"_s.arg(n).arg(format == u"remmina"_s ? u".remmina"_s : QString()), bytes);
    }
    CliUser user(dir.path());
    const Result r = user.withPassword({u"import"_s, u"--from"_s, format, source, u"--dry-run"_s});
    if (message.isEmpty()) {
        QCOMPARE(r.code, int(Cli::Done));
        QCOMPARE(r.out, u"试运行，没有写入：将添加 0 个，覆盖 0 个，跳过 0 个。\n"_s);
        return;
    }
    QCOMPARE(r.code, int(Cli::Usage));
    if (message.startsWith(u"%1"_s))
        message = message.arg(source);
    QCOMPARE(r.err, message + u"没有导入任何内容。\n"_s);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.unread, qint64(PasswordLine.size()));
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

// Every host of an ssh config is matched against every wildcard block: a small file of many hosts each under
// a wildcard block of its own would take hours. It is refused as no real config, after a bounded effort.
void TestCli::importRefusesAConfigMadeToTakeHours()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, {});
    QByteArray config;
    for (int n = 0; n < 50000; ++n)
        config += "Host h" + QByteArray::number(n) + " *z*y*\n  User u\n";
    const QString path = dir.path() + u"config"_s;
    writeFile(path, config);
    CliUser user(dir.path());
    const Result r = user.withPassword({u"import"_s, u"--from"_s, u"ssh-config"_s, path, u"--dry-run"_s});
    QCOMPARE(r.code, int(Cli::Usage));
    QCOMPARE(r.err, u"config：主机和 Host 模式多得不像是真实的配置，没有读取。没有导入任何内容。\n"_s);
    QVERIFY(r.out.isEmpty());
}

// Another program adds a name while the import asks for the passwords: the write is refused as a whole, and what
// the user reads says so instead of a plan of entries that were never added.
void TestCli::importOfANameAddedMeanwhileAddsNothing()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, {});
    CliUser user(dir.path());
    user.hasTerminal = true;
    user.terminal.answers =
        QStringList{Password, u"pw one"_s, u"pw two"_s, u"pw three"_s, u"pw four"_s, u"pw five"_s, u"pw six"_s};
    std::optional<QByteArray> changed;
    user.terminal.whileAsking = [&](const QString &prompt) {
        if (prompt != u"“db-v6”的密码（留空则跳过）："_s)
            return;
        CliUser other(dir.path());
        const Result added = other.withPassword(
            {u"add"_s, u"bastion"_s, u"--address"_s, u"10.0.0.1"_s, u"--user"_s, u"root"_s, u"--type"_s, u"ssh"_s},
            "pw\n");
        QCOMPARE(added.code, int(Cli::Done));
        changed = TestVault::fileBytes(dir.dbPath());
    };
    const Result r =
        user.run({u"import"_s, u"--from"_s, u"ssh-config"_s, ImportFixtures + u"ssh_config"_s, u"--ask-missing"_s});
    QVERIFY(changed);
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.endsWith(u"导入期间这些名称已被添加，没有导入任何内容：bastion\n"_s), qPrintable(r.err));
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), changed);
}

// Our CSV export read back into another vault at another level: what the editor edits arrives unchanged, and so
// do the star and the recycle bin.
void TestCli::csvExportImportsBack()
{
    TempAppDir source;
    TestVault::make(source.dbPath(), SecurityLevel::Level1, Password, officeEntries());
    CliUser owner(source.path());
    const Result exported = owner.withPassword({u"export"_s, u"--format"_s, u"csv"_s});
    QCOMPARE(exported.code, int(Cli::Done));
    const QString file = source.path() + u"hosts.csv"_s;
    writeFile(file, exported.outBytes);

    TempAppDir target;
    TestVault::make(target.dbPath(), SecurityLevel::Level3, Password, {});
    CliUser user(target.path());
    const Result r = user.withPassword({u"import"_s, u"--from"_s, u"csv"_s, file});
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY2(r.out.endsWith(u"已添加 4 个，覆盖 0 个，跳过 1 个（没有地址 1）。\n"_s), qPrintable(r.out));
    OpenVault from(source.dbPath(), Password, SecurityLevel::Level1);
    OpenVault to(target.dbPath(), Password, SecurityLevel::Level3);
    for (const QString &name : {u"core-router"_s, u"Edge-Switch"_s, u"edge-router"_s, u"北京防火墙"_s}) {
        QVERIFY(to.load(name).has_value());
        QCOMPARE(to.load(name), from.load(name));
        // The star, its time and the recycle bin come along (none stays none).
        const EntryRow was = from.rows(name).front(), is = to.rows(name).front();
        QCOMPARE(is.star, was.star);
        QCOMPARE(is.starTime, was.starTime);
        QCOMPARE(is.recycled, was.recycled);
    }
    QVERIFY(!to.load(u"no-address"_s));
}

// A name the vault holds twice: --overwrite writes over the first row, as an edit does; the second stays.
void TestCli::importOverwritesTheFirstOfTwins()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level2, Password,
                    {host(u"twin"_s, u"10.0.0.1"_s), host(u"twin"_s, u"10.0.0.2"_s)});
    const QString file = dir.path() + u"twin.csv"_s;
    writeFile(file, "name,address,user,password,qq,phone,remark,type,group\r\ntwin,10.9.9.9,root,new pw,,,,ssh,无\r\n");
    CliUser user(dir.path());
    const Result r = user.withPassword({u"import"_s, u"--from"_s, u"csv"_s, file, u"--overwrite"_s});
    QCOMPARE(r.code, int(Cli::Done));
    QVERIFY2(r.out.endsWith(u"已添加 0 个，覆盖 1 个，跳过 0 个。\n"_s), qPrintable(r.out));
    OpenVault v(dir.dbPath(), Password, SecurityLevel::Level2);
    const std::vector<EntryRow> rows = v.rows(u"twin"_s);
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(v.keys.DecryptField(Column::IP, rows[0].ip), std::optional(u"10.9.9.9"_s));
    QCOMPARE(v.keys.DecryptField(Column::IP, rows[1].ip), std::optional(u"10.0.0.2"_s));
}

void TestCli::importFromRejectsDamagedFiles_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file"); // written into a fresh folder; the import reads its first part for a folder
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("ssh: quote not closed")
        << u"ssh-config"_s << u"ssh_config"_s << "Host a\n    HostName \"10.0.0.1\n"_ba
        << u"ssh_config:2：引号没有闭合。"_s;
    QTest::newRow("ssh: port not a number")
        << u"ssh-config"_s << u"ssh_config"_s << "Host a\n  HostName b\n\n  Port 99999\n"_ba
        << u"ssh_config:4：Port 的值 99999 不是端口号。"_s;
    QTest::newRow("ssh: keyword without value")
        << u"ssh-config"_s << u"ssh_config"_s << "Host a\nHostName\n"_ba << u"ssh_config:2：HostName 后面没有值。"_s;
    QTest::newRow("ssh: a terminal escape in a value is not passed on")
        << u"ssh-config"_s << u"ssh_config"_s << "Host a\n  Port \x1b]0;owned\x07\n"_ba
        << u"ssh_config:2：Port 的值 \\u001b]0;owned\\u0007 不是端口号。"_s;
    QTest::newRow("ssh: not UTF-8") << u"ssh-config"_s << u"ssh_config"_s << "Host a\n  User \xff\xfe\n"_ba
                                    << u"ssh_config:2：不是 UTF-8 文本。"_s;
    QTest::newRow("putty: a line without =")
        << u"putty-sessions"_s << u"sessions/router"_s << "HostName=10.0.0.1\nPortNumber=22\n\x01\x02garbage\n"_ba
        << u"router:3：不是“键=值”的行。"_s;
    QTest::newRow("putty: port not a number")
        << u"putty-sessions"_s << u"sessions/router"_s << "HostName=10.0.0.1\nPortNumber=2two\n"_ba
        << u"router:2：PortNumber 的值 2two 不是端口号。"_s;
    QTest::newRow("putty: name not encoded as PuTTY does")
        << u"putty-sessions"_s << u"sessions/my%2"_s << "HostName=10.0.0.1\n"_ba
        << u"my%2：文件名不是 PuTTY 会话的名称（% 编码无效）。"_s;
    QTest::newRow("putty: a file, not the folder")
        << u"putty-sessions"_s << u"sessions"_s << "HostName=10.0.0.1\n"_ba << u"不是文件夹"_s;
    const QByteArray header = "name,address,user,password,qq,phone,remark,type,group,star,starTime,recycled\r\n";
    QTest::newRow("csv: quote not closed")
        << u"csv"_s << u"hosts.csv"_s << header + "a,10.0.0.1,u,p,,,,ssh,无,0,,0\r\nb,\"10.0.0.2,u,p\r\n"_ba
        << u"hosts.csv:3：引号没有闭合。"_s;
    QTest::newRow("csv: fields missing") << u"csv"_s << u"hosts.csv"_s << header + "a,10.0.0.1,u\r\n"_ba
                                         << u"hosts.csv:2：有 3 个字段，表头有 12 个。"_s;
    QTest::newRow("csv: another header") << u"csv"_s << u"hosts.csv"_s << "名称,地址\r\na,b\r\n"_ba
                                         << u"hosts.csv:1：不是本程序 CSV 导出的表头：缺少列“name”。"_s;
    QTest::newRow("csv: empty") << u"csv"_s << u"hosts.csv"_s << QByteArray() << u"hosts.csv：文件是空的，没有表头。"_s;
    const QByteArray kpHeader = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                                "\"Last Modified\",\"Created\"\n";
    QTest::newRow("keepassxc: text after a closing quote")
        << u"keepassxc-csv"_s << u"k.csv"_s
        << kpHeader + "\"Root\",\"a\"b,\"u\",\"p\",\"ssh://h\",\"\",\"\",\"0\",\"\",\"\"\n"_ba
        << u"k.csv:2：引号闭合之后还有字符。"_s;
    QTest::newRow("keepassxc: not its header")
        << u"keepassxc-csv"_s << u"k.csv"_s << "\"Group\",\"Title\",\"Username\",\"Password\"\n"_ba
        << u"k.csv:1：不是 KeePassXC CSV 导出的表头：缺少列“URL”。"_s;
    QTest::newRow("remmina: a line that is no setting")
        << u"remmina"_s << u"remmina/a.remmina"_s << "[remmina]\nname=a\n# ok\n\nserver 10.0.0.1\n"_ba
        << u"a.remmina:5：不是“键=值”、“[组名]”或注释的行。"_s;
    QTest::newRow("remmina: no [remmina] group")
        << u"remmina"_s << u"remmina/a.remmina"_s << "[remmina_pref]\nname=a\n"_ba
        << u"a.remmina：没有 [remmina] 组，不是 Remmina 的连接配置。"_s;
    QTest::newRow("remmina: a setting before the group")
        << u"remmina"_s << u"remmina/a.remmina"_s << "name=a\n[remmina]\n"_ba
        << u"a.remmina:1：第一个“[组名]”之前就有设置。"_s;
    QTest::newRow("remmina: an escape GLib does not know")
        << u"remmina"_s << u"remmina/a.remmina"_s << "[remmina]\nname=a\\sb\nserver=h\\q\n"_ba
        << u"a.remmina:3：值中的转义“\\q”无效。"_s;
    QTest::newRow("remmina: not UTF-8") << u"remmina"_s << u"remmina/a.remmina"_s << "[remmina]\nname=\xff\n"_ba
                                        << u"a.remmina:2：不是 UTF-8 文本。"_s;
    QTest::newRow("remmina: a file, not the folder")
        << u"remmina"_s << u"remmina"_s << "[remmina]\nname=a\n"_ba << u"不是文件夹"_s;
}

// A file that is not what its format writes: the file and line named, exit 1, nothing asked and nothing written.
void TestCli::importFromRejectsDamagedFiles()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    const auto before = TestVault::fileBytes(dir.dbPath());
    const QString folder = dir.path() + u"source/"_s;
    QVERIFY(QDir().mkpath(QFileInfo(folder + file).path()));
    writeFile(folder + file, bytes);
    CliUser user(dir.path());
    const Result r = user.withPassword({u"import"_s, u"--from"_s, format, folder + file.section(u'/', 0, 0)});
    QCOMPARE(r.code, int(Cli::Usage));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.err.contains(u"没有导入任何内容"_s), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.unread, qint64(PasswordLine.size()));
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

void TestCli::passwd_data()
{
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("windowOpen");

    const QByteArray current = Password.toUtf8() + '\n';
    // Blanks before, inside and after it are part of the password.
    QTest::newRow("changed") << current + "  N3w Secret! \n  N3w Secret! \n"
                             << int(Cli::Done) << u"密码修改成功！"_s << false;
    // The window would go on writing under the old keys: the change waits until it is closed.
    QTest::newRow("window open") << current + "N3w Secret!\nN3w Secret!\n"
                                 << int(Cli::Failed) << u"窗口程序正在使用该数据文件，请先关闭它再修改密码。"_s << true;
    QTest::newRow("wrong current") << "Adm1n#Kestrov\nN3w Secret!\nN3w Secret!\n"_ba << int(Cli::Locked)
                                   << u"旧密码输入错误！"_s << false;
    QTest::newRow("new ones differ") << current + "N3w Secret!\nN3w Secret?\n"
                                     << int(Cli::Usage) << u"新密码2次输入不相同，修改密码失败！"_s << false;
    QTest::newRow("new one too short") << current + "short\nshort\n"
                                       << int(Cli::Usage) << u"密码长度必须大于等于8位！"_s << false;
    QTest::newRow("answers run out") << current << int(Cli::Usage) << u"密码长度必须大于等于8位！"_s << false;
}

// The window's change with its messages; afterwards only the new password opens the vault, which reads the same.
void TestCli::passwd()
{
    QFETCH(QByteArray, answers);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, windowOpen);
    const QString newPassword = u"  N3w Secret! "_s; // stored as typed
    const QList<Note> notes{{u"巡检记录"_s, u"机房温度 23℃"_s}};

    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    addNotes(dir.dbPath(), Password, SecurityLevel::Level3, notes);
    const auto before = TestVault::fileBytes(dir.dbPath());
    CliUser user(dir.path());
    SingleInstance window(dir.path());
    if (windowOpen)
        QVERIFY(window.tryLock());
    const Result r = user.withPassword({u"passwd"_s}, answers);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    if (code != Cli::Done) {
        QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
        return;
    }
    QCOMPARE(user.withPassword({u"list"_s}).code, int(Cli::Locked));
    QCOMPARE(user.run({u"--password-stdin"_s, u"list"_s}, "N3wSecret!\n").code, int(Cli::Locked));
    const Result list = user.run({u"--password-stdin"_s, u"list"_s}, newPassword.toUtf8() + '\n');
    QCOMPARE(list.code, int(Cli::Done));
    QCOMPARE(listedNames(list.out).size(), 3);
    QCOMPARE(TestVault::readPlain(dir.dbPath(), newPassword, SecurityLevel::Level3), officeEntries());
    QCOMPARE(readNotes(dir.dbPath(), newPassword, SecurityLevel::Level3), notes);
}

void TestCli::secondPasswdNamesTheFirst()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, officeEntries());
    const QString newPassword = u"N3wSecret!"_s;
    CliUser first(dir.path());
    first.hasTerminal = true;
    first.terminal.answers = {Password, Password, newPassword, newPassword};
    std::optional<Result> second;
    first.terminal.whileAsking = [&](const QString &prompt) {
        if (prompt == u"输入新密码："_s)
            second = CliUser(dir.path()).withPassword({u"passwd"_s}, PasswordLine + PasswordLine);
    };
    const Result r = first.run({u"passwd"_s});
    QVERIFY(second);
    QCOMPARE(second->code, int(Cli::Failed));
    QVERIFY2(second->err.contains(u"另一个 passwd 命令正在修改这个数据文件的主密码"_s), qPrintable(second->err));
    QCOMPARE(r.code, int(Cli::Done));
    QCOMPARE(TestVault::readPlain(dir.dbPath(), newPassword, SecurityLevel::Level3), officeEntries());
}

void TestCli::oldSchemaNeedsTheWindowsUpgrade()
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
    for (const QStringList &command : {QStringList{u"list"_s}, QStringList{u"passwd"_s}}) {
        const Result r = user.withPassword(command);
        QCOMPARE(r.code, int(Cli::Failed));
        QVERIFY2(r.err.contains(u"用窗口程序打开它，在登录窗口按 F1 升级"_s), qPrintable(r.err));
        QVERIFY2(!r.err.contains(u"请按F1继续"_s), qPrintable(r.err));
        QCOMPARE(r.unread, qint64(PasswordLine.size())); // nothing asked for
    }
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

// Another program (the window, say) in the middle of a write: the command waits for it instead of failing.
void TestCli::laterWriterWaitsForTheOther()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, {});
    auto other = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword());
    auto transaction = other->transaction();
    OpenVault view(dir.dbPath(), Password, SecurityLevel::Level3);
    other->insertEntry(TestVault::encrypt(view.keys, host(u"from-the-window"_s, u"10.0.0.1"_s)));

    std::atomic<int> code{-1};
    const QString appDir = dir.path();
    std::thread command([&code, appDir] {
        CliUser user(appDir);
        code = user.withPassword({u"add"_s, u"from-the-command"_s, u"--address"_s, u"10.0.0.2"_s, u"--user"_s,
                                  u"root"_s, u"--type"_s, u"ssh"_s},
                                 "pw\n")
                   .code;
    });
    QThread::msleep(1500);
    const int early = code;
    transaction->commit();
    command.join();
    QCOMPARE(early, -1); // still waiting, not failed
    QCOMPARE(code.load(), int(Cli::Done));
    QCOMPARE(view.db->readEntries().size(), size_t(2));
    QVERIFY(view.load(u"from-the-command"_s));
}

void TestCli::writeRacingAPasswordChange_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("slowPrompt"); // while this is being answered, `passwd` runs elsewhere
    QTest::addColumn<QString>("refusal");
    const QStringList newHost{u"add"_s,    u"new-host"_s, u"--address"_s, u"10.1.1.1"_s,
                              u"--user"_s, u"root"_s,     u"--type"_s,    u"ssh"_s};
    const QString changed = u"主密码已被修改，请重新启动程序。"_s;
    QTest::newRow("add") << newHost << QStringList{Password, HostPassword} << u"条目密码："_s << changed;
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

void TestCli::writeRacingAPasswordChange()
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
        TestVault::changePassword(dir.dbPath(), Password, newPassword);
        changed = TestVault::fileBytes(dir.dbPath());
    };
    const Result r = user.run(arguments);
    QVERIFY2(changed, "the slow prompt was never asked");
    QCOMPARE(r.code, int(Cli::Locked));
    QVERIFY2(r.err.endsWith(refusal + u'\n'), qPrintable(r.err));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    // Nothing was stored under the old keys: every entry reads with the new password, as it was.
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), changed);
    QCOMPARE(TestVault::readPlain(dir.dbPath(), newPassword, SecurityLevel::Level3), officeEntries());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cliimport.moc"
