#include "BuildSettings.h"
#include "core/session/Session.h"
#include "core/signin/SignInFlow.h"
#include "core/signin/YkMap.h"
#include "core/signin/YubiKeySecret.h"
#include "gui/hosts/HostListModel.h"
#include "gui/hosts/MainWindow.h"
#include "gui/signin/LoginWindow.h"
#include "platform/SimulatedYubiKey.h"
#include "platform/YkpersYubiKey.h"
#include "platform/YubiKeyClient.h"
#include "support/MemoryTrustStore.h"
#include "support/ScriptedDialogs.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Password = u"Kestrova-2026"_s; // the "-" makes it no Base64 text
const QString Serial = u"4711001"_s;
const QColor Green(0, 192, 0);

const QString NotConfigured = u"没有正确配置YubiKey！切换到常规登录模式！"_s;
const QString Pulled = u"YubiKey被拔出，程序强制退出！"_s;
const QString InsertKey = u"请将插入YubiKey后再生成密匙！"_s;
const QString InUse = u"当前使用YubiKey登录，如需更换YubiKey请拔出后再生成密匙。"_s;
const QString TooLong = u"您的密码长度大于32位，操作失败，请修改密码为不大于32位再试！"_s;
const QString KeepCode = u"是否保留YubiKey安全码？选否则会清除安全码保护！"_s;
const QString Written = u"写入YubiKey静态密匙成功，请重新插入YubiKey以确保输出更新生效！"_s;
const QString Protected = u"写入YubiKey静态密匙失败，您的YubiKey可能已设定保护密码！"_s;
const QString AskCode = u"输入YubiKey保护密码"_s;
const QString BadCode = u"输入的保护密码有误，正确的保护密码长度应该在1-12位之间！"_s;
const QString StillFailing = u"写入YubiKey静态密匙失败！可能是保护密码输入不正确或者YubiKey硬件不兼容！"_s;
const QString WrongPassword = u"密码错误！"_s;
const QString UnreadableState = u"无法读取模拟YubiKey的状态文件！"_s;

// The thirteen flag writes of a static secret, in their order.
const QList<std::pair<int, bool>> SecretFlags = {{28, false}, {29, false}, {30, true},  {33, true},  {5, true},
                                                 {11, false}, {10, false}, {13, false}, {14, false}, {15, false},
                                                 {6, false},  {12, true},  {32, true}};
const QString SecretFlagsText = u"28:0,29:0,30:1,33:1,5:1,11:0,10:0,13:0,14:0,15:0,6:0,12:1,32:1"_s;

// The simulated key's state file, written and read as a user would.
class KeyFile
{
public:
    explicit KeyFile(const QString &path) : m_path(path) {}
    const QString &path() const { return m_path; }

    void plug(const QString &serial, bool configured, const QString &accessCode = QString())
    {
        write(u"inserted=1\nserial=%1\nconfigured=%2\naccesscode=%3\n"_s.arg(serial)
                  .arg(configured ? 1 : 0)
                  .arg(accessCode));
    }
    void set(const QString &name, const QString &value)
    {
        QString text = readAll();
        QStringList lines = text.split(u'\n');
        bool found = false;
        for (QString &line : lines) {
            if (line.startsWith(name + u'=')) {
                line = name + u'=' + value;
                found = true;
            }
        }
        if (!found)
            lines.insert(0, name + u'=' + value);
        write(lines.join(u'\n'));
    }
    QString value(const QString &name) const
    {
        for (const QString &line : readAll().split(u'\n')) {
            if (line.startsWith(name + u'='))
                return line.mid(name.size() + 1);
        }
        return QString();
    }
    QString readAll() const
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A folder in the file's place: it exists but cannot be read.
    void makeUnreadable()
    {
        QFile::remove(m_path);
        QVERIFY(QDir().mkpath(m_path));
    }

private:
    void write(const QString &text)
    {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    QString m_path;
};

// The simulated key, counting the configurations it is asked to take.
class CountingKey : public SimulatedYubiKey
{
public:
    using SimulatedYubiKey::SimulatedYubiKey;
    bool ykProgram() override
    {
        ++programs;
        return SimulatedYubiKey::ykProgram();
    }
    int programs = 0;
};

// One run of the program with the YubiKey wired as main() wires it.
struct KeyRun
{
    KeyRun(const QString &appDir, TrustStore &trustStore, YubiKeyClient &yubiKey)
        : run(appDir, trustStore), trust(trustStore), key(yubiKey)
    {
        run.flow.setYubiKey(&key);
    }

    // The hand-over after a sign-in, as main() does it.
    MainWindow &handOver()
    {
        main = std::make_unique<MainWindow>(run.session, run.dialogs, trust);
        main->findChild<QTimer *>(u"刷新"_s)->stop();
        main->setYubiKey(&key);
        main->handOver(*run.flow.level());
        if (run.flow.signedInWithYubiKey())
            main->showYubiKeySignIn();
        return *main;
    }
    QPushButton *yKey() const { return main->findChild<QPushButton *>(u"YKey"_s); }
    QTimer *checkyk() const { return main->findChild<QTimer *>(u"checkyk"_s); }
    QLineEdit *box() const { return login->findChild<QLineEdit *>(u"密码"_s); }

    SignInRun run;
    TrustStore &trust;
    YubiKeyClient &key;
    std::unique_ptr<LoginWindow> login;
    std::unique_ptr<MainWindow> main;
};

// A vault, a user's trust store and a simulated key beside it, for runs one after the other.
struct Desk
{
    explicit Desk(SecurityLevel startLevel = HighestLevel, const QString &startPassword = Password)
        : password(startPassword), level(startLevel)
    {
        TestVault::make(dir.dbPath(), level, password, TestVault::sampleEntries());
    }

    std::unique_ptr<KeyRun> newRun() { return std::make_unique<KeyRun>(dir.path(), trust, key); }

    // Signs in with the password (declining an upgrade offer) and opens the main window.
    std::unique_ptr<KeyRun> passwordRun()
    {
        auto r = newRun();
        r->run.startAndSignIn(password, level);
        if (QTest::currentTestFailed())
            return nullptr;
        r->run.dialogs.clear();
        r->handOver();
        return r;
    }

    // The login window as the user sees it, its poll's first tick having found whatever the key file says.
    std::unique_ptr<KeyRun> loginRun()
    {
        auto r = newRun();
        r->login = std::make_unique<LoginWindow>(r->run.flow);
        if (r->login->startUp() != SignInFlow::Outcome::Waiting)
            return nullptr;
        r->login->pollYubiKey();
        return r;
    }

    // Types what the key types on a touch: its secret, then Enter.
    static void touch(KeyRun &r, const QString &typed)
    {
        QTest::keyClicks(r.box(), typed);
        QTest::keyClick(r.box(), Qt::Key_Return);
    }

    // A password run programs the key; a new run signs in with what the key then types.
    std::unique_ptr<KeyRun> keyRun()
    {
        {
            const auto programming = passwordRun();
            if (!programming)
                return nullptr;
            // Level 4 keeps no form of the password: the programming asks for it.
            QStringList expected{Written};
            if (level == SecurityLevel::Level4) {
                programming->run.dialogs.secretAnswers << password;
                expected.prepend(u"输入当前密码"_s);
            }
            QTest::mouseClick(programming->yKey(), Qt::LeftButton);
            if (programming->run.dialogs.texts() != expected) {
                qWarning() << programming->run.dialogs.texts();
                return nullptr;
            }
        }
        auto r = loginRun();
        if (!r)
            return nullptr;
        touch(*r, file.value(u"output"_s));
        if (!r->run.flow.signedInWithYubiKey())
            return nullptr;
        r->handOver();
        return r;
    }

    TempAppDir dir;
    MemoryTrustStore trust;
    KeyFile file{dir.path() + u"yubikey.txt"_s};
    CountingKey key{file.path()};
    QString password;
    SecurityLevel level;
};

QString modhex(const QByteArray &bytes)
{
    static const char Map[] = "cbdefghijklnrtuv";
    QString out;
    for (const char b : bytes) {
        out += QLatin1Char(Map[(b >> 4) & 0xf]);
        out += QLatin1Char(Map[b & 0xf]);
    }
    return out;
}

} // namespace

class TestYubiKey : public QObject
{
    Q_OBJECT

private slots:
    void scanCodeHex_data();
    void scanCodeHex();
    void ykpersConfiguration_data();
    void ykpersConfiguration();
    void realKeyWithoutHardware();
    void clientFromTheEnvironment();
    void loginPoll_data();
    void loginPoll();
    void noPollWhileTyping_data();
    void noPollWhileTyping();
    void signInWithTheKey_data();
    void signInWithTheKey();
    void levelZeroVaultRefusesTheKey();
    void typedPasswordWhileAKeyIsInserted_data();
    void typedPasswordWhileAKeyIsInserted();
    void watchdog_data();
    void watchdog();
    void lockedRunWatchesItsKey_data();
    void lockedRunWatchesItsKey();
    void programming_data();
    void programming();
    void protectedKey_data();
    void protectedKey();
    void accessCodeIsKeptForTheRun();
    void keySignInWithTheInitialPassword_data();
    void keySignInWithTheInitialPassword();
};

void TestYubiKey::scanCodeHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<bool>("everyCharacter"); // every character has a code
    QTest::newRow("the six of the example") << u"aZ0+/="_s << u"049d27ae382e"_s << true;
    QTest::newRow("a blank") << u" "_s << QString() << false;
    QTest::newRow("nothing") << QString() << QString() << true;
    QTest::newRow("letters") << u"azAZ"_s << u"041d849d"_s << true;
    QTest::newRow("digits") << u"1234567890"_s << u"1e1f2021222324252627"_s << true;
    QTest::newRow("shifted digits") << u"!@#$%^&*()"_s << u"9e9fa0a1a2a3a4a5a6a7"_s << true;
    QTest::newRow("punctuation") << u"-=[]\\;'`,./"_s << u"2d2e2f3032333435363738"_s << true;
    QTest::newRow("shifted punctuation") << u"_+{}|:\"~<>?"_s << u"adaeafb0b2b3b4b5b6b7b8"_s << true;
    QTest::newRow("characters without a code are dropped") << u"a b\t中é\u0000c"_s << u"040506"_s << false;
}

void TestYubiKey::scanCodeHex()
{
    QFETCH(QString, text);
    QFETCH(QString, codes);
    QFETCH(bool, everyCharacter);
    QCOMPARE(ykmap::ScanCodeHex(text), codes);
    // A keyboard given the codes types the text again.
    if (everyCharacter)
        QCOMPARE(SimulatedYubiKey::typedText(codes), text);
}

void TestYubiKey::ykpersConfiguration_data()
{
    QTest::addColumn<QString>("staticId");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("newAccessCode"); // null: not written
    QTest::addColumn<int>("firmware");          // major version
    QTest::addColumn<QString>("fixed");         // expected bytes as hex; empty: no configuration
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QString>("accCode");

    const QString zeros = u"00000000000000000000000000000000"_s;
    // a..p, q..v, w..z A..F: the 32 codes of "abc…xyzABCDEF".
    const QString aToP = u"0405060708090a0b0c0d0e0f10111213"_s;
    QTest::newRow("6 characters, access code a1b2c3")
        << u"049d27ae382e"_s << QString() << u"a1b2c3"_s << 5 << u"049d27ae382e"_s + zeros.left(20) << u"000000000000"_s
        << zeros << u"000000a1b2c3"_s;
    QTest::newRow("24 characters, no access code")
        << aToP << u"1415161718191a1b"_s << QString() << 5 << aToP << u"141516171819"_s << u"1a1b"_s + zeros.left(28)
        << u"000000000000"_s;
    QTest::newRow("32 characters, 12-digit access code on an older key")
        << aToP << u"1415161718191a1b1c1d848586878889"_s << u"123456789ABC"_s << 3 << aToP << u"141516171819"_s
        << u"1a1b1c1d848586878889000000000000"_s << u"123456789abc"_s;
    QTest::newRow("an access code that is not hex")
        << aToP << QString() << u"a1b2c3g"_s << 5 << QString() << QString() << QString() << QString();
    QTest::newRow("17 codes in the first part")
        << aToP + u"14"_s << QString() << QString() << 5 << QString() << QString() << QString() << QString();
    QTest::newRow("a key too old for fast trigger and a visible serial")
        << aToP << QString() << QString() << 2 << QString() << QString() << QString() << QString();
}

void TestYubiKey::ykpersConfiguration()
{
    QFETCH(QString, staticId);
    QFETCH(QString, key);
    QFETCH(QString, newAccessCode);
    QFETCH(int, firmware);
    QFETCH(QString, fixed);
    QFETCH(QString, uid);
    QFETCH(QString, keyField);
    QFETCH(QString, accCode);

    YubiKeyWrites writes;
    writes.staticId = staticId;
    writes.key = key;
    if (!newAccessCode.isNull())
        writes.newAccessCode = newAccessCode;
    writes.flags = SecretFlags;
    const std::optional<QString> exported =
        YkpersYubiKey::exportConfiguration(writes, {firmware, firmware == 2 ? 0 : 4, 3});
    if (fixed.isEmpty()) {
        QCOMPARE(exported, std::nullopt);
        return;
    }
    QVERIFY(exported);
    // A static password in scan-code mode: the codes in a row, typed as they are, then Enter.
    const QStringList expected = {
        u"fixed: m:"_s + modhex(QByteArray::fromHex(fixed.toLatin1())),
        u"uid: "_s + uid,
        u"key: h:"_s + keyField,
        u"acc_code: h:"_s + accCode,
        u"ticket_flags: APPEND_CR"_s,
        u"config_flags: SHORT_TICKET"_s,
        u"extended_flags: SERIAL_API_VISIBLE|FAST_TRIG|ALLOW_UPDATE"_s,
    };
    QCOMPARE(exported->trimmed().split(u'\n'), expected);
}

void TestYubiKey::realKeyWithoutHardware()
{
    YkpersYubiKey key;
    if (key.ykIsInserted() == 1)
        QSKIP("a YubiKey is plugged in; this test never writes to a real key");
    QCOMPARE(key.ykSerialNumber(), QString());
    QCOMPARE(key.ykIsConfigured(), 0);
    key.ykStaticID(u"049d27ae382e"_s);
    for (const auto &[flag, value] : SecretFlags)
        key.ykFlagProperty(flag, value);
    QVERIFY(!key.ykProgram()); // no key to take it

    // The programming says why, and the program goes on.
    TempAppDir dir;
    MemoryTrustStore trust;
    KeyRun r(dir.path(), trust, key);
    r.run.startAndSignIn(SignInHarness::initialPassword(), SecurityLevel::Level4);
    r.handOver();
    QTest::mouseClick(r.yKey(), Qt::LeftButton);
    QCOMPARE(r.run.dialogs.shown.size(), 1);
    const QString text = r.run.dialogs.shown.at(0).text;
    QVERIFY2(text == InsertKey || text.contains(u"YubiKey"_s), qPrintable(text));
    QVERIFY(!r.checkyk()->isActive());
}

void TestYubiKey::clientFromTheEnvironment()
{
    TempAppDir dir;
    const QByteArray old = qgetenv(SimulatedYubiKey::Variable);
    qputenv(SimulatedYubiKey::Variable, QFile::encodeName(dir.path() + u"key.txt"_s));
    const std::unique_ptr<YubiKeyClient> simulated = createYubiKeyClient();
    qunsetenv(SimulatedYubiKey::Variable);
    const std::unique_ptr<YubiKeyClient> real = createYubiKeyClient();
    if (!old.isNull())
        qputenv(SimulatedYubiKey::Variable, old);
    QVERIFY(dynamic_cast<SimulatedYubiKey *>(simulated.get()));
    QVERIFY(dynamic_cast<YkpersYubiKey *>(real.get()));
}

void TestYubiKey::loginPoll_data()
{
    QTest::addColumn<QString>("file"); // "none", "pulled", "unreadable", "configured", "unconfigured"
    QTest::addColumn<bool>("waitsForKey");
    QTest::addColumn<bool>("polling");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("no key file") << u"none"_s << false << true << QStringList();
    QTest::newRow("key pulled") << u"pulled"_s << false << true << QStringList();
    QTest::newRow("key file unreadable: no key, no message") << u"unreadable"_s << false << true << QStringList();
    QTest::newRow("configured key") << u"configured"_s << true << false << QStringList();
    QTest::newRow("unconfigured key") << u"unconfigured"_s << false << false << QStringList{NotConfigured};
}

void TestYubiKey::loginPoll()
{
    QFETCH(QString, file);
    QFETCH(bool, waitsForKey);
    QFETCH(bool, polling);
    QFETCH(QStringList, texts);
    Desk desk;
    if (file == u"pulled") {
        desk.file.plug(Serial, true);
        desk.file.set(u"inserted"_s, u"0"_s);
    } else if (file == u"unreadable")
        desk.file.makeUnreadable();
    else if (file != u"none")
        desk.file.plug(Serial, file == u"configured");

    const auto r = desk.loginRun();
    QVERIFY(r);
    // One tick, one opening of the key for all it reads.
    QCOMPARE(desk.key.opens(), 1);
    QCOMPARE(r->run.dialogs.texts(), texts);
    QCOMPARE(r->login->findChild<QPushButton *>(u"登录"_s)->isHidden(), waitsForKey);
    QCOMPARE(r->login->findChild<QLabel *>(u"YubiKeyS"_s)->isHidden(), !waitsForKey);
    QCOMPARE(r->login->yubiKeyTimer()->isActive(), polling);
    QCOMPARE(r->run.session.YubiKeyMode, waitsForKey);
    QCOMPARE(r->run.session.YubiKeySerial, waitsForKey ? Serial : QString());
    QCOMPARE(r->run.session.YubiKeyKey, waitsForKey ? QString::fromUtf16(BuildSettings::YubiKeyKeyPrefix) + u"001"_s
                                                    : QString::fromUtf16(BuildSettings::NoYubiKeyKey));

    // The password box works as usual without the key's secret.
    if (!waitsForKey) {
        r->run.dialogs.clear();
        Desk::touch(*r, Password);
        QVERIFY(r->run.flow.level());
        QVERIFY(!r->run.flow.signedInWithYubiKey());
        QCOMPARE(r->run.dialogs.texts(), QStringList());
    }
}

void TestYubiKey::noPollWhileTyping_data()
{
    QTest::addColumn<bool>("key"); // a programmed key is plugged in and types its secret; else a password is typed
    QTest::newRow("the key types its secret") << true;
    QTest::newRow("a password typed while the poll looks for a key") << false;
}

void TestYubiKey::noPollWhileTyping()
{
    QFETCH(bool, key);
    // The longest secret a key carries: 32 characters.
    Desk desk{SecurityLevel::Level4, u"0123456789abcdef"_s};
    QString typed = desk.password;
    if (key) {
        desk.file.plug(Serial, false);
        const auto programming = desk.passwordRun();
        QVERIFY(programming);
        programming->run.dialogs.secretAnswers << desk.password;
        QTest::mouseClick(programming->yKey(), Qt::LeftButton);
        typed = desk.file.value(u"output"_s);
        QCOMPARE(typed.size(), 32);
    }
    const auto r = desk.loginRun();
    QVERIFY(r);
    QCOMPARE(r->login->yubiKeyTimer()->isActive(), !key);

    // Strokes about 50 ms apart (a wait before the press and one before the release), for longer than the
    // poll's interval: no tick comes between them.
    const int opens = desk.key.opens();
    QElapsedTimer typing;
    typing.start();
    QTest::keyClicks(r->box(), typed, Qt::NoModifier, 25);
    QVERIFY(typing.elapsed() > r->login->yubiKeyTimer()->interval());
    QCOMPARE(desk.key.opens(), opens);

    if (key) {
        // The whole secret arrives, and signs in with the key.
        QTest::keyClick(r->box(), Qt::Key_Return);
        QVERIFY(r->run.flow.signedInWithYubiKey());
        QCOMPARE(desk.key.opens(), opens);
    } else {
        // A full interval after the last stroke the poll looks again, once.
        QTRY_VERIFY(desk.key.opens() > opens);
        QCOMPARE(desk.key.opens(), opens + 1);
        QTest::keyClick(r->box(), Qt::Key_Return);
        QCOMPARE(r->run.flow.level(), SecurityLevel::Level4);
    }
    QCOMPARE(r->run.dialogs.texts(), QStringList());
}

void TestYubiKey::signInWithTheKey_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("level 1") << 1;
    QTest::newRow("level 2") << 2;
    QTest::newRow("level 3") << 3;
    // Level 4 keeps no form of the password: the programming asks for it, and the secret's password goes through
    // Argon2id at the sign-in.
    QTest::newRow("level 4") << 4;
}

void TestYubiKey::signInWithTheKey()
{
    QFETCH(int, level);
    Desk desk{SecurityLevel(level)};
    desk.file.plug(Serial, false);

    // Programming in a password run: the key takes the secret of the master password and this serial.
    QString dataKey, derivedKey;
    bool shuffledFields = false, derivedPasswords = false;
    {
        const auto programming = desk.passwordRun();
        QVERIFY(programming);
        const KeyScheme &keys = programming->run.session.keys;
        dataKey = keys.DataKey;
        derivedKey = keys.DerivedKey;
        shuffledFields = keys.ShuffledFields;
        derivedPasswords = keys.DerivedPasswords;
        QStringList expected{Written};
        if (level == 4) {
            // A wrong password first: nothing is written.
            programming->run.dialogs.secretAnswers << Password + u'x';
            QTest::mouseClick(programming->yKey(), Qt::LeftButton);
            QCOMPARE(programming->run.dialogs.texts(), (QStringList{u"输入当前密码"_s, u"旧密码输入错误！"_s}));
            QCOMPARE(desk.key.programs, 0);
            programming->run.dialogs.clear();
            programming->run.dialogs.secretAnswers << Password;
            expected.prepend(u"输入当前密码"_s);
        }
        QTest::mouseClick(programming->yKey(), Qt::LeftButton);
        QCOMPARE(programming->run.dialogs.texts(), expected);
        QVERIFY(!programming->checkyk()->isActive());
    }
    FieldCipher cipher;
    const QString secret = YubiKeySecret::staticSecret(cipher, Password, Serial, YubiKeySecret::keyFor(Serial));
    QCOMPARE(desk.file.value(u"output"_s), secret);
    QCOMPARE(desk.file.value(u"configured"_s), u"1"_s);
    QCOMPARE(desk.file.value(u"flags"_s), SecretFlagsText);
    QCOMPARE(desk.key.programs, 1);

    // The next start: the key is seen, touched, and its secret signs in without an upgrade offer.
    const auto r = desk.loginRun();
    QVERIFY(r);
    QSignalSpy signedIn(r->login.get(), &LoginWindow::signedIn);
    QVERIFY(r->login->findChild<QPushButton *>(u"登录"_s)->isHidden());
    Desk::touch(*r, secret);
    QCOMPARE(r->run.dialogs.texts(), QStringList());
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(r->run.flow.level(), SecurityLevel(level));
    QVERIFY(r->run.flow.signedInWithYubiKey());
    QVERIFY(r->run.session.YubiKeyMode);
    // The keys are those of the password: the data, the passwords and the notes read as after a typed password.
    const KeyScheme &keys = r->run.session.keys;
    QCOMPARE(keys.DataKey, dataKey);
    QCOMPARE(keys.DerivedKey, derivedKey);
    QCOMPARE(keys.ShuffledFields, shuffledFields);
    QCOMPARE(keys.DerivedPasswords, derivedPasswords);
    QList<EntryRow> plain;
    for (const EntryRow &row : r->run.session.vault->readEntries())
        plain << TestVault::decrypt(r->run.session.keys, row);
    QCOMPARE(plain, TestVault::sampleEntries());

    // The hand-over: YKey green with its tool tip, and the watchdog running.
    r->handOver();
    QCOMPARE(r->yKey()->palette().color(QPalette::Button), Green);
    QCOMPARE(r->yKey()->toolTip(), InUse);
    QVERIFY(r->checkyk()->isActive());
    QCOMPARE(r->checkyk()->interval(), 3000);

    // A run signed in with the key does not program one.
    const QString before = desk.file.readAll();
    QTest::mouseClick(r->yKey(), Qt::LeftButton);
    QCOMPARE(r->run.dialogs.texts(), QStringList{InUse});
    QCOMPARE(desk.key.programs, 1);
    QCOMPARE(desk.file.readAll(), before);
}

void TestYubiKey::levelZeroVaultRefusesTheKey()
{
    Desk desk{SecurityLevel::Level0};
    desk.file.plug(Serial, false);
    {
        const auto programming = desk.passwordRun();
        QVERIFY(programming);
        QTest::mouseClick(programming->yKey(), Qt::LeftButton);
        QCOMPARE(programming->run.dialogs.texts(), QStringList{Written});
    }
    const auto r = desk.loginRun();
    QVERIFY(r);
    Desk::touch(*r, desk.file.value(u"output"_s));
    QCOMPARE(r->run.dialogs.texts(), QStringList{WrongPassword});
    QCOMPARE(r->run.flow.level(), std::nullopt);
    QVERIFY(r->login->isVisible());
    QVERIFY(r->box()->text().isEmpty());
}

void TestYubiKey::typedPasswordWhileAKeyIsInserted_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("watchdog");
    QTest::newRow("not Base64: YubiKey mode ends") << Password << false;
    // Base64 of 8 bytes: it decrypts under the key, matches nothing there, and signs in as a password.
    QTest::newRow("valid Base64: YubiKey mode and the watchdog stay") << u"S2VzdHJvdmE="_s << true;
}

void TestYubiKey::typedPasswordWhileAKeyIsInserted()
{
    QFETCH(QString, password);
    QFETCH(bool, watchdog);
    Desk desk{SecurityLevel::Level4, password};
    desk.file.plug(Serial, true);
    const auto r = desk.loginRun();
    QVERIFY(r);
    QVERIFY(r->run.session.YubiKeyMode);
    Desk::touch(*r, password);
    QCOMPARE(r->run.dialogs.texts(), QStringList());
    QCOMPARE(r->run.flow.level(), SecurityLevel::Level4);
    QVERIFY(!r->run.flow.signedInWithYubiKey());
    QCOMPARE(r->run.session.YubiKeyMode, watchdog);

    MainWindow &main = r->handOver();
    QCOMPARE(r->checkyk()->isActive(), watchdog);
    QVERIFY(r->yKey()->toolTip().isEmpty());
    if (!watchdog)
        return;
    // Pulling the key ends this run too.
    QSignalSpy exits(&main, &MainWindow::exitRequested);
    desk.file.set(u"inserted"_s, u"0"_s);
    main.checkYubiKey();
    QCOMPARE(exits.count(), 1);
    QCOMPARE(r->run.dialogs.texts(), QStringList{Pulled});
}

void TestYubiKey::lockedRunWatchesItsKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ends");
    QTest::newRow("key stays") << QString() << QString() << false;
    QTest::newRow("key pulled") << u"inserted"_s << u"0"_s << true;
    QTest::newRow("another key") << u"serial"_s << u"4711002"_s << true;
}

// Locked after a YubiKey sign-in: the main window's watchdog stops (it would open the key while it types its secret
// into the login window), the login window's poll watches the key instead, and a touch signs in again.
void TestYubiKey::lockedRunWatchesItsKey()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, ends);
    Desk desk;
    desk.file.plug(Serial, false);
    const auto r = desk.keyRun();
    QVERIFY(r);
    MainWindow &main = *r->main;
    QVERIFY(r->checkyk()->isActive());
    main.lock();
    QVERIFY(!r->checkyk()->isActive());
    r->login->showForUnlock();
    QSignalSpy exits(r->login.get(), &LoginWindow::exitRequested);
    QSignalSpy unlocked(r->login.get(), &LoginWindow::unlocked);
    if (!name.isEmpty())
        desk.file.set(name, value);
    r->run.dialogs.clear();
    r->login->pollYubiKey();
    if (ends) {
        QCOMPARE(exits.count(), 1);
        QCOMPARE(r->run.dialogs.texts(), QStringList{Pulled});
        QVERIFY(!r->login->isVisible());
        return;
    }
    QCOMPARE(exits.count(), 0);
    Desk::touch(*r, desk.file.value(u"output"_s));
    QCOMPARE(unlocked.count(), 1);
    main.unlocked(*r->run.flow.level());
    QVERIFY(main.isVisible());
    QVERIFY(r->checkyk()->isActive());
    QCOMPARE(r->run.dialogs.texts(), QStringList());
}

void TestYubiKey::watchdog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // "unreadable": the file becomes a folder
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("yKeyFirst"); // YKey is clicked after the change, before the tick
    QTest::newRow("key stays") << QString() << QString() << false << false;
    QTest::newRow("key pulled") << u"inserted"_s << u"0"_s << true << false;
    QTest::newRow("another key") << u"serial"_s << u"4711002"_s << true << false;
    // The refusal leaves the session's serial alone: the tick still sees the other key.
    QTest::newRow("another key, YKey before the tick") << u"serial"_s << u"4711002"_s << true << true;
    QTest::newRow("the same serial as another text of the same number")
        << u"serial"_s << u"0004711001"_s << false << false;
    QTest::newRow("key can no longer be read") << QString() << u"unreadable"_s << true << false;
}

void TestYubiKey::watchdog()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, ends);
    QFETCH(bool, yKeyFirst);
    Desk desk;
    desk.file.plug(Serial, false);
    const auto r = desk.keyRun();
    QVERIFY(r);
    MainWindow &main = *r->main;
    main.refreshTick();
    QVERIFY(main.model()->rowCount() > 0);
    QSignalSpy exits(&main, &MainWindow::exitRequested);

    if (value == u"unreadable")
        desk.file.makeUnreadable();
    else if (!name.isEmpty())
        desk.file.set(name, value);
    QStringList texts;
    if (yKeyFirst) {
        QTest::mouseClick(r->yKey(), Qt::LeftButton);
        texts << InUse;
        QCOMPARE(r->run.session.YubiKeySerial, Serial);
    }
    const int opens = desk.key.opens();
    main.checkYubiKey();
    // One tick, one opening of the key for all it reads.
    QCOMPARE(desk.key.opens(), opens + 1);

    QCOMPARE(exits.count(), ends ? 1 : 0);
    if (ends)
        texts << Pulled;
    QCOMPARE(r->run.dialogs.texts(), texts);
    QCOMPARE(r->checkyk()->isActive(), !ends);
    QCOMPARE(main.model()->rowCount() == 0, ends);
    if (ends) {
        QCOMPARE(exits.at(0).at(0).toInt(), 0);
        QVERIFY(!main.trayIcon() || !main.trayIcon()->isVisible());
    }
}

void TestYubiKey::programming_data()
{
    QTest::addColumn<QString>("file"); // "none", "pulled", "unreadable", "plugged"
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("programs");
    QTest::addColumn<int>("secretLength"); // of what the key then types; 0: nothing written

    // Password + "|" + the 7-digit serial: 9-16 bytes make a secret of 24 characters, 17-24 bytes one of 32,
    // one more byte one of 44.
    QTest::newRow("no key") << u"none"_s << Password << QStringList{InsertKey} << 0 << 0;
    QTest::newRow("key pulled") << u"pulled"_s << Password << QStringList{InsertKey} << 0 << 0;
    QTest::newRow("key unreadable: said so, the program goes on")
        << u"unreadable"_s << Password << QStringList{UnreadableState} << 0 << 0;
    QTest::newRow("a secret of 24 characters") << u"plugged"_s << u"K3str0va"_s << QStringList{Written} << 1 << 24;
    QTest::newRow("a secret of 32 characters")
        << u"plugged"_s << u"0123456789abcdef"_s << QStringList{Written} << 1 << 32;
    QTest::newRow("a secret of 44 characters")
        << u"plugged"_s << u"0123456789abcdefg"_s << QStringList{TooLong} << 0 << 0;
    QTest::newRow("a Chinese password: its code page bytes count")
        << u"plugged"_s << u"密码密码密码密码x"_s << QStringList{TooLong} << 0 << 0;
    // The blanks of the master password are part of it, in the secret too.
    QTest::newRow("blanks before, inside and after the password")
        << u"plugged"_s << u" K3s tr0va "_s << QStringList{Written} << 1 << 32;
}

void TestYubiKey::programming()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QStringList, texts);
    QFETCH(int, programs);
    QFETCH(int, secretLength);
    Desk desk{SecurityLevel::Level3, password};
    if (file == u"unreadable")
        desk.file.makeUnreadable();
    else if (file != u"none")
        desk.file.plug(Serial, false);
    if (file == u"pulled")
        desk.file.set(u"inserted"_s, u"0"_s);
    const QString before = desk.file.readAll();

    const auto r = desk.passwordRun();
    QVERIFY(r);
    QTest::mouseClick(r->yKey(), Qt::LeftButton);
    QCOMPARE(r->run.dialogs.texts(), texts);
    QCOMPARE(desk.key.programs, programs);
    if (!secretLength) {
        QCOMPARE(desk.file.readAll(), before);
        return;
    }
    const QString output = desk.file.value(u"output"_s);
    QCOMPARE(output.size(), secretLength);
    QCOMPARE(desk.file.value(u"staticid"_s), ykmap::ScanCodeHex(output.left(16)));
    QCOMPARE(desk.file.value(u"key"_s), ykmap::ScanCodeHex(output.mid(16)));
    QCOMPARE(desk.file.value(u"accesscode"_s), QString());
    QCOMPARE(r->run.session.YubiKeySerial, Serial);

    // What the key types signs in.
    r->run.dialogs.clear();
    const auto next = desk.loginRun();
    QVERIFY(next);
    Desk::touch(*next, output);
    QVERIFY(next->run.flow.signedInWithYubiKey());
}

void TestYubiKey::protectedKey_data()
{
    QTest::addColumn<QString>("typedCode"); // null: Cancel
    QTest::addColumn<bool>("keep");         // the answer to the keep-or-clear question
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("programs");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("codeAfterwards"); // on the key

    const QStringList asked = {Protected, AskCode};
    QTest::newRow("13 characters refused")
        << u"a1b2c3a1b2c3a"_s << false << asked + QStringList{BadCode} << 3 << false << u"a1b2c3"_s;
    QTest::newRow("Cancel") << QString() << false << asked + QStringList{BadCode} << 3 << false << u"a1b2c3"_s;
    QTest::newRow("right code, kept") << u"a1b2c3"_s << true << asked + QStringList{KeepCode, Written} << 4 << true
                                      << u"a1b2c3"_s;
    QTest::newRow("right code, cleared") << u"A1B2C3"_s << false << asked + QStringList{KeepCode, Written} << 4 << true
                                         << QString();
    QTest::newRow("wrong code") << u"ffffff"_s << true << asked + QStringList{KeepCode, StillFailing} << 4 << false
                                << u"a1b2c3"_s;
}

void TestYubiKey::protectedKey()
{
    QFETCH(QString, typedCode);
    QFETCH(bool, keep);
    QFETCH(QStringList, texts);
    QFETCH(int, programs);
    QFETCH(bool, written);
    QFETCH(QString, codeAfterwards);
    Desk desk{SecurityLevel::Level3}; // the access code's handling, at a level whose programming asks nothing else
    desk.file.plug(Serial, false, u"a1b2c3"_s);
    const auto r = desk.passwordRun();
    QVERIFY(r);
    r->run.dialogs.inputAnswers << typedCode;
    r->run.dialogs.questionAnswers << keep;
    QTest::mouseClick(r->yKey(), Qt::LeftButton);

    QCOMPARE(r->run.dialogs.texts(), texts);
    const ScriptedDialogs::Shown &box = r->run.dialogs.shown.at(1);
    QCOMPARE(box.kind, ScriptedDialogs::Kind::Input);
    QCOMPARE(box.title, u"YubiKey保护密码"_s);
    QCOMPARE(r->run.dialogs.inputDefaults, QStringList{QString()});
    QCOMPARE(desk.key.programs, programs);
    QCOMPARE(desk.file.value(u"configured"_s), written ? u"1"_s : u"0"_s);
    QCOMPARE(desk.file.value(u"accesscode"_s), codeAfterwards);
}

void TestYubiKey::accessCodeIsKeptForTheRun()
{
    Desk desk{SecurityLevel::Level3};
    desk.file.plug(Serial, false, u"a1b2c3"_s);
    const auto r = desk.passwordRun();
    QVERIFY(r);
    r->run.dialogs.inputAnswers << u"a1b2c3"_s;
    r->run.dialogs.questionAnswers << true;
    QTest::mouseClick(r->yKey(), Qt::LeftButton);
    QCOMPARE(r->run.dialogs.texts().last(), Written);
    QCOMPARE(r->run.session.YubiKeyAccessCode, u"a1b2c3"_s);

    // The next click unlocks with it at once; answering No leaves the key without one.
    r->run.dialogs.clear();
    desk.key.programs = 0;
    r->run.dialogs.questionAnswers << false;
    QTest::mouseClick(r->yKey(), Qt::LeftButton);
    QCOMPARE(r->run.dialogs.texts(), (QStringList{KeepCode, Written}));
    QCOMPARE(desk.key.programs, 1);
    QCOMPARE(desk.file.value(u"accesscode"_s), QString());
    QCOMPARE(r->run.session.YubiKeyAccessCode, QString());
}

void TestYubiKey::keySignInWithTheInitialPassword_data()
{
    QTest::addColumn<bool>("initial");
    QTest::newRow("initial password") << true;
    QTest::newRow("another password") << false;
}

// The key types no password: the sign-in still knows the vault opens with the initial one.
void TestYubiKey::keySignInWithTheInitialPassword()
{
    QFETCH(bool, initial);
    Desk desk{SecurityLevel::Level3, initial ? SignInHarness::initialPassword() : Password};
    desk.file.plug(Serial, false);
    const auto r = desk.keyRun();
    QVERIFY(r);
    QVERIFY(r->run.flow.signedInWithYubiKey());
    QCOMPARE(r->run.session.UsesInitialPassword, initial);
    r->run.dialogs.clear();
    r->run.dialogs.questionAnswers = {false};
    r->main->offerPasswordChange();
    QCOMPARE(r->run.dialogs.texts(),
             initial
                 ? QStringList{u"主密码仍是初始密码，起不到保护作用：复制数据文件的人即可打开它。现在修改密码吗？"_s}
                 : QStringList());
}

QTEST_MAIN(TestYubiKey)
#include "tst_yubikey.moc"
