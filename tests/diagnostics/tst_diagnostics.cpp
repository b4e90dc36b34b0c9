/*
 * Checks that the program's log categories stay silent until someone switches them on, and that
 * with all of them on no password, token or key reaches the log. A message handler copies the
 * kestrova lines into a list; the connect and sign-in tests run whole flows while that list fills,
 * look for the events they expect, and search for the secrets last. The expected events matter as
 * much as the secrets, because an empty log would pass the secrecy check by itself. The target
 * list is reached through one global pointer, so only one collector can be active at a time.
 */
#include "core/connect/ToolFinder.h"
#include "core/signin/YubiKeyProgramming.h"
#include "core/signin/YubiKeyWatchdog.h"
#include "platform/KeyringTrustStore.h"
#include "platform/Logging.h"
#include "platform/SimulatedYubiKey.h"
#include "support/ConnectHarness.h"
#include "support/EntryBuilder.h"
#include "support/MemoryTrustStore.h"
#include "support/SignInHarness.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Every line our categories write while a Capture lives, as "category: message".
QStringList *captured = nullptr;

// Qt calls this for messages of all categories once it is installed. Lines outside kestrova are
// dropped and not handed on to the former handler, so warnings from Qt itself stay unseen while a
// Capture lives.
void keep(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    const QString category = QString::fromLatin1(context.category);
    if (captured && category.startsWith(u"kestrova."_s))
        captured->append(category + u": "_s + message);
}

// Switches every category on, as QT_LOGGING_RULES="kestrova.*=true" does, and keeps what they write.
class Capture
{
public:
    // The list becomes the target before the handler goes in, so keep has a place to write from
    // the first message on.
    Capture()
    {
        captured = &lines;
        m_old = qInstallMessageHandler(keep);
        QLoggingCategory::setFilterRules(u"kestrova.*=true"_s);
    }
    // Runs as well when a failing check returns early from a test, so neither the handler nor a
    // pointer to the dead list survives it. The empty rule string takes back the rule set in the
    // constructor.
    ~Capture()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_old);
        captured = nullptr;
    }
    // The destructor undoes global state, so the end of a copy would stop the capturing while the
    // first object still lives.
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    QString text() const { return lines.join(u'\n'); }
    // The colon is part of the prefix, so a category does not match a longer one that begins with
    // the same letters.
    bool wrote(const QString &category) const
    {
        return std::any_of(lines.cbegin(), lines.cend(),
                           [&category](const QString &l) { return l.startsWith(category + u": "_s); });
    }

    QStringList lines;

private:
    QtMessageHandler m_old = nullptr;
};

// Fails the test when the log holds any of the secrets (empty ones hold nothing).
void expectNoSecret(const Capture &log, const QStringList &secrets)
{
    // Any text contains the empty string, so a key that a session does not hold would fail the
    // test if it were not skipped.
    for (const QString &secret : secrets)
        if (!secret.isEmpty())
            QVERIFY2(!log.text().contains(secret), qPrintable(u"a secret was logged:\n"_s + log.text()));
}

// The keys a signed-in session holds, and the vault's own password.
QStringList keysOf(const Session &session)
{
    // Takes the values as they are at the time of the call, so it has to run after the sign-in and
    // before the session goes out of scope.
    return {session.keys.DataKey, session.keys.LoginKey, session.keys.ShuffledKey, session.keys.DerivedKey,
            session.YubiKeyKey,   session.DbPassword,    session.MachineKey};
}

// The interpreter line is added here, so body begins with the first command. The file is closed
// before the permissions change, which means the script is complete by the time it can be run.
void writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Opening a file write-only empties it first, so state replaces all that was there and is not
// merged with it.
void writeKey(const QString &path, const QByteArray &state)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(state);
}

// Returns the first match, or a null string when the file cannot be opened or has no such line.
// For the line "key=ab" and the name "key", mid(4) gives "ab".
QString keyValue(const QString &path, const QString &name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (line.startsWith(name + u'='))
            return line.mid(name.size() + 1);
    return QString();
}

} // namespace

class TestDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void silentByDefault();
    void maskedArguments_data();
    void maskedArguments();
    void connectLogsNoSecret_data();
    void connectLogsNoSecret();
    void signInLogsNoSecret();
};

// Qt Test runs this once before the other test functions, so the variable is in place before
// anything connects to the session bus.
void TestDiagnostics::initTestCase()
{
    // The keyring is asked for the token: never the user's own, whoever runs this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(QDir::tempPath()) + "/kestrova-no-bus");
}

// A user who switched nothing on sees nothing: our lines are debug and info only.
void TestDiagnostics::silentByDefault()
{
    // Rules from the environment change what the categories let through, so the default could not
    // be observed.
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES is set for this run");
    for (const QLoggingCategory *category : {&logConnect(), &logKeyring(), &logYubiKey(), &logVault()}) {
        QVERIFY2(!category->isDebugEnabled(), category->categoryName());
        QVERIFY2(!category->isInfoEnabled(), category->categoryName());
    }
    // A Capture would switch the categories on, so the handler is installed by hand and the rules
    // are left alone. An empty list then means that the categories held both lines back.
    QStringList lines;
    captured = &lines;
    const QtMessageHandler old = qInstallMessageHandler(keep);
    qCInfo(logConnect) << "an event";
    qCDebug(logVault) << "a detail";
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // captured pointing at a local that is gone.
    qInstallMessageHandler(old);
    captured = nullptr;
    QCOMPARE(lines, QStringList());
}

void TestDiagnostics::maskedArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QStringList>("logged");

    // A space, a quote and a Chinese character: the secret has to be found as it stands in the
    // argument, with no quoting or splitting applied.
    const QString s = u"p w\"d 中"_s;
    QTest::newRow("a value of its own") << QStringList{u"-l"_s, u"admin"_s, u"-pw"_s, s} << QStringList{s}
                                        << QStringList{u"-l"_s, u"admin"_s, u"-pw"_s, u"***"_s};
    // Only the value behind "/p:" is replaced, so the log still tells which switch was used.
    QTest::newRow("a switch with its value") << QStringList{u"/u:admin"_s, u"/p:"_s + s, u"/f"_s} << QStringList{s}
                                             << QStringList{u"/u:admin"_s, u"/p:***"_s, u"/f"_s};
    // The secret has text on both sides and is no plain switch value, so the whole argument is
    // masked.
    QTest::newRow("inside another value")
        << QStringList{u"admin:"_s + s + u"@host"_s} << QStringList{s} << QStringList{u"***"_s};
    // Masking "x" alone would leave "/p:***", but the second secret "p:x" reaches into the switch,
    // so nothing of the argument may remain.
    QTest::newRow("a switch that holds part of it")
        << QStringList{u"/p:x"_s} << QStringList{u"x"_s, u"p:x"_s} << QStringList{u"***"_s};
    QTest::newRow("every secret of the start")
        << QStringList{u"one"_s, u"two"_s, u"three"_s} << QStringList{u"one"_s, u"three"_s}
        << QStringList{u"***"_s, u"two"_s, u"***"_s};
    // A null secret must mask nothing, although an empty text could be found in each argument.
    QTest::newRow("no password") << QStringList{u"-ssh"_s, u"host"_s} << QStringList{QString()}
                                 << QStringList{u"-ssh"_s, u"host"_s};
}

void TestDiagnostics::maskedArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, secrets);
    QFETCH(QStringList, logged);
    QCOMPARE(Logging::maskedArguments(arguments, secrets), logged);
}

void TestDiagnostics::connectLogsNoSecret_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("background"); // the answer to the RDP question
    QTest::addColumn<bool>("fromPath");   // no tools in AppDir: a FreeRDP on PATH that fails at once
    QTest::addColumn<QStringList>("fragments");

    // The last fragment has the quotes and commas of a printed string list, so it checks the order
    // of the arguments as well as the mask.
    QTest::newRow("WinBox in AppDir after a knock: the password on its command line")
        << u"winbox"_s << u"Wb-Secret 7Q#"_s << false << false
        << QStringList{u"in AppDir"_s, u"knock sent to"_s, u"\"127.0.0.1\", \"admin\", \"***\""_s};
    QTest::newRow("PuTTY in AppDir: -pw")
        << u"ssh"_s << u"Putty-Secret-3K"_s << false << false << QStringList{u"\"-pw\", \"***\""_s};
    QTest::newRow("the RDP launcher in AppDir")
        << u"mstsc"_s << u"Rdp-Secret-5M"_s << true << false << QStringList{u"\"admin\", \"127.0.0.1\", \"***\""_s};
    // The second fragment shows that the switches without a secret stay readable.
    QTest::newRow("rdp2 in AppDir: /p:") << u"mstsc"_s << u"Rdp2 Secret 9Z"_s << false << false
                                         << QStringList{u"\"/p:***\""_s, u"\"/w:1024\""_s};
    QTest::newRow("FreeRDP on PATH: the password on standard input, its exit code")
        << u"mstsc"_s << u"FreeRdp-Secret-2X"_s << true << true
        << QStringList{u"FreeRDP on PATH"_s, u"password on standard input"_s, u"ended with exit code 131"_s,
                       u"failed with exit code 131"_s};
}

// A double-click with every category on: the tool found, its argument vector with the password masked, its end.
void TestDiagnostics::connectLogsNoSecret()
{
    QFETCH(QString, type);
    QFETCH(QString, password);
    QFETCH(bool, background);
    QFETCH(bool, fromPath);
    QFETCH(QStringList, fragments);

    ConnectTest::TempHome home;
    ConnectHarness h;
    const EntryRow row = EntryBuilder(u"host"_s, u"127.0.0.1"_s, u"admin"_s, password).type(type);
    // With no tools in AppDir the search has to go on to the script written below.
    QVERIFY(h.prepare(SecurityLevel::Level3, {row}, fromPath ? QStringList{} : ConnectTest::AllTools));
    const QString knockPassword = u"Knock-Secret-4R"_s;
    h.session.KnockPassword = knockPassword;
    if (fromPath) {
        const QString bin = h.dir.path() + u"bin"_s;
        QVERIFY(QDir().mkpath(bin));
        // Asked for its version the script answers and exits with 0. On any other start it takes
        // one line from standard input, where the password arrives, prints an error and ends with
        // 131, the code the log has to show.
        writeScript(bin + u"/xfreerdp"_s, "if [ \"$1\" = --version ]; then echo 'This is FreeRDP version 2.11.7'; "
                                          "exit 0; fi\nIFS= read -r pw\necho 'ERROR: connection failed'\nexit 131\n");
        h.dispatcher.setToolSearch(ToolFinder::Search::fromSettingsFile(QString(), bin, QString()));
    }
    if (type == u"mstsc"_s)
        h.dialogs.questionAnswers << background;

    // Begins after the set-up, so the log holds the double-click and what follows from it.
    Capture log;
    // The body runs only when the double-click comes back with a question about the RDP options;
    // the first size then stands for the user's choice.
    for (const Dispatcher::Request &request : h.dispatcher.doubleClick(u"host"_s, type)) {
        QCOMPARE(request.kind, Dispatcher::Request::Kind::RdpOptions);
        h.dispatcher.startRdp2(request.rdp, Connection::rdpSizes().first().switches);
    }
    QVERIFY(h.idle());
    // A tool in AppDir is recognised by its recorded call. For the script on PATH the test waits
    // until no hand-over is pending, as its exit code is known only then.
    if (fromPath)
        QTRY_COMPARE_WITH_TIMEOUT(h.dispatcher.pendingHandOvers(), 0, 20000);
    else
        QTRY_COMPARE(h.calls().size(), 1);

    QVERIFY(log.wrote(u"kestrova.connect"_s));
    for (const QString &fragment : fragments)
        QVERIFY2(log.text().contains(fragment), qPrintable(fragment + u" is not in:\n"_s + log.text()));
    expectNoSecret(log, QStringList{password, knockPassword, ConnectTest::MasterPassword} + keysOf(h.session));
}

// Start-ups and sign-ins with every category on: the keyring's answer, the vault's level and upgrade, a YubiKey
// programmed, signed in with and pulled. None of the passwords, the token, the keys or what the key types shows.
void TestDiagnostics::signInLogsNoSecret()
{
    const QString password = u"Master-Secret-8W"_s;
    const QString machineKey = SignInHarness::machineKey();
    const QString token = SignInHarness::trustToken(password, machineKey);
    QStringList secrets{password, token};
    // One Capture spans the four sessions below. Their secrets are gathered on the way and
    // searched for once, at the end.
    Capture log;

    // A level-2 vault: the upgrade offered and taken.
    {
        TempAppDir dir;
        TestVault::make(dir.dbPath(), SecurityLevel::Level2, password, {});
        MemoryTrustStore trust;
        SignInRun run(dir.path(), trust);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        // Queued before signIn, which asks the upgrade question while it runs. A taken upgrade
        // ends in Exit with code 0, not in a signed-in window.
        run.dialogs.questionAnswers << true;
        QCOMPARE(run.flow.signIn(password), SignInFlow::Outcome::Exit);
        QCOMPARE(run.flow.exitCode(), 0);
        secrets << keysOf(run.session);
    }
    QVERIFY(log.text().contains(u"upgraded from level 2"_s));

    // The trust token from the settings file, no keyring answering: the start signs in with it.
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, password, {});
    {
        MemoryTrustStore file;
        // This store plays the settings file. The keyring store is built on top of it and has to
        // fall back to its token, since no bus answers.
        file.token = token;
        KeyringTrustStore keyring(file);
        bool loaded = false;
        // The result arrives through the callback, so the sign-in may start only after loaded has
        // turned true.
        keyring.load(dir.path(), [&loaded] { loaded = true; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 10000);
        SignInRun run(dir.path(), keyring);
        run.dialogs.questionAnswers << false; // no upgrade of the level-3 vault now
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::SignedIn);
        secrets << keysOf(run.session);
        // Waits for work the store may still have open before it and the store beneath it go out
        // of scope.
        QVERIFY(keyring.waitIdle(10000));
    }
    QVERIFY(log.text().contains(u"kestrova.keyring: read:"_s));
    QVERIFY(log.text().contains(u"signing in with the trust token"_s));

    // A key programmed with the vault's secret, a sign-in with what it types, the key pulled.
    const QString keyFile = dir.path() + u"yubikey.txt"_s;
    writeKey(keyFile, "inserted=1\nserial=4711001\nconfigured=0\naccesscode=\n");
    SimulatedYubiKey key(keyFile);
    {
        MemoryTrustStore trust;
        SignInRun run(dir.path(), trust);
        run.startAndSignIn(password, SecurityLevel::Level3);
        YubiKeyProgramming(run.session, run.dialogs, key).run(false);
        QCOMPARE(run.dialogs.texts().last(), u"写入YubiKey静态密匙成功，请重新插入YubiKey以确保输出更新生效！"_s);
        secrets << keysOf(run.session);
    }
    // The state file had no such value when it was written above, so it can be read only after the
    // programming.
    const QString typed = keyValue(keyFile, u"output"_s);
    QVERIFY(!typed.isEmpty());
    secrets << typed << keyValue(keyFile, u"staticid"_s) << keyValue(keyFile, u"key"_s);
    {
        MemoryTrustStore trust;
        SignInRun run(dir.path(), trust);
        run.flow.setYubiKey(&key);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        QCOMPARE(run.flow.pollYubiKey(), SignInFlow::KeyPoll::Configured);
        QCOMPARE(run.flow.signIn(typed), SignInFlow::Outcome::SignedIn);
        QVERIFY(run.flow.signedInWithYubiKey());
        // Replaces the whole state, the typed text included, which is why that was read earlier.
        writeKey(keyFile, "inserted=0\n");
        QVERIFY(YubiKeyWatchdog(run.session, key).keyGone());
        secrets << keysOf(run.session);
    }

    for (const QString &category : {u"kestrova.keyring"_s, u"kestrova.yubikey"_s, u"kestrova.vault"_s})
        QVERIFY2(log.wrote(category), qPrintable(category + u" wrote nothing:\n"_s + log.text()));
    // 4711001 is the serial number from the state file: the log may name the key, but not what it
    // types.
    for (const QString &event : {u"login window sees key 4711001, configured"_s, u"signed in with the key"_s,
                                 u"is gone"_s, u"written"_s, u"signed in at level 3"_s})
        QVERIFY2(log.text().contains(event), qPrintable(event + u" is not in:\n"_s + log.text()));
    expectNoSecret(log, secrets);
}

// An application object without a GUI is enough, as no test here opens a window.
QTEST_GUILESS_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
