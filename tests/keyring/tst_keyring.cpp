// The trust token in a real keyring: a gnome-keyring-daemon on a private session bus, in a temporary HOME, as
// tests/keyring/with-keyring starts it. The user's own keyring is never reached.
#include "core/signin/SignInFlow.h"
#include "gui/hosts/MainWindow.h"
#include "platform/KeyringTrustStore.h"
#include "platform/MachineKeySource.h"
#include "platform/TrustStore.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {

// The keyring's handling of a token that carries the password (levels 0 to 3): a level-1 vault whose password is too
// short for an upgrade offer, so that no question comes between the start and the window. Level 4's own token is
// tested in tst_trust.
const QString ShortPassword = QStringLiteral("Tr5st-1");

const QString WrongPassword = QStringLiteral("密码错误！");
const QString NotNow = QStringLiteral("系统密钥环没有解锁，信任状态没有改变。");
const int KeyringWaitMs = 10000;

// What the keyring holds for the AppDir, asked as a user would ask it, with the same attributes QtKeychain
// stores. Empty: no entry.
QString lookup(const QString &appDir)
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"),
            {QStringLiteral("lookup"), QStringLiteral("server"), KeyringTrustStore::service(), QStringLiteral("user"),
             KeyringTrustStore::keyFor(appDir)});
    if (!p.waitForFinished(KeyringWaitMs)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("(secret-tool did not answer)");
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A settings file without a token: none at all, or one whose other settings stay.
bool fileHoldsToken()
{
    const QString path = SettingsTrustStore::filePath();
    return QFileInfo::exists(path) && QSettings(path, QSettings::IniFormat).contains(QStringLiteral("token"));
}

// No file under these folders holds the token in any form a reader could use.
void checkNoFileHolds(const QString &token, const QStringList &folders)
{
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(token.toUtf8()), qPrintable(f.fileName()));
        }
    }
}

// One start of the program on an AppDir: the keyring's store over the settings file, loaded before the sign-in
// as main loads it.
struct Start
{
    explicit Start(const QString &appDir) : store(file), run(appDir, store)
    {
        if (!QFileInfo::exists(appDir + QLatin1String(VaultDatabase::FileName)))
            TestVault::make(appDir + QLatin1String(VaultDatabase::FileName), SecurityLevel::Level1, ShortPassword, {});
        loaded = loadAndWait(store, appDir, KeyringWaitMs);
    }

    SettingsTrustStore file;
    KeyringTrustStore store;
    SignInRun run;
    bool loaded = false;
};

void clickTrust(MainWindow &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("信任")), Qt::LeftButton);
}

QString trustCaption(MainWindow &w)
{
    return w.findChild<QPushButton *>(QStringLiteral("信任"))->text();
}

// A call to the Secret Service itself, as any client makes it (no introspection, which Qt caches for good).
QDBusMessage callSecretService(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// Locks the keyring's default collection, as a screen lock or a new login leaves it.
bool lockKeyring()
{
    const QDBusMessage collection = callSecretService(QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (collection.type() != QDBusMessage::ReplyMessage || collection.arguments().isEmpty())
        return false;
    const auto path = qvariant_cast<QDBusObjectPath>(collection.arguments().at(0));
    const QDBusMessage locked =
        callSecretService(QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{path})});
    return locked.type() == QDBusMessage::ReplyMessage;
}

// Whether the keyring holds an entry for the AppDir, locked or not; asking this never prompts.
bool keyringHoldsEntry(const QString &appDir)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QMap<QString, QString> attributes{{QStringLiteral("user"), KeyringTrustStore::keyFor(appDir)},
                                            {QStringLiteral("server"), KeyringTrustStore::service()}};
    const QDBusMessage found = callSecretService(QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
        return false;
    return !qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0)).isEmpty() ||
           !qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1)).isEmpty();
}

// The unlock prompts the keyring daemon has tried to show (each one fails, as no display is there for it).
class PromptCounter
{
public:
    PromptCounter() : m_seen(count()) {}
    // The prompts since the last call.
    int since()
    {
        const int now = count();
        return now - std::exchange(m_seen, now);
    }

private:
    static int count()
    {
        QFile log(QDir::homePath() + QStringLiteral("/gnome-keyring-daemon.log"));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(log.readAll().count("couldn't create system prompt"));
    }
    int m_seen;
};

} // namespace

class TestKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void trustLivesInTheKeyring();
    void tokenInTheFileMovesToTheKeyring_data();
    void tokenInTheFileMovesToTheKeyring();
    void wrongTokenIsDeletedFromTheKeyring();
    void twoAppDirsKeptApart();
    void levelFourTokenInTheKeyring();
    void commandLineReadsTheSameStore_data();
    void commandLineReadsTheSameStore();
    // Last: it leaves the keyring locked, and without a display nothing can unlock it again.
    void lockedKeyringMeansNotNow();
};

void TestKeyring::initTestCase()
{
    if (!qEnvironmentVariableIsSet("KESTROVA_TEST_KEYRING"))
        QSKIP("no gnome-keyring-daemon could be started on a private session bus (run through "
              "tests/keyring/with-keyring, with the packages gnome-keyring, libsecret-tools and dbus)");
}

void TestKeyring::trustLivesInTheKeyring()
{
    TempAppDir dir;
    const QString token = SignInHarness::trustToken(ShortPassword, SignInHarness::machineKey());
    {
        Start start(dir.path());
        QVERIFY(start.loaded);
        QVERIFY(start.store.keyringAnswers());
        start.run.startAndSignIn(ShortPassword, SecurityLevel::Level1);
        MainWindow main(start.run.session, start.run.dialogs, start.store);
        clickTrust(main);
        QCOMPARE(trustCaption(main), QStringLiteral("注销"));
        QVERIFY(start.store.waitIdle(KeyringWaitMs));
        QCOMPARE(start.run.dialogs.texts(), QStringList()); // the keyring took it: nothing to say
    }
    QCOMPARE(lookup(dir.path()), token);
    QVERIFY(!fileHoldsToken());
    checkNoFileHolds(token, {dir.path(), qEnvironmentVariable("HOME")});
    {
        // The next start signs in with it: the login window is never seen.
        Start start(dir.path());
        QVERIFY(start.loaded);
        QCOMPARE(start.run.flow.startUp(), SignInFlow::Outcome::SignedIn);
        QCOMPARE(start.run.dialogs.texts(), QStringList());
        MainWindow main(start.run.session, start.run.dialogs, start.store);
        QCOMPARE(trustCaption(main), QStringLiteral("注销"));
        clickTrust(main);
        QCOMPARE(trustCaption(main), QStringLiteral("信任"));
        QVERIFY(start.store.waitIdle(KeyringWaitMs));
    }
    QCOMPARE(lookup(dir.path()), QString());
    Start start(dir.path());
    QCOMPARE(start.run.flow.startUp(), SignInFlow::Outcome::Waiting);
}

void TestKeyring::tokenInTheFileMovesToTheKeyring_data()
{
    QTest::addColumn<bool>("keyringHoldsItToo");
    QTest::newRow("only the file holds it") << false;
    QTest::newRow("the keyring holds it too") << true;
}

void TestKeyring::tokenInTheFileMovesToTheKeyring()
{
    QFETCH(bool, keyringHoldsItToo);
    TempAppDir dir;
    const QString token = SignInHarness::trustToken(ShortPassword, SignInHarness::machineKey());
    // A file as an earlier version left it, with settings of other kinds beside the token.
    const QString path = SettingsTrustStore::filePath();
    {
        SettingsTrustStore file;
        QVERIFY(file.writeToken(token));
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("other"), QStringLiteral("kept"));
        settings.setValue(QStringLiteral("tools/putty"), QStringLiteral("/usr/bin/putty"));
    }
    if (keyringHoldsItToo) {
        Start earlier(dir.path());
        QVERIFY(earlier.loaded);
        QVERIFY(earlier.store.writeToken(token));
        QVERIFY(earlier.store.waitIdle(KeyringWaitMs));
        QVERIFY(fileHoldsToken() == false);
        QVERIFY(SettingsTrustStore().writeToken(token)); // the old copy back in the file
    }

    {
        Start start(dir.path());
        QVERIFY(start.loaded);
        QCOMPARE(start.run.flow.startUp(), SignInFlow::Outcome::SignedIn);
        QVERIFY(start.store.waitIdle(KeyringWaitMs));
        QCOMPARE(start.run.dialogs.texts(), QStringList());
    }
    QCOMPARE(lookup(dir.path()), token);
    QVERIFY(!fileHoldsToken());
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("other")).toString(), QStringLiteral("kept"));
    QCOMPARE(settings.value(QStringLiteral("tools/putty")).toString(), QStringLiteral("/usr/bin/putty"));

    Start next(dir.path());
    QCOMPARE(next.run.flow.startUp(), SignInFlow::Outcome::SignedIn);
}

void TestKeyring::wrongTokenIsDeletedFromTheKeyring()
{
    TempAppDir dir;
    {
        Start earlier(dir.path());
        QVERIFY(earlier.loaded);
        earlier.run.startAndSignIn(ShortPassword, SecurityLevel::Level1);
        // The master password changed since the machine was trusted.
        QVERIFY(earlier.store.writeToken(
            SignInHarness::trustToken(QStringLiteral("the old password"), SignInHarness::machineKey())));
        QVERIFY(earlier.store.waitIdle(KeyringWaitMs));
    }
    QVERIFY(!lookup(dir.path()).isEmpty());
    {
        Start start(dir.path());
        QCOMPARE(start.run.flow.startUp(), SignInFlow::Outcome::Waiting);
        QCOMPARE(start.run.dialogs.texts(), QStringList{WrongPassword});
        QVERIFY(start.store.waitIdle(KeyringWaitMs));
    }
    QCOMPARE(lookup(dir.path()), QString());
    Start next(dir.path());
    QCOMPARE(next.run.flow.startUp(), SignInFlow::Outcome::Waiting);
    QCOMPARE(next.run.dialogs.texts(), QStringList()); // said once, never again
}

// A level-4 vault's token (its password key) goes into the real keyring and signs the next start in.
void TestKeyring::levelFourTokenInTheKeyring()
{
    const QString password = QStringLiteral("K3str0va-pw 4");
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, password, TestVault::sampleEntries());
    {
        Start start(dir.path());
        QVERIFY(start.loaded);
        QVERIFY(start.store.keyringAnswers());
        start.run.startAndSignIn(password, SecurityLevel::Level4);
        MainWindow main(start.run.session, start.run.dialogs, start.store);
        clickTrust(main);
        QVERIFY(start.store.waitIdle(KeyringWaitMs));
        QCOMPARE(start.run.dialogs.texts(), QStringList());
    }
    const QString stored = lookup(dir.path());
    QVERIFY2(stored.startsWith(QStringLiteral("k4$")), qPrintable(stored));
    QVERIFY(!fileHoldsToken());
    Start next(dir.path());
    QVERIFY(next.loaded);
    QCOMPARE(next.run.flow.startUp(), SignInFlow::Outcome::SignedIn);
    QCOMPARE(next.run.flow.level(), SecurityLevel::Level4);
}

void TestKeyring::twoAppDirsKeptApart()
{
    TempAppDir first;
    QTemporaryDir secondDir;
    const QString second = secondDir.path() + u'/';
    QVERIFY(KeyringTrustStore::keyFor(first.path()) != KeyringTrustStore::keyFor(second));
    // The same folder by another spelling is the same entry.
    QCOMPARE(KeyringTrustStore::keyFor(first.path() + QStringLiteral("./")), KeyringTrustStore::keyFor(first.path()));

    const QString token = SignInHarness::trustToken(ShortPassword, SignInHarness::machineKey());
    Start a(first.path());
    a.run.startAndSignIn(ShortPassword, SecurityLevel::Level1);
    QVERIFY(a.store.writeToken(token));
    QVERIFY(a.store.waitIdle(KeyringWaitMs));
    {
        Start b(second);
        QVERIFY(b.loaded);
        QCOMPARE(b.store.readToken(), QString());
        b.run.startAndSignIn(ShortPassword, SecurityLevel::Level1);
        QVERIFY(b.store.writeToken(token));
        QVERIFY(b.store.waitIdle(KeyringWaitMs));
    }
    QCOMPARE(lookup(second), token);

    // 注销 in the first copy leaves the second one trusted.
    QVERIFY(a.store.deleteToken());
    QVERIFY(a.store.waitIdle(KeyringWaitMs));
    QCOMPARE(lookup(first.path()), QString());
    QCOMPARE(lookup(second), token);
    Start b(second);
    QCOMPARE(b.run.flow.startUp(), SignInFlow::Outcome::SignedIn);
}

void TestKeyring::commandLineReadsTheSameStore_data()
{
    QTest::addColumn<bool>("inKeyring"); // else in the settings file
    QTest::addColumn<bool>("bus");
    QTest::addColumn<int>("code");
    QTest::newRow("keyring, reached") << true << true << 0;
    QTest::newRow("settings file, keyring reached") << false << true << 0;
    QTest::newRow("settings file, no session bus") << false << false << 0;
    // Without a bus the keyring's token is out of reach: no terminal to type a password at, so locked.
    QTest::newRow("keyring, no session bus") << true << false << 2;
}

void TestKeyring::commandLineReadsTheSameStore()
{
    QFETCH(bool, inKeyring);
    QFETCH(bool, bus);
    QFETCH(int, code);
    const QString machineKey = SystemMachineKey().read();
    if (machineKey.isEmpty())
        QSKIP("this machine has no usable machine id, so it cannot be trusted");
    TempAppDir dir;
    const QString token = SignInHarness::trustToken(ShortPassword, machineKey);
    {
        Start start(dir.path());
        start.run.startAndSignIn(ShortPassword, SecurityLevel::Level1);
        if (inKeyring) {
            QVERIFY(start.store.writeToken(token));
            QVERIFY(start.store.waitIdle(KeyringWaitMs));
            QCOMPARE(lookup(dir.path()), token);
        } else {
            QVERIFY(SettingsTrustStore().writeToken(token));
        }
    }

    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!bus) {
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()); // no bus socket there either
    }
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(QStringLiteral(KESTROVA_CLI_PATH), {QStringLiteral("--app-dir"), dir.path(), QStringLiteral("list")});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), code);
    // The command line's sign-in moves a token out of the file as the window's does, when a keyring answers.
    QCOMPARE(fileHoldsToken(), !inKeyring && !bus);
    QCOMPARE(lookup(dir.path()), (inKeyring || bus) ? token : QString());
}

void TestKeyring::lockedKeyringMeansNotNow()
{
    TempAppDir trusted, untrusted;
    const QString token = SignInHarness::trustToken(ShortPassword, SignInHarness::machineKey());
    {
        // Trusted while the keyring was open.
        Start earlier(trusted.path());
        QVERIFY(earlier.loaded);
        QVERIFY(earlier.store.writeToken(token));
        QVERIFY(earlier.store.waitIdle(KeyringWaitMs));
    }
    QCOMPARE(lookup(trusted.path()), token);
    QVERIFY(lockKeyring());
    PromptCounter prompts;

    {
        // The start asks once to unlock; cancelled, the login window waits for the password, and the button says
        // what is stored: a token, even one that cannot be read now.
        Start start(trusted.path());
        QVERIFY(start.loaded);
        QCOMPARE(prompts.since(), 1);
        QCOMPARE(start.run.flow.startUp(), SignInFlow::Outcome::Waiting);
        QCOMPARE(start.run.flow.signIn(ShortPassword), SignInFlow::Outcome::SignedIn);
        QCOMPARE(start.run.dialogs.texts(), QStringList());
        MainWindow main(start.run.session, start.run.dialogs, start.store);
        QCOMPARE(trustCaption(main), QStringLiteral("注销"));
        // 注销 asks once more; cancelled, the token stays where it is, and so does the button.
        clickTrust(main);
        QVERIFY(start.store.waitIdle(KeyringWaitMs));
        QCOMPARE(prompts.since(), 1);
        QCOMPARE(start.run.dialogs.texts(), QStringList{NotNow});
        QCOMPARE(trustCaption(main), QStringLiteral("注销"));
    }
    QVERIFY(keyringHoldsEntry(trusted.path()));
    QVERIFY(!fileHoldsToken());

    {
        // 信任 on a machine not trusted yet: nothing to unlock at the start, one prompt at the click; cancelled,
        // nothing is written anywhere, the settings file included.
        Start start(untrusted.path());
        QVERIFY(start.loaded);
        start.run.startAndSignIn(ShortPassword, SecurityLevel::Level1);
        QCOMPARE(prompts.since(), 0);
        MainWindow main(start.run.session, start.run.dialogs, start.store);
        QCOMPARE(trustCaption(main), QStringLiteral("信任"));
        clickTrust(main);
        QVERIFY(start.store.waitIdle(KeyringWaitMs));
        QCOMPARE(prompts.since(), 1);
        QCOMPARE(start.run.dialogs.texts(), QStringList{NotNow});
        QCOMPARE(trustCaption(main), QStringLiteral("信任"));
    }
    QVERIFY(!keyringHoldsEntry(untrusted.path()));
    QVERIFY(!fileHoldsToken());
}

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
