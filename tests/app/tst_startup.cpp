/*
 * Checks the program's start, from the choice of its folder to the opening of the vault in it. The
 * folder tests call AppPaths with a made-up executable folder and environment, the vault tests
 * drive a Session through setAppDir and openVault and compare file hashes, and the last test runs
 * the built program as a separate process. Environment variables belong to the whole test process,
 * so a test that changes them here holds an EnvGuard until it ends.
 */
#include "BuildSettings.h"
#include "core/session/AppPaths.h"
#include "core/session/Session.h"
#include "support/TestVault.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// Lets a Reason travel through QTest's data table, where addColumn and QFETCH need a known
// metatype.
Q_DECLARE_METATYPE(AppPaths::Reason)

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs the slots by name: appDir_data fills the table, then appDir runs once for each
    // of its rows. Renaming one without the other breaks the pair.
    void appDir_data();
    void appDir();
    void existingDataFolderIsLeftAsItIs();
    void dataFolderThatCannotBeMadeIsReported();
    void firstStartCreatesVaultSecondLeavesIt();
    void unreadableVaultIsReportedAndKept_data();
    void unreadableVaultIsReportedAndKept();
    void helpAndVersionOpenNoWindow_data();
    void helpAndVersionOpenNoWindow();
};

namespace {

// Sets or unsets an environment variable for a test's lifetime, then puts back what was there.
class EnvGuard
{
public:
    // A null value unsets the variable, an empty one sets it to nothing. The name is kept as a
    // pointer, so it must outlive the guard, as a string literal does.
    EnvGuard(const char *name, const QString &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~EnvGuard()
    {
        // m_old is empty both for a variable that was unset and for one set to nothing; m_had
        // tells the two apart.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Qt reports the owner's rights and, in the User flags, those of the running user. The test
// process and the folder's owner are the same user, so a folder with mode 0700 shows both sets.
QFileDevice::Permissions ownerOnly()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
           QFileDevice::WriteUser | QFileDevice::ExeUser;
}

} // namespace

void TestStartup::appDir_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("vaultBesideExe");
    QTest::addColumn<QString>("dataHome"); // XDG_DATA_HOME: "DATA" (absolute), a relative path, or null: unset
    QTest::addColumn<bool>("hasHome");
    // "EXE", "OTHER", "DATA/kestrova", "HOME/.local/share/kestrova", or "" for an error
    QTest::addColumn<QString>("expected");
    QTest::addColumn<AppPaths::Reason>("reason");

    const QString data = QStringLiteral("DATA");
    // A default-constructed QString is null, which EnvGuard takes as "unset the variable".
    const QString unset;
    using R = AppPaths::Reason;
    QTest::newRow("--app-dir DIR wins over a vault beside the executable")
        << QStringList{"kestrova", "--app-dir", "OTHER"} << true << data << true << "OTHER" << R::Option;
    QTest::newRow("--app-dir=DIR wins over the data folder")
        << QStringList{"kestrova", "--app-dir=OTHER"} << false << data << true << "OTHER" << R::Option;
    QTest::newRow("other arguments are left alone") << QStringList{"kestrova", "-style", "x", "--app-dir", "OTHER"}
                                                    << false << data << true << "OTHER" << R::Option;
    // In this row and the next a usable data folder is at hand, yet the result is an error: a
    // faulty option does not fall back to another choice.
    QTest::newRow("missing DIR") << QStringList{"kestrova", "--app-dir"} << false << data << true << "" << R::Option;
    QTest::newRow("DIR does not exist") << QStringList{"kestrova", "--app-dir", "OTHER/missing"} << false << data
                                        << true << "" << R::Option;
    // The vault beside the executable would make this start portable, but an option given without
    // a folder still counts as the user's choice and is refused.
    QTest::newRow("empty DIR") << QStringList{"kestrova", "--app-dir="} << true << data << true << "" << R::Option;
    QTest::newRow("vault beside the executable: portable")
        << QStringList{"kestrova"} << true << data << true << "EXE" << R::Portable;
    QTest::newRow("no vault beside the executable: XDG_DATA_HOME")
        << QStringList{"kestrova"} << false << data << true << "DATA/kestrova" << R::DataFolder;
    QTest::newRow("XDG_DATA_HOME unset: ~/.local/share")
        << QStringList{"kestrova"} << false << unset << true << "HOME/.local/share/kestrova" << R::DataFolder;
    // The XDG base directory rules accept absolute paths only, so a relative one is treated as if
    // it were unset.
    QTest::newRow("XDG_DATA_HOME relative: ignored")
        << QStringList{"kestrova"} << false << QStringLiteral("relative/data") << true << "HOME/.local/share/kestrova"
        << R::DataFolder;
    QTest::newRow("neither XDG_DATA_HOME nor HOME")
        << QStringList{"kestrova"} << false << unset << false << "" << R::DataFolder;
}

// The rule decides without touching the disk; only the start makes the data folder, owner-only, with the parents
// it lacks, and nothing for the other choices.
void TestStartup::appDir()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, vaultBesideExe);
    QFETCH(QString, dataHome);
    QFETCH(bool, hasHome);
    QFETCH(QString, expected);
    QFETCH(AppPaths::Reason, reason);
    TempAppDir exe, other, user;
    // absolutePath gives no trailing slash, so the subfolders below can be appended with one and
    // the expected folder can get its own at the end.
    const QString exeDir = QDir(exe.path()).absolutePath();
    const QString otherDir = QDir(other.path()).absolutePath();
    const QString home = QDir(user.path()).absolutePath() + QStringLiteral("/home");
    const QString dataDir = QDir(user.path()).absolutePath() + QStringLiteral("/data");
    // Only home is made beforehand. dataDir and home/.local do not exist yet, so finding one later
    // shows that the start made it.
    QVERIFY(QDir().mkpath(home));
    // Replaces inside each argument, so "--app-dir=OTHER" and "OTHER/missing" are filled in as
    // well as a plain "OTHER".
    arguments.replaceInStrings(QStringLiteral("OTHER"), otherDir);
    // An empty file is enough: the choice of the portable folder depends on the vault being there,
    // not on what it holds.
    if (vaultBesideExe) {
        QFile vault(exe.dbPath());
        QVERIFY(vault.open(QIODevice::WriteOnly));
    }
    EnvGuard xdg("XDG_DATA_HOME", dataHome == QLatin1String("DATA") ? dataDir : dataHome);
    EnvGuard homeGuard("HOME", hasHome ? home : QString());

    QString error;
    const auto choice = AppPaths::choose(arguments, exeDir, &error);
    const auto startDir = AppPaths::appDir(arguments, exeDir, &error);
    // A refused start must give a reason and leave no folder behind, neither under HOME nor at
    // XDG_DATA_HOME.
    if (expected.isEmpty()) {
        QVERIFY(!choice);
        QVERIFY(!startDir);
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local")));
        QVERIFY(!QFileInfo::exists(dataDir));
        return;
    }
    QVERIFY2(choice && startDir, qPrintable(error));
    QString want = expected;
    want.replace(QStringLiteral("EXE"), exeDir)
        .replace(QStringLiteral("OTHER"), otherDir)
        .replace(QStringLiteral("DATA"), dataDir)
        .replace(QStringLiteral("HOME"), home);
    // The chosen folder ends in a slash, so a file name can be appended to it directly.
    want += u'/';
    QCOMPARE(choice->dir, want);
    QCOMPARE(choice->reason, reason);
    QCOMPARE(*startDir, want);

    // At most one of the two places may appear: dataDir for an absolute XDG_DATA_HOME, home/.local
    // when that is unset or relative. For --app-dir and the portable start both comparisons expect
    // false.
    QCOMPARE(QFileInfo(dataDir).exists(), reason == AppPaths::Reason::DataFolder && dataHome == QLatin1String("DATA"));
    QCOMPARE(QFileInfo(home + QStringLiteral("/.local")).exists(),
             reason == AppPaths::Reason::DataFolder && dataHome != QLatin1String("DATA"));
    if (reason == AppPaths::Reason::DataFolder) {
        // Every folder the start made is its owner's alone.
        const QString existing = dataHome == QLatin1String("DATA") ? QFileInfo(dataDir).path() : home;
        QString made = want;
        // Climbs from the chosen folder to the one that existed before: for DATA it checks
        // data/kestrova, then data, and stops at the user folder. Each step is a parent of the
        // last, so comparing lengths is enough to end the loop.
        while (made.size() > existing.size()) {
            QVERIFY(QFileInfo(made).isDir());
            QCOMPARE(QFileInfo(made).permissions(), ownerOnly());
            // cleanPath drops the trailing slash first; without that, path() would return the same
            // folder again instead of its parent.
            made = QFileInfo(QDir::cleanPath(made)).path();
        }
    }
}

// A data folder the user has made already keeps the modes they gave it.
void TestStartup::existingDataFolderIsLeftAsItIs()
{
    TempAppDir exe, user;
    const QString dataDir = QDir(user.path()).absolutePath() + QStringLiteral("/data/kestrova");
    QVERIFY(QDir().mkpath(dataDir));
    // The group rights differ from what the start gives a folder of its own, so a start that reset
    // the modes would show in the last comparison.
    const QFileDevice::Permissions open = ownerOnly() | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    QVERIFY(QFile::setPermissions(dataDir, open));
    EnvGuard xdg("XDG_DATA_HOME", QFileInfo(dataDir).path());
    QString error;
    const auto dir = AppPaths::appDir({QStringLiteral("kestrova")}, QDir(exe.path()).absolutePath(), &error);
    QVERIFY2(dir, qPrintable(error));
    QCOMPARE(*dir, dataDir + u'/');
    QCOMPARE(QFileInfo(dataDir).permissions(), open);
}

// A file where the data folder should be is reported, not replaced.
void TestStartup::dataFolderThatCannotBeMadeIsReported()
{
    // With a plain file at "data", the folder "data/kestrova" cannot be made, whatever rights the
    // user running the test has.
    TempAppDir exe, user;
    const QString blocker = QDir(user.path()).absolutePath() + QStringLiteral("/data");
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    EnvGuard xdg("XDG_DATA_HOME", blocker);
    QString error;
    QVERIFY(!AppPaths::appDir({QStringLiteral("kestrova")}, QDir(exe.path()).absolutePath(), &error));
    // The message has to name the folder that was wanted, not just the file in its way.
    QVERIFY2(error.contains(blocker + QStringLiteral("/kestrova")), qPrintable(error));
    QVERIFY(QFileInfo(blocker).isFile());
}

// Empty when the file cannot be opened; a real SHA-256 hash has 32 bytes, so a non-empty result
// also shows that the file is there.
static QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void TestStartup::firstStartCreatesVaultSecondLeavesIt()
{
    TempAppDir dir;
    {
        // The inner scope ends this session before the file is hashed, so the hash is taken from a
        // vault that is no longer in use.
        Session session;
        session.setAppDir(dir.path());
        QCOMPARE(session.DbPath, dir.path() + QStringLiteral("data.mdb"));
        session.openVault();
        QVERIFY(session.vault->TableExists(QStringLiteral("login")));
    }
    const QByteArray before = fileHash(dir.dbPath());
    QVERIFY(!before.isEmpty());
    {
        Session session;
        session.setAppDir(dir.path());
        session.openVault();
        const auto login = session.vault->readLogin();
        QVERIFY(login);
        QCOMPARE(login->miao, QStringLiteral(""));
        const QString initial = QString::fromUtf16(BuildSettings::InitialPassword);
        QVERIFY(SealedLogin::isSealed(login->passwd));
        // A new vault opens with the built-in initial password and starts at level 4, with a
        // sealed check value rather than one of the older forms.
        QCOMPARE(session.keys.SignIn(initial, login->passwd).level, std::optional(SecurityLevel::Level4));
    }
    // Opening an existing vault, reading its login row and signing in must not change a single
    // byte of it.
    QCOMPARE(fileHash(dir.dbPath()), before);
}

void TestStartup::unreadableVaultIsReportedAndKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a database") << QByteArray(4096, 'x');
    // SQLite reads a file shorter than its header as an empty database, which would then be offered an upgrade.
    QTest::newRow("one byte") << QByteArray(1, '\x5a');
}

void TestStartup::unreadableVaultIsReportedAndKept()
{
    QFETCH(QByteArray, bytes);
    TempAppDir dir;
    {
        // The scope closes the file, so all bytes are on disk before they are hashed and opened as
        // a vault.
        QFile f(dir.dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QByteArray before = fileHash(dir.dbPath());
    Session session;
    session.setAppDir(dir.path());
    try {
        session.openVault();
        // QFAIL records the failure and returns from the test; reaching this line means openVault
        // did not throw.
        QFAIL("a damaged vault was opened");
    } catch (const VaultError &e) {
        // The user learns which file is damaged, but the database password must not slip into a
        // message shown on screen.
        QVERIFY(e.text().contains(QStringLiteral("data.mdb")));
        QVERIFY(!e.text().contains(session.DbPassword));
    }
    // The damaged file is kept byte for byte, neither repaired nor replaced by a new vault, so its
    // owner can still try to recover it.
    QCOMPARE(fileHash(dir.dbPath()), before);
}

void TestStartup::helpAndVersionOpenNoWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out"); // the beginning of what is printed

    const QString version = QStringLiteral("kestrova %1\n").arg(QString::fromUtf16(BuildSettings::FullVersion));
    const QString usage = QStringLiteral("用法：kestrova [--app-dir 目录]\n");
    QTest::newRow("--version") << QStringList{"--version"} << version;
    QTest::newRow("--help") << QStringList{"--help"} << usage;
    QTest::newRow("-h") << QStringList{"-h"} << usage;
    // The folder does not exist, which would be an error for a normal start; --version is answered
    // all the same.
    QTest::newRow("after --app-dir") << QStringList{"--app-dir", "/no/such/folder", "--version"} << version;
}

// The window program answers --help and --version on standard output and ends: no display is asked for (a
// platform that does not exist would end the start with an error), and no data folder is made.
void TestStartup::helpAndVersionOpenNoWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    TempAppDir user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    // Neither folder is made here, so anything found below them at the end would come from the
    // program.
    env.insert(QStringLiteral("HOME"), user.path() + QStringLiteral("home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), user.path() + QStringLiteral("data"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KESTROVA_PROGRAM_PATH), arguments);
    // Closes the program's standard input, so a read from it would end at once instead of waiting.
    program.closeWriteChannel();
    // Also false when the program could not be started at all, so a wrong path fails here.
    QVERIFY(program.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString printed = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(printed.startsWith(out), qPrintable(printed));
    // Standard error must stay empty too: a start that got as far as loading the missing platform
    // would complain there.
    QCOMPARE(program.readAllStandardError(), QByteArray());
    QVERIFY(!QFileInfo::exists(user.path() + QStringLiteral("data/kestrova")));
    QVERIFY(!QFileInfo::exists(user.path() + QStringLiteral("home/.local")));
}

// Runs the tests under a QCoreApplication, so they need no display. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
