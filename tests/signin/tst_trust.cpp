#include "core/session/Session.h"
#include "core/signin/SignInFlow.h"
#include "core/signin/TrustedMachine.h"
#include "gui/hosts/MainWindow.h"
#include "platform/KeyringTrustStore.h"
#include "platform/MachineKeySource.h"
#include "platform/SingleInstance.h"
#include "platform/TrustStore.h"
#include "support/FixedMachineKey.h"
#include "support/MemoryTrustStore.h"
#include "support/ScriptedDialogs.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// However the test is started, it never reaches the user's session bus and so the user's keyring: set before
// anything in the process looks for a bus.
const bool NoSessionBus = qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrova-test-bus");

using SignInHarness::initialPassword;

const QString WriteFailed = QStringLiteral("创建注册表键值失败，请检查是否已允许本程序写注册表！");

// The trust store's mechanics are those of a token that carries the password (levels 0 to 3): a level-1 vault whose
// password is too short for an upgrade offer, so that no question comes between the start and the window.
const QString ShortPassword = QStringLiteral("Tr5st-1");
void makeLevel1Vault(const TempAppDir &dir)
{
    TestVault::make(dir.dbPath(), SecurityLevel::Level1, ShortPassword, {});
}
const QString NoMachineKey = QStringLiteral("无法读取本机标识，不能信任本机。");
// A fixed machine key, so the button's tests do not depend on this machine's id.
const QString TestMachineKey = QStringLiteral("1A2B3C4D");

QPushButton *trustButton(MainWindow &w)
{
    return w.findChild<QPushButton *>(QStringLiteral("信任"));
}

// A click as the user gives it: on the shown window.
void clickTrust(MainWindow &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(trustButton(w), Qt::LeftButton);
}

// The button as the user sees it: caption, back colour, tool tip.
void checkTrustButton(MainWindow &w, bool trusted)
{
    QPushButton *b = trustButton(w);
    QVERIFY(b);
    QCOMPARE(b->text(), trusted ? QStringLiteral("注销") : QStringLiteral("信任"));
    QCOMPARE(b->palette().color(QPalette::Button), trusted ? QColor(255, 128, 128) : QColor(0, 192, 0));
    QCOMPARE(b->toolTip(), trusted ? QStringLiteral("显示红色则表示已信任本机，处于谨慎状态！")
                                   : QStringLiteral("显示绿色则表示未信任本机，安全性良好！"));
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

// Child processes of the test are killed when the test ends, whatever happened.
struct ChildProcess : QProcess
{
    ~ChildProcess() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(10000);
        }
    }
};

} // namespace

class TestTrust : public QObject
{
    Q_OBJECT

private slots:
    void machineKeyFromMachineId_data();
    void machineKeyFromMachineId();

    void settingsStoreRoundTrip_data();
    void settingsStoreRoundTrip();
    void settingsStoreCannotWrite();
    void settingsTokenSealed_data();
    void settingsTokenSealed();
    void settingsTokenOldFormSealedOnRead();

    void trustButtonOnAndOff_data();
    void trustButtonOnAndOff();
    void trustButtonWithoutMachineKey();
    void trustButtonWhenTheStoreFails_data();
    void trustButtonWhenTheStoreFails();
    void trustedMachineSignsInAtTheNextStart();
    void withoutKeyringTheFileTakesTheToken();
    void levelFourTrustLivesInTheKeyringOnly();

    void singleInstancePerFolder();
    void secondStartBringsTheRunningCopyForward();
    void noWarningWithoutARuntimeFolder_data();
    void noWarningWithoutARuntimeFolder();
    void secondCopyOfTheProgramStaysOut();
};

void TestTrust::machineKeyFromMachineId_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("key");
    QTest::newRow("32 hexadecimal digits") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda4") << "48ADFDA4";
    QTest::newRow("with the file's newline") << QByteArray("0123456789abcdef0123456789abcdef\n") << "89ABCDEF";
    QTest::newRow("upper case already") << QByteArray("0123456789ABCDEF0123456789ABCDEF") << "89ABCDEF";
    QTest::newRow("with dashes") << QByteArray("01234567-89ab-cdef-0123-4567890abcde") << "890ABCDE";
    QTest::newRow("leading zeros of the last 8 digits kept")
        << QByteArray("ffffffffffffffffffffffff000000ab") << "000000AB";
    QTest::newRow("exactly 8 digits") << QByteArray("deadbeef") << "DEADBEEF";
    QTest::newRow("7 digits") << QByteArray("deadbee") << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("all zeros") << QByteArray("00000000000000000000000000000000") << "";
    QTest::newRow("not hexadecimal") << QByteArray("uninitialized\n") << "";
    QTest::newRow("hexadecimal with junk inside") << QByteArray("0123456789abcdef0123456789abcdeg") << "";
}

void TestTrust::machineKeyFromMachineId()
{
    QFETCH(QByteArray, id);
    QFETCH(QString, key);
    QCOMPARE(SystemMachineKey::fromMachineId(id), key);
}

void TestTrust::settingsStoreRoundTrip_data()
{
    QTest::addColumn<bool>("looseFileBefore");
    QTest::newRow("nothing there yet") << false;
    QTest::newRow("a world-readable file and folder there already") << true;
}

void TestTrust::settingsStoreRoundTrip()
{
    QFETCH(bool, looseFileBefore);
    TempAppDir dir;
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString path = SettingsTrustStore::filePath();
    QVERIFY2(path.startsWith(configHome + u'/'), qPrintable(path));
    const QString folder = QFileInfo(path).absolutePath();
    if (looseFileBefore) {
        QVERIFY(QDir().mkpath(folder));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\nother=kept\n");
        f.close();
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    }

    SettingsTrustStore store;
    QCOMPARE(store.readToken(), QString());
    QCOMPARE(QFileInfo::exists(path), looseFileBefore); // reading creates nothing

    const QString first = SignInHarness::trustToken(QStringLiteral("主密码 with +/= 90817263"), TestMachineKey);
    const QString second = SignInHarness::trustToken(initialPassword(), TestMachineKey);
    QVERIFY(first != second);
    for (const QString &token : {first, second}) { // a first write, then a rewrite
        QVERIFY(store.writeToken(token));
        QCOMPARE(store.readToken(), token);
        QCOMPARE(SettingsTrustStore().readToken(), token); // another run reads it from the file
        // The file holds it sealed, never as it is.
        const QString inFile = QSettings(path, QSettings::IniFormat).value(QStringLiteral("token")).toString();
        QVERIFY2(inFile.startsWith(u"sealed1:"_s) && !inFile.contains(token), qPrintable(inFile));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(folder), mode_t(0700));
    }
    if (looseFileBefore)
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("other")).toString(),
                 QStringLiteral("kept"));

    QVERIFY(store.deleteToken());
    QCOMPARE(store.readToken(), QString());
    QCOMPARE(SettingsTrustStore().readToken(), QString());
    QVERIFY(!QSettings(path, QSettings::IniFormat).contains(QStringLiteral("token")));
    QVERIFY(store.deleteToken()); // nothing left to delete is no failure
}

void TestTrust::settingsStoreCannotWrite()
{
    TempAppDir dir;
    // The config "folder" is a file: nothing can be made below it.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    QFile blocker(configHome);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    SettingsTrustStore store;
    QVERIFY(!store.writeToken(QStringLiteral("dG9rZW4=")));
    QCOMPARE(store.readToken(), QString());
    QVERIFY(QFileInfo(configHome).isFile());
}

void TestTrust::settingsTokenSealed_data()
{
    QTest::addColumn<QByteArray>("readerMachine");
    QTest::addColumn<uint>("readerUser");
    QTest::addColumn<int>("flipAt"); // a character of the sealed text changed; -1: none
    QTest::addColumn<bool>("opens");

    const QByteArray machine = QByteArray::fromHex("3d1219c7c4c5404aaa1f6d2a48adfda4");
    // The same last 8 digits as the writer's: the machine key of the token itself would be the same.
    const QByteArray sameTail = QByteArray::fromHex("00000000000000000000000048adfda4");
    QTest::newRow("the same machine and user") << machine << 1000u << -1 << true;
    QTest::newRow("another machine with the same last 8 digits") << sameTail << 1000u << -1 << false;
    QTest::newRow("another user") << machine << 1001u << -1 << false;
    QTest::newRow("the sealed text changed") << machine << 1000u << 20 << false;
    QTest::newRow("the sealed text cut short") << machine << 1000u << 12 << false;
}

// The token in the settings file opens only with the whole machine id and the user's id it was sealed for: a
// copied home folder gives nothing away, a changed text is refused rather than read.
void TestTrust::settingsTokenSealed()
{
    QFETCH(QByteArray, readerMachine);
    QFETCH(uint, readerUser);
    QFETCH(int, flipAt);
    QFETCH(bool, opens);
    TempAppDir dir;
    const QString path = SettingsTrustStore::filePath();
    const QByteArray machine = QByteArray::fromHex("3d1219c7c4c5404aaa1f6d2a48adfda4");
    const QString token = SignInHarness::trustToken(initialPassword(), TestMachineKey);
    QVERIFY(SettingsTrustStore(machine, 1000).writeToken(token));
    if (flipAt >= 0) {
        QSettings settings(path, QSettings::IniFormat);
        QString sealed = settings.value(u"token"_s).toString();
        if (QTest::currentDataTag() == QByteArray("the sealed text cut short"))
            sealed.truncate(flipAt);
        else
            sealed[flipAt] = sealed[flipAt] == u'A' ? u'B' : u'A';
        settings.setValue(u"token"_s, sealed);
    }
    QCOMPARE(SettingsTrustStore(readerMachine, readerUser).readToken(), opens ? token : QString());
}

// A token an older version left in the file as it was is still read, once, and sealed in its place.
void TestTrust::settingsTokenOldFormSealedOnRead()
{
    TempAppDir dir;
    const QString path = SettingsTrustStore::filePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString token = SignInHarness::trustToken(initialPassword(), TestMachineKey);
    QSettings(path, QSettings::IniFormat).setValue(u"token"_s, token);
    const QByteArray machine = QByteArray::fromHex("3d1219c7c4c5404aaa1f6d2a48adfda4");

    QCOMPARE(SettingsTrustStore(machine, 7).readToken(), token);
    const QString inFile = QSettings(path, QSettings::IniFormat).value(u"token"_s).toString();
    QVERIFY2(inFile.startsWith(u"sealed1:"_s) && !inFile.contains(token), qPrintable(inFile));
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(SettingsTrustStore(machine, 7).readToken(), token);
}

void TestTrust::trustButtonOnAndOff_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("settingsStore");
    for (int level = 0; level <= 3; ++level)
        QTest::addRow("level %d, memory store", level) << level << false;
    QTest::newRow("level 3, settings store") << 3 << true;
}

void TestTrust::trustButtonOnAndOff()
{
    QFETCH(int, level);
    QFETCH(bool, settingsStore);
    TempAppDir dir;
    const QString password = level == 3 ? initialPassword() : QStringLiteral("K3str0va-pw");
    TestVault::make(dir.dbPath(), SecurityLevel(level), password, TestVault::sampleEntries());
    MemoryTrustStore memory;
    SettingsTrustStore settings;
    TrustStore &trust = settingsStore ? static_cast<TrustStore &>(settings) : memory;

    SignInRun run(dir.path(), trust);
    run.startAndSignIn(password, SecurityLevel(level));
    if (QTest::currentTestFailed())
        return;
    run.session.MachineKey = TestMachineKey;
    run.dialogs.clear();

    FieldCipher cipher;
    {
        MainWindow main(run.session, run.dialogs, trust);
        main.handOver(SecurityLevel(level));
        checkTrustButton(main, false);

        clickTrust(main);
        checkTrustButton(main, true);
        // The token is the master password under the machine key, whatever the vault's level.
        const QString token = trust.readToken();
        QCOMPARE(token, SignInHarness::trustToken(password, TestMachineKey));
        QCOMPARE(cipher.DecryptString(token, TestMachineKey), std::optional<QString>(password));

        clickTrust(main);
        checkTrustButton(main, false);
        QCOMPARE(trust.readToken(), QString());

        clickTrust(main);
        checkTrustButton(main, true);
        QCOMPARE(run.dialogs.texts(), QStringList());
    }
    {
        // The next start's main window reads the token and shows it; a click takes the trust back.
        MainWindow main(run.session, run.dialogs, trust);
        checkTrustButton(main, true);
        clickTrust(main);
        checkTrustButton(main, false);
        QCOMPARE(run.dialogs.texts(), QStringList());
    }
    QCOMPARE(trust.readToken(), QString());
    MainWindow main(run.session, run.dialogs, trust);
    checkTrustButton(main, false);
}

void TestTrust::trustButtonWithoutMachineKey()
{
    TempAppDir dir;
    makeLevel1Vault(dir);
    MemoryTrustStore trust;
    SignInRun run(dir.path(), trust);
    QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
    QCOMPARE(run.flow.signIn(ShortPassword), SignInFlow::Outcome::SignedIn);
    run.session.MachineKey.clear();

    MainWindow main(run.session, run.dialogs, trust);
    clickTrust(main);
    // Never a token under whatever key the cipher used last.
    QCOMPARE(run.dialogs.texts(), QStringList{NoMachineKey});
    QCOMPARE(trust.token, QString());
    checkTrustButton(main, false);
}

void TestTrust::trustButtonWhenTheStoreFails_data()
{
    QTest::addColumn<bool>("settingsStore");
    QTest::newRow("a store that refuses writes") << false;
    QTest::newRow("settings whose folder cannot be made") << true;
}

void TestTrust::trustButtonWhenTheStoreFails()
{
    QFETCH(bool, settingsStore);
    TempAppDir dir;
    MemoryTrustStore memory;
    memory.failWrites = true;
    SettingsTrustStore settings;
    TrustStore &trust = settingsStore ? static_cast<TrustStore &>(settings) : memory;
    if (settingsStore) {
        QFile blocker(qEnvironmentVariable("XDG_CONFIG_HOME"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    makeLevel1Vault(dir);
    SignInRun run(dir.path(), trust);
    QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
    QCOMPARE(run.flow.signIn(ShortPassword), SignInFlow::Outcome::SignedIn);
    run.session.MachineKey = TestMachineKey;
    {
        MainWindow main(run.session, run.dialogs, trust);
        clickTrust(main);
        QCOMPARE(run.dialogs.texts(), QStringList{WriteFailed});
        // Shown as trusted until the next start reads the real state.
        checkTrustButton(main, true);
    }
    QCOMPARE(trust.readToken(), QString());
    MainWindow next(run.session, run.dialogs, trust);
    checkTrustButton(next, false);
}

// This machine's own key and the user's real trust store, as the program has them.
void TestTrust::trustedMachineSignsInAtTheNextStart()
{
    SystemMachineKey machineKey;
    if (machineKey.read().isEmpty())
        QSKIP("this machine has no usable machine id, so it cannot be trusted");
    TempAppDir dir;
    makeLevel1Vault(dir);
    SettingsTrustStore trust;
    {
        SignInRun run(dir.path(), trust, &machineKey);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        QCOMPARE(run.flow.signIn(ShortPassword), SignInFlow::Outcome::SignedIn);
        MainWindow main(run.session, run.dialogs, trust);
        clickTrust(main);
        QCOMPARE(run.dialogs.texts(), QStringList());
    }
    {
        SignInRun run(dir.path(), trust, &machineKey);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::SignedIn);
        QCOMPARE(run.flow.level(), SecurityLevel::Level1);
        QCOMPARE(run.dialogs.texts(), QStringList());
        MainWindow main(run.session, run.dialogs, trust);
        checkTrustButton(main, true);
        clickTrust(main);
    }
    SignInRun run(dir.path(), trust, &machineKey);
    QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
    QCOMPARE(run.dialogs.texts(), QStringList());
}

// At level 4 the token holds the password key: it skips Argon2id, so it lives in the keyring only.
void TestTrust::levelFourTrustLivesInTheKeyringOnly()
{
    const QString password = QStringLiteral("K3str0va-pw 4");
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, password, TestVault::sampleEntries());
    MemoryTrustStore store;
    store.keyring = false;
    {
        SignInRun run(dir.path(), store);
        run.startAndSignIn(password, SecurityLevel::Level4);
        TrustedMachine trust(run.session, store);
        QCOMPARE(trust.trust(), TrustedMachine::NoKeyring);
        QVERIFY(store.token.isEmpty());
        store.keyring = true;
        QCOMPARE(trust.trust(), QString());
        QVERIFY(store.token.startsWith(u"k4$"_s));
        QVERIFY(!store.token.contains(password) && !store.token.endsWith(u"$i"_s));
    }
    // The settings file never takes such a token.
    SettingsTrustStore file;
    QVERIFY(!file.writeToken(store.token));
    QVERIFY(file.readToken().isEmpty());
    const QString token = store.token;
    {
        SignInRun run(dir.path(), store);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::SignedIn);
        QCOMPARE(run.flow.level(), SecurityLevel::Level4);
        QCOMPARE(run.dialogs.texts(), QStringList());
        QCOMPARE(TestVault::decrypt(run.session.keys, run.session.vault->readEntries().front()),
                 TestVault::sampleEntries().front());
    }
    {
        // A token of another key (a changed byte) is a wrong password: it goes.
        store.token = token;
        store.token[5] = store.token[5] == u'A' ? u'B' : u'A';
        SignInRun run(dir.path(), store);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        QCOMPARE(run.dialogs.texts(), QStringList{u"密码错误！"_s});
        QVERIFY(store.token.isEmpty());
    }
    for (const bool answers : {true, false}) {
        // A token of the levels below (the password itself) still signs in once, and is replaced, or deleted.
        store.token = SignInHarness::trustToken(password, SignInHarness::machineKey());
        store.keyring = answers;
        SignInRun run(dir.path(), store);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::SignedIn);
        QCOMPARE(run.flow.level(), SecurityLevel::Level4);
        QCOMPARE(store.token.startsWith(u"k4$"_s), answers);
        QCOMPARE(store.token.isEmpty(), !answers);
        QCOMPARE(run.dialogs.texts(), answers ? QStringList() : QStringList{TrustedMachine::NoKeyring});
    }
}

// No keyring answers (the bus leads nowhere): the token goes to the settings file, and the user is told once.
void TestTrust::withoutKeyringTheFileTakesTheToken()
{
    QVERIFY(NoSessionBus);
    TempAppDir dir;
    const QString path = SettingsTrustStore::filePath();
    const QString inFile = QStringLiteral("未找到系统密钥环，令牌保存在 ") + path +
                           QStringLiteral("。令牌以本机标识加密：同时复制了这个文件和本机标识（/etc/machine-id）"
                                          "的人可以不输密码登录。");
    FixedMachineKey machineKey(TestMachineKey);
    const auto start = [&dir](KeyringTrustStore &store) {
        QVERIFY(loadAndWait(store, dir.path(), 10000));
        QVERIFY(!store.keyringAnswers());
    };
    makeLevel1Vault(dir);
    {
        SettingsTrustStore file;
        KeyringTrustStore store(file);
        start(store);
        SignInRun run(dir.path(), store, &machineKey);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        QCOMPARE(run.flow.signIn(ShortPassword), SignInFlow::Outcome::SignedIn);
        MainWindow main(run.session, run.dialogs, store);
        clickTrust(main);
        checkTrustButton(main, true);
        QCOMPARE(run.dialogs.texts(), QStringList{inFile});
        QCOMPARE(file.readToken(), SignInHarness::trustToken(ShortPassword, TestMachineKey));
        QCOMPARE(modeOf(path), mode_t(0600));

        clickTrust(main); // 注销
        checkTrustButton(main, false);
        QCOMPARE(SettingsTrustStore().readToken(), QString());
        clickTrust(main); // 信任 again: the user knows by now
        checkTrustButton(main, true);
        QCOMPARE(run.dialogs.texts(), QStringList{inFile});
        QVERIFY(store.waitIdle(10000));
    }
    {
        // The next start signs in with the file's token.
        SettingsTrustStore file;
        KeyringTrustStore store(file);
        start(store);
        SignInRun run(dir.path(), store, &machineKey);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::SignedIn);
        QCOMPARE(run.dialogs.texts(), QStringList());
        QVERIFY(SettingsTrustStore().writeToken(
            SignInHarness::trustToken(QStringLiteral("the old password"), TestMachineKey)));
    }
    // A token that no longer fits: said once and deleted from the file, whose other settings stay.
    QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("tools/putty"), QStringLiteral("/usr/bin/putty"));
    SettingsTrustStore file;
    KeyringTrustStore store(file);
    start(store);
    SignInRun run(dir.path(), store, &machineKey);
    QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
    QCOMPARE(run.dialogs.texts(), QStringList{QStringLiteral("密码错误！")});
    QVERIFY(!QSettings(path, QSettings::IniFormat).contains(QStringLiteral("token")));
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("tools/putty")).toString(),
             QStringLiteral("/usr/bin/putty"));
}

void TestTrust::singleInstancePerFolder()
{
    TempAppDir dir, other;
    const QString link = other.path() + QStringLiteral("link-to-first");
    QVERIFY(QFile::link(QDir(dir.path()).absolutePath(), link));

    auto first = std::make_unique<SingleInstance>(dir.path());
    QVERIFY(first->tryLock());
    // The same folder however it is spelt.
    QVERIFY(!SingleInstance(dir.path()).tryLock());
    QVERIFY(!SingleInstance(QDir(dir.path()).absolutePath()).tryLock());
    QVERIFY(!SingleInstance(link + u'/').tryLock());
    // Another program folder is another program.
    SingleInstance elsewhere(other.path());
    QVERIFY(elsewhere.tryLock());

    first.reset();
    QVERIFY(SingleInstance(dir.path()).tryLock());
}

void TestTrust::secondStartBringsTheRunningCopyForward()
{
    TempAppDir dir, other;
    SingleInstance running(dir.path());
    QVERIFY(running.tryLock());
    // Before it listens nobody answers the second start: it still ends with its message, as it always did.
    QVERIFY(!SingleInstance(dir.path()).askToComeForward(500));
    int forward = 0;
    QVERIFY(running.listen([&forward] { ++forward; }));

    SingleInstance second(dir.path());
    QVERIFY(!second.tryLock());
    QVERIFY(second.askToComeForward());
    QTRY_COMPARE(forward, 1);
    QVERIFY(SingleInstance(dir.path()).askToComeForward());
    QTRY_COMPARE(forward, 2);
    // Only the copy of the same program folder is asked.
    SingleInstance elsewhere(other.path());
    QVERIFY(elsewhere.tryLock());
    QVERIFY(!SingleInstance(other.path()).askToComeForward(500));
    QCOMPARE(forward, 2);
}

void TestTrust::noWarningWithoutARuntimeFolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("window") << QStringLiteral(KESTROVA_PROGRAM_PATH);
    QTest::newRow("command line") << QStringLiteral(KESTROVA_CLI_PATH);
}

void TestTrust::noWarningWithoutARuntimeFolder()
{
    // A session opened with su has no XDG_RUNTIME_DIR: neither program says anything about it.
    QFETCH(QString, program);
    TempAppDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    ChildProcess p;
    p.setProcessEnvironment(env);
    if (program.endsWith(QStringLiteral("-cli"))) {
        // passwd takes the program's lock, as the window does.
        p.start(program, {QStringLiteral("--app-dir"), dir.path(), QStringLiteral("--password-stdin"),
                          QStringLiteral("passwd")});
        QVERIFY(p.waitForStarted(30000));
        const QByteArray current = SignInHarness::initialPassword().toUtf8() + '\n';
        p.write(current + current + "N3w Secret!\nN3w Secret!\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
    } else {
        // The window waits at the login window once it has made the vault; Qt has started long before.
        p.start(program, {QStringLiteral("--app-dir"), dir.path()});
        QVERIFY(p.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.dbPath()), 60000);
        p.kill();
        QVERIFY(p.waitForFinished(10000));
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(!err.contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(err));
}

void TestTrust::secondCopyOfTheProgramStaysOut()
{
    // The program as the build made it, wherever that is.
    const QString program = QStringLiteral(KESTROVA_PROGRAM_PATH);
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    TempAppDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QStringList arguments{QStringLiteral("--app-dir"), dir.path()};
    auto start = [&](ChildProcess &p) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, arguments);
        return p.waitForStarted(30000);
    };

    // The first copy has taken the lock once it has made the vault; it then waits at the login window.
    ChildProcess first;
    QElapsedTimer firstStart;
    firstStart.start();
    QVERIFY(start(first));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.dbPath()), 60000);
    const qint64 firstMadeItsVault = firstStart.elapsed();
    QCOMPARE(first.state(), QProcess::Running);

    // With the vault out of the way, a second copy that got past the check would make a new one at once. It
    // shows the running message instead (and waits for its OK, which nobody gives here). Nothing another process
    // does marks that it has got as far as the message, so it gets a while: twice what the first copy took to make
    // its vault on this machine, time enough to make one again, and a second at least.
    QVERIFY(QFile::remove(dir.dbPath()));
    ChildProcess second;
    QVERIFY(start(second));
    QVERIFY2(!second.waitForFinished(int(qMax<qint64>(2 * firstMadeItsVault, 1000))),
             qPrintable(QStringLiteral("the second copy ended with code %1").arg(second.exitCode())));
    QVERIFY(!QFileInfo::exists(dir.dbPath()));
    QCOMPARE(first.state(), QProcess::Running);
    second.kill();
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(first.state(), QProcess::Running);

    // A copy that was killed leaves its lock behind; the next start takes it over.
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    ChildProcess third;
    QVERIFY(start(third));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.dbPath()), 60000);
    QCOMPARE(third.state(), QProcess::Running);

    // Taking over the lock the last killed copy leaves, and letting it go, removes its file.
    third.kill();
    QVERIFY(third.waitForFinished(10000));
    QVERIFY(SingleInstance(dir.path()).tryLock());
}

QTEST_MAIN(TestTrust)
#include "tst_trust.moc"
