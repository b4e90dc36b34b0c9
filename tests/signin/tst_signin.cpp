/*
 * Drives the sign-in from the first start to the main window: creating the vault, typed passwords,
 * trust tokens, unlocking, schema and level upgrades, damaged files and the offer to change the
 * initial password. A test prepares a vault file and a token in memory, then builds a SignInRun
 * around them, whose flow, session and scripted dialogs it inspects afterwards. The flow's
 * startUp() comes first and answers waiting, signed in or exit; after that a LoginWindow or the
 * flow itself takes the password. Answers to questions have to be queued before the step that
 * asks. Tests that need a second start end the first run by closing its block and build another on
 * the same directory.
 */
#include "BuildSettings.h"
#include "core/session/Session.h"
#include "core/signin/SignInFlow.h"
#include "gui/hosts/MainWindow.h"
#include "gui/signin/LoginWindow.h"
#include "platform/SimulatedYubiKey.h"
#include "support/MemoryTrustStore.h"
#include "support/ScriptedDialogs.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>

// Needed for SecurityLevel to be the type of a test data column, as in
// unlockNeedsThePassword_data().
Q_DECLARE_METATYPE(SecurityLevel)

namespace {

using SignInHarness::initialPassword;

// The expected messages are spelled out here in full and compared as whole lists, so an
// additional, missing or reordered box fails a test just as a changed text does.
const QString WrongPassword = QStringLiteral("密码错误！");
const QString OldSchema = QStringLiteral("检测到数据库需要升级，请按F1继续。在此之前请务必做好数据备份！");
const QString SchemaUpgraded = QStringLiteral("更新表字段完成，请重新启动程序。");
const QString UpgradeOffer = QStringLiteral("检测到数据使用旧密匙，是否升级安全密匙提高安全？");
const QString LevelUpgraded = QStringLiteral("升级安全密匙完成，请重新启动程序。");
const QString Damaged = QStringLiteral("数据异常，程序强制退出保护！");
const QString InitialPasswordText =
    QStringLiteral("主密码仍是初始密码，起不到保护作用：复制数据文件的人即可打开它。现在修改密码吗？");
const QString CurrentPasswordPrompt = QStringLiteral("输入当前密码");

// Looks the box up by its object name, so renaming it in the window breaks the tests here. The
// result is null if there is no such box.
QLineEdit *passwordBox(LoginWindow &w)
{
    return w.findChild<QLineEdit *>(QStringLiteral("密码"));
}

// Return is sent to the box itself, and the sign-in has run when the call comes back. A failed
// check in here leaves this helper but not its caller.
void typeAndEnter(LoginWindow &w, const QString &text)
{
    QLineEdit *box = passwordBox(w);
    QVERIFY(box);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// F1 reaches the window through whatever control has the focus (the named one, else the one the window gave it),
// as the user presses it.
void pressF1(LoginWindow &w, const QString &focus = QString(), Qt::KeyboardModifiers held = {})
{
    // The focus widget is set once the window is active, hence the wait before the focus is
    // touched.
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    if (!focus.isEmpty()) {
        auto *control = w.findChild<QWidget *>(focus);
        QVERIFY(control);
        control->setFocus();
    }
    // Taken from the application and not from the window, then checked to belong to this window:
    // another window left open could hold the focus instead.
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QCOMPARE(target->window(), &w);
    if (!focus.isEmpty())
        QCOMPARE(target->objectName(), focus);
    // Sent to the focused control, not to the window. The test thus fails if a control swallows
    // the key.
    QTest::keyClick(target, Qt::Key_F1, held);
}

// A style sheet takes effect when the widget is polished, which normally happens on showing it.
// Polishing first makes the colour right in either case.
QColor textColour(QWidget *w)
{
    w->ensurePolished();
    return w->palette().color(w->foregroundRole());
}

// A vault from before groups, stars and the recycle bin: data without 用户组 and the columns after it, login
// without miao. The check value is that of the initial password at level 3.
void makeOldSchemaVault(const QString &path)
{
    // The key scheme is built on the cipher, so the cipher is declared first and outlives it.
    FieldCipher cipher;
    KeyScheme keys(cipher);
    const QString check = keys.CheckValue(initialPassword(), SecurityLevel::Level3);
    const QString script =
        TestVault::keyPragma(TestVault::dbPassword()) +
        QStringLiteral("CREATE TABLE data (\"名称\" VARCHAR(255), \"IP\" VARCHAR(255), "
                       "\"用户名\" VARCHAR(128), \"密码\" VARCHAR(255), \"QQ\" VARCHAR(64), "
                       "\"手机\" VARCHAR(64), \"备注\" TEXT, \"类型\" VARCHAR(64));\n"
                       "CREATE TABLE login (passwd VARCHAR(128));\n"
                       "INSERT INTO login VALUES ('%1');\n"
                       "INSERT INTO data VALUES ('a', 'b', ' root ', 'c', NULL, NULL, NULL, 'ssh');\n"
                       "INSERT INTO data VALUES ('d', 'e', 'admin', 'f', '1', '2', 'x', 'winbox');\n")
            .arg(check);
    // A failed check returns from this helper alone, so callers ask QTest::currentTestFailed()
    // before they go on.
    const TestVault::ShellResult r = TestVault::runSqlcipher(path, script);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

// A vault whose data table is current but whose login table is gone, or is `login` instead.
void makeVaultWithoutLogin(const QString &path, const QString &login = QString())
{
    // The extra SQL is appended as it is, so it has to consist of complete statements. Left empty,
    // the file ends up without a login table.
    const QString script = TestVault::keyPragma(TestVault::dbPassword()) +
                           QStringLiteral("CREATE TABLE data (\"名称\" VARCHAR(255), \"IP\" VARCHAR(255), "
                                          "\"用户名\" VARCHAR(128), \"密码\" VARCHAR(255), \"QQ\" VARCHAR(64), "
                                          "\"手机\" VARCHAR(64), \"备注\" TEXT, \"类型\" VARCHAR(64), "
                                          "\"用户组\" VARCHAR(32), \"星标\" VARCHAR(1), \"星标时间\" VARCHAR(24), "
                                          "\"回收站\" VARCHAR(1));\n"
                                          "INSERT INTO data (\"名称\") VALUES ('a');\n") +
                           login;
    const TestVault::ShellResult r = TestVault::runSqlcipher(path, script);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

// A macro and not a function, because QSKIP returns from the function it stands in and has to
// leave the test itself. The do-while form makes it one statement, usable after an if without
// braces.
#define REQUIRE_SQLCIPHER_SHELL()                                                                                      \
    do {                                                                                                               \
        if (TestVault::sqlcipherShell().isEmpty())                                                                     \
            QSKIP("the sqlcipher shell is not installed (scripts/install-deps installs it)");                          \
    } while (0)

} // namespace

// Tests share no state: each has its own temporary directory and trust store, so they can run
// alone or in any order. A slot with the suffix _data fills the table for the test of the same
// name, which then runs once per row.
class TestSignIn : public QObject
{
    Q_OBJECT

private slots:
    void firstStartSignsInWithTheInitialPassword();
    void wrongPassword_data();
    void wrongPassword();
    void blanksArePartOfThePassword_data();
    void blanksArePartOfThePassword();
    void trustedStartSignsInWithoutAsking();
    void unlockNeedsThePassword_data();
    void unlockNeedsThePassword();
    void loginWindowAfterALock();
    void unusableTokenIsReportedOnceAndDeleted_data();
    void unusableTokenIsReportedOnceAndDeleted();
    void yubiKeyPollStartsOnceTheWindowWaits_data();
    void yubiKeyPollStartsOnceTheWindowWaits();
    void oldSchemaWaitsForF1();
    void f1UpgradesACurrentVaultToo_data();
    void f1UpgradesACurrentVaultToo();
    void upgradeOffer_data();
    void upgradeOffer();
    void vaultWithoutLoginTableEndsTheProgram_data();
    void vaultWithoutLoginTableEndsTheProgram();
    void unreadableVaultEndsTheProgramUntouched_data();
    void unreadableVaultEndsTheProgramUntouched();
    void closingTheLoginWindow_data();
    void closingTheLoginWindow();
    void initialPasswordOffersAChange_data();
    void initialPasswordOffersAChange();
    void changedInitialPasswordIsNotAskedAgain();
};

void TestSignIn::firstStartSignsInWithTheInitialPassword()
{
    TempAppDir dir;
    MemoryTrustStore trust;
    SignInRun run(dir.path(), trust);
    // There is no file before startUp() and there is one after it: the start-up creates the vault,
    // without any message.
    QVERIFY(!QFileInfo::exists(dir.dbPath()));
    QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
    QVERIFY(QFileInfo::exists(dir.dbPath()));
    QCOMPARE(run.dialogs.texts(), QStringList());
    // The level stays empty until a password or token has been accepted; callers have to check it
    // before using the value.
    QCOMPARE(run.flow.level(), std::nullopt);

    LoginWindow login(run.flow);
    QSignalSpy signedIn(&login, &LoginWindow::signedIn);
    QSignalSpy exits(&login, &LoginWindow::exitRequested);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QCOMPARE(login.windowTitle(), QStringLiteral("登录Kestrova"));
    auto *caption = login.findChild<QLabel *>(QStringLiteral("登录密码标题"));
    QVERIFY(caption);
    QCOMPARE(caption->text(), QStringLiteral("登录密码"));
    QLineEdit *box = passwordBox(login);
    QVERIFY(box);
    QCOMPARE(caption->buddy(), box);
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    // The style supplies the masking character through this hint, so asking the style checks what
    // the box will draw.
    QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int(u'$'));
    auto *button = login.findChild<QPushButton *>(QStringLiteral("登录"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("登录"));

    QTest::keyClicks(box, initialPassword());
    // What the user sees is a row of "$", one per character.
    QCOMPARE(box->displayText(), QString(initialPassword().size(), u'$'));
    QTest::keyClick(box, Qt::Key_Return);

    // The key click is handled before it returns, so the signals can be counted at once without
    // waiting.
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(exits.count(), 0);
    QCOMPARE(run.dialogs.texts(), QStringList());
    // A vault made by the first start is at level 4 from the beginning, which is why no upgrade
    // offer comes up.
    QCOMPARE(run.flow.level(), SecurityLevel::Level4);
    QVERIFY(!login.isVisible());
    QVERIFY(box->text().isEmpty()); // the password does not linger in the hidden window
    QVERIFY(run.session.keys.SealedValues);
    // Nothing of the DES keys of the password's first 8 characters is kept at level 4.
    QVERIFY(run.session.keys.DataKey.isEmpty() && run.session.keys.DerivedKey.isEmpty());
    QCOMPARE(run.session.keys.passwordKey().size(), size_t(32));

    MainWindow main(run.session, run.dialogs, trust);
    // The main window is given the level the flow arrived at. The optional is dereferenced here,
    // so a successful sign-in is a precondition.
    main.handOver(*run.flow.level());
    QVERIFY(QTest::qWaitForWindowActive(&main));
    auto *status = main.findChild<QLabel *>(QStringLiteral("密匙状态"));
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("密匙状态:最高安全"));
    QCOMPARE(textColour(status), QColor(0, 128, 0));
    QCOMPARE(run.dialogs.texts(), QStringList());
}

void TestSignIn::wrongPassword_data()
{
    // The vault's password is abcdefgh in all rows. The rows vary the typed text, whether a token
    // is stored, and whether Enter or the button submits.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("tokenStored");
    QTest::addColumn<bool>("byButton");
    QTest::newRow("wrong text, Enter, no token") << QStringLiteral("wrong") << false << false;
    QTest::newRow("empty box, Enter, token stored") << QString() << true << false;
    QTest::newRow("empty box, button, no token") << QString() << false << true;
    // Same first 8 characters, hence the same keys: only the exact text may match.
    QTest::newRow("right password plus a character, button, token stored")
        << QStringLiteral("abcdefghx") << true << true;
    QTest::newRow("right password in another case, Enter, no token") << QStringLiteral("ABCDEFGH") << false << false;
    QTest::newRow("right password less its last character, Enter, token stored")
        << QStringLiteral("abcdefg") << true << false;
}

void TestSignIn::blanksArePartOfThePassword_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("signsIn");
    // Thirteen characters: two blanks in front, two inside and one at the end. The test body
    // spells the same text again for the vault, so both have to change together.
    const QString stored = QStringLiteral("  ab cd efgh ");
    for (int level = 1; level <= 4; ++level) {
        QTest::addRow("level %d, as stored", level) << level << stored << true;
        QTest::addRow("level %d, without the blanks", level) << level << QStringLiteral("abcdefgh") << false;
        // The first 8 characters are unchanged by this cut, two blanks, ab, a blank, cd and a
        // blank. The row shows that the comparison covers the whole text and not just that part.
        QTest::addRow("level %d, without the last blank", level) << level << stored.chopped(1) << false;
        // Takes away one of the two leading blanks, so the remaining one must not be enough
        // either.
        QTest::addRow("level %d, without the first blank", level) << level << stored.mid(1) << false;
    }
}

void TestSignIn::blanksArePartOfThePassword()
{
    // A master password with blanks before, inside and after it signs in exactly as typed, keys included.
    QFETCH(int, level);
    QFETCH(QString, typed);
    QFETCH(bool, signsIn);
    TempAppDir dir;
    // Kept in plain form; the vault gets them encrypted, and the last check compares against this
    // list.
    const QList<EntryRow> entries = TestVault::sampleEntries();
    TestVault::make(dir.dbPath(), SecurityLevel(level), QStringLiteral("  ab cd efgh "), entries);
    MemoryTrustStore trust;
    SignInRun run(dir.path(), trust);
    QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
    // The offer appears after a successful sign-in below level 4, so an answer is queued for just
    // those rows.
    if (signsIn && level < 4)
        run.dialogs.questionAnswers << false; // the upgrade offer
    LoginWindow login(run.flow);
    QSignalSpy signedIn(&login, &LoginWindow::signedIn);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    typeAndEnter(login, typed);
    QCOMPARE(signedIn.count(), signsIn ? 1 : 0);
    if (!signsIn) {
        QCOMPARE(run.dialogs.texts(), QStringList{WrongPassword});
        // A refused password leaves no level and no data keys, so there is nothing further to
        // read.
        return;
    }
    QCOMPARE(run.flow.level(), SecurityLevel(level));
    QList<EntryRow> read;
    // Decrypting with the keys of the session shows that the keys were derived from the text with
    // its blanks, not merely that the check value matched.
    for (const EntryRow &r : run.session.vault->readEntries())
        read << TestVault::decrypt(run.session.keys, r);
    QCOMPARE(read, entries);
}

void TestSignIn::wrongPassword()
{
    // Goes through one failed attempt and then a good one in the same window, to show that the
    // failure leaves nothing behind that hinders the next try.
    QFETCH(QString, typed);
    QFETCH(bool, tokenStored);
    QFETCH(bool, byButton);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, QStringLiteral("abcdefgh"), TestVault::sampleEntries());
    MemoryTrustStore trust;
    SignInRun run(dir.path(), trust);
    QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
    // Stored only after the start-up, so that it is the typed text that fails.
    if (tokenStored)
        trust.token = QStringLiteral("dG9rZW4=");

    LoginWindow login(run.flow);
    QSignalSpy signedIn(&login, &LoginWindow::signedIn);
    QSignalSpy exits(&login, &LoginWindow::exitRequested);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QLineEdit *box = passwordBox(login);
    QTest::keyClicks(box, typed);
    if (byButton)
        QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("登录")), Qt::LeftButton);
    else
        QTest::keyClick(box, Qt::Key_Return);

    // One box and no second one: the message is the same whether the text was empty, too long or
    // in another case.
    QCOMPARE(run.dialogs.texts(), QStringList{WrongPassword});
    QVERIFY(box->text().isEmpty());
    QVERIFY(login.isVisible());
    QCOMPARE(signedIn.count(), 0);
    QCOMPARE(exits.count(), 0);
    QCOMPARE(run.flow.level(), std::nullopt);
    // A wrong password at sign-in also removes a stored token. Where none was stored, no deletion
    // is attempted. The unlock behaves differently, see unlockNeedsThePassword().
    QCOMPARE(trust.deletions, tokenStored ? 1 : 0);
    QVERIFY(trust.token.isEmpty());
    // The keys of the data stay those of no sign-in.
    QCOMPARE(run.session.keys.DataKey, QString::fromUtf16(BuildSettings::LegacyKey));
    QVERIFY(!run.session.keys.ShuffledFields);

    // The YubiKey poll stays stopped until the next key stroke in the box.
    QVERIFY(!login.yubiKeyTimer()->isActive());
    // This stroke also puts a letter into the box. It is cleared afterwards, or the next attempt
    // would type aabcdefgh and be refused.
    QTest::keyClick(box, Qt::Key_A);
    QVERIFY(login.yubiKeyTimer()->isActive());
    box->clear();

    // The window goes on waiting: the right password still signs in.
    run.dialogs.clear();
    typeAndEnter(login, QStringLiteral("abcdefgh"));
    QCOMPARE(run.dialogs.texts(), QStringList());
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(run.flow.level(), SecurityLevel::Level4);
}

void TestSignIn::trustedStartSignsInWithoutAsking()
{
    const QString key = SignInHarness::machineKey();
    TempAppDir dir;
    MemoryTrustStore trust;
    {
        // The block ends this run and its session before the next start opens the same file.
        SignInRun first(dir.path(), trust); // creates the vault
        QCOMPARE(first.flow.startUp(), SignInFlow::Outcome::Waiting);
    }
    // A token of an older version, the password under the machine key: it signs in at level 4 once and is replaced
    // by the level-4 token, which signs in from then on.
    trust.token = SignInHarness::trustToken(initialPassword(), key);
    {
        SignInRun run(dir.path(), trust);
        // No password is typed in this test; the token alone brings the flow to signed in.
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::SignedIn);
        QCOMPARE(run.dialogs.texts(), QStringList());
        QCOMPARE(run.flow.level(), SecurityLevel::Level4);
        QCOMPARE(run.session.MachineKey, key);
        QVERIFY(run.session.UsesInitialPassword);
        // The rewritten token can be told from the old one by its beginning and end. It is read
        // back from the trust store, which outlives the runs.
        QVERIFY(trust.token.startsWith(QStringLiteral("k4$")) && trust.token.endsWith(QStringLiteral("$i")));
    }
    const QString token = trust.token;
    SignInRun run(dir.path(), trust);
    QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::SignedIn);
    QCOMPARE(run.dialogs.texts(), QStringList());
    QCOMPARE(run.flow.level(), SecurityLevel::Level4);
    // The level-4 token has to carry this knowledge across starts, since no password text is at
    // hand in this run.
    QVERIFY(run.session.UsesInitialPassword);
    // Signing in with a level-4 token leaves it as it is; the replacement above happens once.
    QCOMPARE(trust.token, token);
    QCOMPARE(trust.deletions, 0);
}

void TestSignIn::unlockNeedsThePassword_data()
{
    // Levels 3 and 4 are both covered because a sign-in at level 3 brings the upgrade offer, which
    // an unlock must not show.
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("level 3") << SecurityLevel::Level3 << false;
    QTest::newRow("level 3, trusted machine") << SecurityLevel::Level3 << true;
    QTest::newRow("level 4") << SecurityLevel::Level4 << false;
    QTest::newRow("level 4, trusted machine") << SecurityLevel::Level4 << true;
}

// 锁定 wipes the keys; only the password brings them back: not the token of a trusted machine, and a wrong password
// neither deletes that token nor lets the upgrade offer of a lower level come up.
void TestSignIn::unlockNeedsThePassword()
{
    QFETCH(SecurityLevel, level);
    QFETCH(bool, trusted);
    const QString password = QStringLiteral("Adm1n#Kestrova");
    TempAppDir dir;
    const QList<EntryRow> plain = TestVault::sampleEntries();
    TestVault::make(dir.dbPath(), level, password, plain);
    MemoryTrustStore trust;
    if (trusted)
        trust.token = SignInHarness::trustToken(password, SignInHarness::machineKey());
    SignInRun run(dir.path(), trust);
    if (trusted) {
        // At level 4 no offer comes up and this answer goes unused.
        run.dialogs.questionAnswers << false; // level 3's upgrade offer
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::SignedIn);
    } else {
        run.startAndSignIn(password, level);
    }
    const QString token = trust.token;
    // The row is read while the session is open and stays encrypted. Trying it again later shows
    // which keys the session holds at that moment.
    const EntryRow stored = run.session.vault->readEntries().front();
    // Gives no value when the keys do not fit, so locked and unlocked can be told apart without
    // comparing garbled text. The row's id is part of the call, as the field is opened for one
    // entry.
    const auto opened = [&] { return run.session.keys.DecryptField(Column::Password, stored.password, stored.id); };
    QCOMPARE(opened(), std::optional(plain.front().password));
    // Given a value so that the lock has something to wipe; otherwise the check for an empty text
    // below would prove nothing.
    run.session.KnockPassword = QStringLiteral("miao12345");
    run.dialogs.clear();

    run.session.lock();
    // The lock is checked from several sides: the flag, a field that no longer opens, and the keys
    // and the knock password themselves being empty.
    QVERIFY(run.session.isLocked());
    QCOMPARE(opened(), std::nullopt);
    QVERIFY(run.session.keys.DataKey.isEmpty() && run.session.keys.DerivedKey.isEmpty());
    QVERIFY(run.session.keys.passwordKey().empty());
    QVERIFY(run.session.KnockPassword.isEmpty());

    // Nothing typed, one blank too many, and one character too few. The last two share their first
    // 8 characters, Adm1n#Ke, with the right password.
    for (const QString &wrong : {QString(), password + u' ', QStringLiteral("Adm1n#Kestrov")}) {
        QCOMPARE(run.flow.unlock(wrong), SignInFlow::Outcome::Waiting);
        QCOMPARE(run.dialogs.texts().last(), WrongPassword);
        QVERIFY(run.session.isLocked());
        QCOMPARE(opened(), std::nullopt);
    }
    // A mistyped unlock leaves the machine trusted, while wrongPassword() expects a failed sign-in
    // to delete the token.
    QCOMPARE(trust.token, token);
    QCOMPARE(trust.deletions, 0);

    run.dialogs.clear();
    QCOMPARE(run.flow.unlock(password), SignInFlow::Outcome::SignedIn);
    QCOMPARE(run.dialogs.texts(), QStringList()); // no upgrade offer, nothing else
    QVERIFY(!run.session.isLocked());
    // The level from before the lock holds again, and the field opens to the same text as at the
    // start.
    QCOMPARE(run.flow.level(), level);
    QCOMPARE(opened(), std::optional(plain.front().password));
    QCOMPARE(trust.token, token);
}

// The login window a lock brings up: typed passwords go to the unlock, F1 (the schema upgrade) does nothing, and the
// right password says unlocked(), not signedIn().
void TestSignIn::loginWindowAfterALock()
{
    TempAppDir dir;
    MemoryTrustStore trust;
    SignInRun run(dir.path(), trust);
    LoginWindow login(run.flow);
    // The start-up goes through the window this time, which shows itself when the flow answers
    // that it is waiting.
    QCOMPARE(login.startUp(), SignInFlow::Outcome::Waiting);
    typeAndEnter(login, initialPassword());
    QVERIFY(!login.isVisible());
    run.session.lock();
    // The spies are created after the first sign-in, so the signedIn() of that sign-in is not
    // counted and zero is the right expectation below.
    QSignalSpy unlocked(&login, &LoginWindow::unlocked);
    QSignalSpy signedIn(&login, &LoginWindow::signedIn);
    QSignalSpy exits(&login, &LoginWindow::exitRequested);
    // Locking the session does not bring up the window by itself here; this call does, and it
    // switches the window to unlocking.
    login.showForUnlock();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QVERIFY(login.isUnlocking());
    pressF1(login);
    // While signing in, F1 upgrades the schema and asks for the program's end. An exit request
    // here would close a program that is merely locked.
    QCOMPARE(exits.count(), 0);
    QVERIFY(login.isVisible());
    run.dialogs.clear();
    typeAndEnter(login, QStringLiteral("not the password"));
    QCOMPARE(run.dialogs.texts(), QStringList{WrongPassword});
    QVERIFY(run.session.isLocked() && login.isVisible());
    typeAndEnter(login, initialPassword());
    QCOMPARE(unlocked.count(), 1);
    QCOMPARE(signedIn.count(), 0);
    QVERIFY(!run.session.isLocked());
    // The unlocking state has to end with the success, or a later use of the window would still
    // treat passwords as an unlock.
    QVERIFY(!login.isVisible() && !login.isUnlocking());
}

void TestSignIn::unusableTokenIsReportedOnceAndDeleted_data()
{
    QTest::addColumn<QString>("tokenPassword"); // encrypted under the machine key; see machineKey
    QTest::addColumn<QString>("otherKey");      // non-empty: encrypt under this key instead
    QTest::addColumn<QString>("rawToken");      // non-empty: store this text as it is
    QTest::newRow("the master password was changed since") << QStringLiteral("0ld-passw0rd") << QString() << QString();
    // The password in the token is right but the key is foreign, so decrypting it on this machine
    // cannot give that password.
    QTest::newRow("made on another machine") << initialPassword() << QStringLiteral("0BADF00D") << QString();
    QTest::newRow("not a cipher text") << QString() << QString() << QStringLiteral("不是令牌 !!");
}

void TestSignIn::unusableTokenIsReportedOnceAndDeleted()
{
    QFETCH(QString, tokenPassword);
    QFETCH(QString, otherKey);
    QFETCH(QString, rawToken);
    const QString key = SignInHarness::machineKey();
    TempAppDir dir;
    MemoryTrustStore trust;
    {
        // Creates the vault with the initial password and ends before a token exists, so this
        // first start cannot react to one.
        SignInRun first(dir.path(), trust);
        QCOMPARE(first.flow.startUp(), SignInFlow::Outcome::Waiting);
    }
    // A raw text wins over the other two columns. Otherwise the token is made from the password,
    // under the other key if one is given and else under this machine's key.
    trust.token =
        rawToken.isEmpty() ? SignInHarness::trustToken(tokenPassword, otherKey.isEmpty() ? key : otherKey) : rawToken;

    {
        SignInRun run(dir.path(), trust);
        // A useless token does not end the program. It is reported like a wrong password, and the
        // user can still type the right one.
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        QCOMPARE(run.dialogs.texts(), QStringList{WrongPassword});
        QCOMPARE(run.flow.level(), std::nullopt);
        QVERIFY(trust.token.isEmpty());
        QCOMPARE(trust.deletions, 1);
    }
    SignInRun next(dir.path(), trust);
    // With the token gone, the next start is silent, and the count of deletions stays at one.
    QCOMPARE(next.flow.startUp(), SignInFlow::Outcome::Waiting);
    QCOMPARE(next.dialogs.texts(), QStringList());
    QCOMPARE(trust.deletions, 1);
}

void TestSignIn::yubiKeyPollStartsOnceTheWindowWaits_data()
{
    // The test body compares these words literally. A word it does not know is treated like "new":
    // a current vault without a token.
    QTest::addColumn<QString>("start"); // "new", "stale token", "token", "old vault"
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("waits");
    QTest::newRow("no token") << QStringLiteral("new") << QStringList() << true;
    QTest::newRow("a token that no longer signs in")
        << QStringLiteral("stale token") << QStringList{WrongPassword} << true;
    QTest::newRow("a token that signs in") << QStringLiteral("token") << QStringList() << false;
    QTest::newRow("a vault waiting for F1") << QStringLiteral("old vault") << QStringList{OldSchema} << true;
}

void TestSignIn::yubiKeyPollStartsOnceTheWindowWaits()
{
    QFETCH(QString, start);
    QFETCH(QStringList, texts);
    QFETCH(bool, waits);
    const QString key = SignInHarness::machineKey();
    if (start == QStringLiteral("old vault"))
        REQUIRE_SQLCIPHER_SHELL();
    TempAppDir dir;
    MemoryTrustStore trust;
    if (start == QStringLiteral("old vault")) {
        makeOldSchemaVault(dir.dbPath());
        // The helper's own failure does not end this test, and going on without a vault file would
        // have startUp() create a new one.
        if (QTest::currentTestFailed())
            return;
    } else {
        TestVault::make(dir.dbPath(), SecurityLevel::Level4, initialPassword(), {});
    }
    if (start == QStringLiteral("stale token"))
        trust.token = SignInHarness::trustToken(QStringLiteral("0ld-passw0rd"), key);
    else if (start == QStringLiteral("token"))
        trust.token = SignInHarness::trustToken(initialPassword(), key);
    // An unconfigured key is plugged in: the poll's first tick has a message of its own.
    const QString keyFile = dir.path() + QStringLiteral("yubikey.txt");
    QFile file(keyFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The simulated key reads its state from this file. The file is closed before the key is made,
    // so the content is complete by then.
    file.write("inserted=1\nserial=4711001\nconfigured=0\n");
    file.close();
    SimulatedYubiKey yubiKey(keyFile);

    SignInRun run(dir.path(), trust);
    // The flow gets a plain pointer. The key is declared before the run, so it is destroyed after
    // it.
    run.flow.setYubiKey(&yubiKey);
    LoginWindow login(run.flow);
    // A box of the start-up holds up the start-up, not the timer: a running poll would come up beside it.
    QList<bool> pollingBehindBoxes;
    // Called while a box of the start-up is up; it notes whether the poll timer is running at that
    // moment.
    run.dialogs.whileShown = [&] { pollingBehindBoxes << login.yubiKeyTimer()->isActive(); };
    QCOMPARE(login.startUp(), waits ? SignInFlow::Outcome::Waiting : SignInFlow::Outcome::SignedIn);
    QCOMPARE(run.dialogs.texts(), texts);
    // One entry per box, each of them false. For the stale token that is a list of one, and with
    // no box the list is empty.
    QCOMPARE(pollingBehindBoxes, QList<bool>(texts.size(), false));
    // The start-up must not have touched the key yet, whichever way it ended.
    QCOMPARE(yubiKey.opens(), 0);
    QCOMPARE(login.isVisible(), waits);
    QCOMPARE(login.yubiKeyTimer()->isActive(), waits);
    if (!waits)
        return;

    // The window waits for typing and polls: the key's message comes on its own.
    run.dialogs.clear();
    // Calls the poll directly instead of waiting for the timer, so the test does not depend on its
    // interval.
    login.pollYubiKey();
    QCOMPARE(run.dialogs.texts(), QStringList{QStringLiteral("没有正确配置YubiKey！切换到常规登录模式！")});
    QCOMPARE(yubiKey.opens(), 1);
}

void TestSignIn::oldSchemaWaitsForF1()
{
    REQUIRE_SQLCIPHER_SHELL();
    const QString key = SignInHarness::machineKey();
    TempAppDir dir;
    makeOldSchemaVault(dir.dbPath());
    if (QTest::currentTestFailed())
        return;
    // Even a trusted machine does not sign in before the upgrade.
    MemoryTrustStore trust;
    // The token would be good for this vault, as its check value belongs to the initial password.
    // It still has to wait for the schema.
    trust.token = SignInHarness::trustToken(initialPassword(), key);
    const QString token = trust.token;
    {
        SignInRun run(dir.path(), trust);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        QCOMPARE(run.dialogs.texts(), QStringList{OldSchema});
        QCOMPARE(run.flow.level(), std::nullopt);
        // The token is neither used nor judged while the schema is old, so it must survive for the
        // start after the upgrade.
        QCOMPARE(trust.token, token);
        QCOMPARE(trust.deletions, 0);

        LoginWindow login(run.flow);
        QSignalSpy exits(&login, &LoginWindow::exitRequested);
        QSignalSpy signedIn(&login, &LoginWindow::signedIn);
        pressF1(login);
        if (QTest::currentTestFailed())
            return;
        // The list was not cleared after the start-up, so it holds the notice from then and the
        // completion message from F1.
        QCOMPARE(run.dialogs.texts(), (QStringList{OldSchema, SchemaUpgraded}));
        QCOMPARE(exits.count(), 1);
        // The first argument of the signal is the exit code. The upgrade succeeded, so the program
        // is to end with 0.
        QCOMPARE(exits.at(0).at(0).toInt(), 0);
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(!login.isVisible());
    }

    // The next start finds a current vault and the token signs in (the level-3 vault's upgrade declined).
    SignInRun next(dir.path(), trust);
    // The offer needs an answer here because the schema upgrade adds columns but leaves the
    // security level at 3.
    next.dialogs.questionAnswers << false;
    QCOMPARE(next.flow.startUp(), SignInFlow::Outcome::SignedIn);
    QCOMPARE(next.dialogs.texts(), QStringList{UpgradeOffer});
    QVERIFY(next.session.vault->ColumnExists(QStringLiteral("data"), QStringLiteral("用户组")));
    QVERIFY(next.session.vault->ColumnExists(QStringLiteral("login"), QStringLiteral("miao")));
    const std::vector<EntryRow> rows = next.session.vault->readEntries();
    QCOMPARE(rows.size(), size_t(2));
    // The old table had no group column, so both entries get the group 无.
    for (const EntryRow &r : rows)
        QCOMPARE(r.group, QStringLiteral("无"));
    // Stored with a blank on either side, read back without them.
    QCOMPARE(rows[0].user, QStringLiteral("root"));
    QCOMPARE(rows[1].remark, QStringLiteral("x"));
}

void TestSignIn::f1UpgradesACurrentVaultToo_data()
{
    // Object names of controls in the login window. pressF1() sets the focus by them, so they have
    // to match exactly.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::KeyboardModifiers>("held");
    QTest::newRow("focus in the password box") << QStringLiteral("密码") << Qt::KeyboardModifiers();
    QTest::newRow("focus on the button") << QStringLiteral("登录") << Qt::KeyboardModifiers();
    // Whatever the shift keys.
    QTest::newRow("Shift+F1") << QStringLiteral("密码") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Alt+F1") << QStringLiteral("密码")
                                 << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier);
}

void TestSignIn::f1UpgradesACurrentVaultToo()
{
    QFETCH(QString, focus);
    QFETCH(Qt::KeyboardModifiers, held);
    TempAppDir dir;
    // Already the current schema, so the start-up has nothing to announce and F1 is pressed
    // without being asked for.
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, initialPassword(), TestVault::sampleEntries());
    MemoryTrustStore trust;
    {
        SignInRun run(dir.path(), trust);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        LoginWindow login(run.flow);
        QSignalSpy exits(&login, &LoginWindow::exitRequested);
        pressF1(login, focus, held);
        if (QTest::currentTestFailed())
            return;
        // The completion message alone, without the notice about an old schema. The program still
        // has to be restarted, as after a real upgrade.
        QCOMPARE(run.dialogs.texts(), QStringList{SchemaUpgraded});
        QCOMPARE(exits.count(), 1);
        QCOMPARE(exits.at(0).at(0).toInt(), 0);
        QVERIFY(!login.isVisible());
    }
    // Nothing of the vault is lost: the next start signs in and reads every entry, an entry without a group now
    // in group "无".
    QList<EntryRow> expected = TestVault::sampleEntries();
    // Missing groups alone are changed in the expectation; an entry that has a group must come
    // back with the same one.
    for (EntryRow &e : expected)
        if (e.group.isNull())
            e.group = QStringLiteral("无");
    // A new run after the first one has closed the file, so the entries compared are those on
    // disk.
    SignInRun next(dir.path(), trust);
    QCOMPARE(next.flow.startUp(), SignInFlow::Outcome::Waiting);
    QCOMPARE(next.dialogs.texts(), QStringList());
    QCOMPARE(TestVault::readPlain(dir.dbPath(), initialPassword(), SecurityLevel::Level3), expected);
}

void TestSignIn::upgradeOffer_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("colour");
    // Levels 2 and 3 share label and colour. Level 4 is left out because nothing is offered there;
    // each level gives two rows, declined and accepted.
    const struct
    {
        int level;
        const char *label;
        QColor colour;
    } levels[] = {{0, "密匙状态:不安全", QColor(255, 0, 0)},
                  {1, "密匙状态:较安全", QColor(255, 128, 0)},
                  {2, "密匙状态:高安全", QColor(0, 128, 0)},
                  {3, "密匙状态:高安全", QColor(0, 128, 0)}};
    for (const auto &l : levels) {
        QTest::addRow("level %d, declined", l.level) << l.level << false << QString::fromUtf8(l.label) << l.colour;
        QTest::addRow("level %d, accepted", l.level) << l.level << true << QString::fromUtf8(l.label) << l.colour;
    }
}

void TestSignIn::upgradeOffer()
{
    QFETCH(int, level);
    QFETCH(bool, accept);
    QFETCH(QString, label);
    QFETCH(QColor, colour);
    const QString password = QStringLiteral("K3str0va-pw");
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel(level), password, TestVault::sampleEntries());
    // Read before the first run, so that the later comparison also covers anything the start-up or
    // the sign-in might have written.
    const auto before = TestVault::fileBytes(dir.dbPath());
    MemoryTrustStore trust;
    {
        SignInRun run(dir.path(), trust);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        LoginWindow login(run.flow);
        QSignalSpy signedIn(&login, &LoginWindow::signedIn);
        QSignalSpy exits(&login, &LoginWindow::exitRequested);
        login.show();
        run.dialogs.questionAnswers << accept;
        // Behind the completion message the login window is gone already: it hid before the upgrade began.
        QStringList behind;
        // Notes the text of each box and whether the login window was visible behind it. The offer
        // still appears over the window, the completion message does not.
        run.dialogs.whileShown = [&] {
            behind << run.dialogs.shown.last().text +
                          (login.isVisible() ? QStringLiteral(" over the login window") : QString());
        };
        typeAndEnter(login, password);
        QVERIFY(!login.isVisible());
        if (accept)
            QCOMPARE(behind, (QStringList{UpgradeOffer + QStringLiteral(" over the login window"), LevelUpgraded}));

        if (!accept) {
            QCOMPARE(TestVault::fileBytes(dir.dbPath()), before); // declined: nothing rewritten
            QCOMPARE(run.dialogs.texts(), QStringList{UpgradeOffer});
            // The offer has to be a question the user can decline, not a notice that looks the
            // same in the list of texts.
            QCOMPARE(run.dialogs.shown.at(0).kind, ScriptedDialogs::Kind::Question);
            QCOMPARE(signedIn.count(), 1);
            QCOMPARE(exits.count(), 0);
            QCOMPARE(run.flow.level(), SecurityLevel(level));
            // The session reads the vault as it is at this level.
            QList<EntryRow> plain;
            for (const EntryRow &r : run.session.vault->readEntries())
                plain << TestVault::decrypt(run.session.keys, r);
            QCOMPARE(plain, TestVault::sampleEntries());

            MainWindow main(run.session, run.dialogs, trust);
            // After declining, the main window shows the level the vault really has, with the
            // warning colours for the low ones.
            main.handOver(*run.flow.level());
            auto *status = main.findChild<QLabel *>(QStringLiteral("密匙状态"));
            QVERIFY(status);
            QCOMPARE(status->text(), label);
            QCOMPARE(textColour(status), colour);
            QCOMPARE(run.dialogs.texts(), QStringList{UpgradeOffer});
            // The checks after the block are for an upgraded vault, so the declined rows end here.
            return;
        }
        QCOMPARE(run.dialogs.texts(), (QStringList{UpgradeOffer, LevelUpgraded}));
        // Accepting ends in a restart instead of a sign-in: an exit request with code 0 and no
        // signedIn().
        QCOMPARE(signedIn.count(), 0);
        QCOMPARE(exits.count(), 1);
        QCOMPARE(exits.at(0).at(0).toInt(), 0);
    }

    // The next start finds the vault one level up, with the same data, and offers the next step below level 4.
    const int next = level + 1;
    SignInRun run(dir.path(), trust);
    run.startAndSignIn(password, SecurityLevel(next));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.dialogs.texts(), next < 4 ? QStringList{UpgradeOffer} : QStringList());
    // The entries have to open under the keys of the new level and equal the samples, which shows
    // that their values were encrypted anew.
    QCOMPARE(TestVault::readPlain(dir.dbPath(), password, SecurityLevel(next)), TestVault::sampleEntries());
}

void TestSignIn::vaultWithoutLoginTableEndsTheProgram_data()
{
    QTest::addColumn<bool>("tokenStored");
    // Complete SQL statements, handed to makeVaultWithoutLogin(). An empty text leaves the table
    // out.
    QTest::addColumn<QString>("loginTable"); // what stands in for the login table
    QTest::addColumn<QString>("message");
    QTest::newRow("typed password") << false << QString() << Damaged;
    QTest::newRow("trust token at start-up") << true << QString() << Damaged;
    // A database error, not a wrong password at every attempt: the check value is never read as a constant text.
    const QString noPasswd = QStringLiteral(
        "CREATE TABLE login (pw VARCHAR(128), miao VARCHAR(32));\nINSERT INTO login VALUES ('x', '');\n");
    // SQLite can take an unknown name in double quotes for a text constant, and the comparison
    // would then merely fail as a wrong password. An error that names the column shows it was
    // looked up as a column.
    const QString engineText = QStringLiteral("数据库错误：no such column: passwd");
    QTest::newRow("login without passwd, typed password") << false << noPasswd << engineText;
    QTest::newRow("login without passwd, trust token") << true << noPasswd << engineText;
}

void TestSignIn::vaultWithoutLoginTableEndsTheProgram()
{
    REQUIRE_SQLCIPHER_SHELL();
    QFETCH(bool, tokenStored);
    QFETCH(QString, loginTable);
    QFETCH(QString, message);
    TempAppDir dir;
    makeVaultWithoutLogin(dir.dbPath(), loginTable);
    if (QTest::currentTestFailed())
        return;
    // The optional is tested for a value, so that a file that could not be read does not equal
    // another unreadable one at the end.
    const auto before = TestVault::fileBytes(dir.dbPath());
    QVERIFY(before);
    MemoryTrustStore trust;
    if (tokenStored)
        trust.token = SignInHarness::trustToken(initialPassword(), SignInHarness::machineKey());

    SignInRun run(dir.path(), trust);
    if (tokenStored) {
        // With a token the start-up already needs the check value, so it ends there. Without one,
        // the start-up succeeds and the fault shows when a password is typed.
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Exit);
    } else {
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        LoginWindow login(run.flow);
        QSignalSpy exits(&login, &LoginWindow::exitRequested);
        login.show();
        typeAndEnter(login, initialPassword());
        QCOMPARE(exits.count(), 1);
        // The window passes on the flow's own exit code, which is checked further down to be other
        // than 0.
        QCOMPARE(exits.at(0).at(0).toInt(), run.flow.exitCode());
        QVERIFY(!login.isVisible());
    }
    QCOMPARE(run.dialogs.texts(), QStringList{message});
    QVERIFY(run.flow.exitCode() != 0);
    QCOMPARE(run.flow.level(), std::nullopt);
    // Closes the database first, so that anything written on closing is part of the comparison.
    run.session.vault.reset();
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

void TestSignIn::unreadableVaultEndsTheProgramUntouched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("random bytes") << QStringLiteral("random");
    QTest::newRow("another database password") << QStringLiteral("foreign");
    QTest::newRow("an Access file") << QStringLiteral("jet");
}

void TestSignIn::unreadableVaultEndsTheProgramUntouched()
{
    QFETCH(QString, kind);
    TempAppDir dir;
    if (kind == QLatin1String("foreign")) {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        // A proper vault in itself, made under a database password that is not the program's, so
        // opening it fails on the key and not on the structure.
        QVERIFY(VaultDatabase::CreateVault(dir.dbPath(), QStringLiteral("an3pmgvnhxonkr3ai"),
                                           keys.CheckValue(initialPassword(), SecurityLevel::Level3)));
    } else {
        QByteArray bytes;
        // The length is given because the text contains zero bytes, at which it would otherwise
        // end: 4 bytes, 15 letters and blanks, and 1 byte make 20.
        if (kind == QLatin1String("jet"))
            bytes = QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20);
        // A fixed seed gives the same bytes in each run, so a failure can be repeated. The loop
        // fills up to 8192 bytes, after the 20-byte header in the Access case.
        QRandomGenerator random(936);
        while (bytes.size() < 8192)
            bytes.append(char(random.bounded(256)));
        QFile f(dir.dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const auto before = TestVault::fileBytes(dir.dbPath());
    QVERIFY(before);

    MemoryTrustStore trust;
    SignInRun run(dir.path(), trust);
    // Nothing has been typed yet: an unreadable file already ends the start-up, instead of being
    // replaced by a new vault.
    QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Exit);
    QVERIFY(run.flow.exitCode() != 0);
    QCOMPARE(run.dialogs.shown.size(), 1);
    const QString text = run.dialogs.shown.at(0).text;
    QVERIFY2(TestVault::hasChinese(text), qPrintable(text));
    // The error text may come from the database engine, and the password used to open the file
    // must not appear in it.
    QVERIFY2(!text.contains(TestVault::dbPassword()), qPrintable(text));
    // The session is left without a vault object, so code that runs after a failed start must not
    // use it unchecked.
    QVERIFY(!run.session.vault);
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
    // The directory holds the vault file and nothing else, hidden files included: no journal, no
    // copy and no half-made new vault.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.mdb")});
}

void TestSignIn::closingTheLoginWindow_data()
{
    QTest::addColumn<bool>("signInFirst");
    QTest::newRow("before a sign-in: the program ends") << false;
    QTest::newRow("after a sign-in: nothing happens") << true;
}

void TestSignIn::closingTheLoginWindow()
{
    TempAppDir dir;
    MemoryTrustStore trust;
    SignInRun run(dir.path(), trust);
    QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
    LoginWindow login(run.flow);
    QSignalSpy exits(&login, &LoginWindow::exitRequested);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QFETCH(bool, signInFirst);
    if (signInFirst) {
        typeAndEnter(login, initialPassword());
        QCOMPARE(run.flow.level(), SecurityLevel::Level4);
    }
    // close() delivers a close event even to a window that is already hidden. The window therefore
    // has to know for itself that the sign-in is over and not ask for the program's end.
    login.close();
    if (signInFirst) {
        QCOMPARE(exits.count(), 0);
    } else {
        QCOMPARE(exits.count(), 1);
        // Closing the window unused is an ordinary way to leave, hence code 0 and no message.
        QCOMPARE(exits.at(0).at(0).toInt(), 0);
    }
    QCOMPARE(run.dialogs.texts(), QStringList());
}

void TestSignIn::initialPasswordOffersAChange_data()
{
    // The initial column says whether the vault has the initial password, and shown lists the
    // texts expected from offerPasswordChange() alone, not those of the sign-in before it.
    QTest::addColumn<bool>("initial");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("byToken");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("shown");

    const QStringList asked{InitialPasswordText};
    QTest::newRow("initial password, no") << true << 3 << false << false << asked;
    // Yes opens the same change as the 修改密码 button; its first box is cancelled here.
    QTest::newRow("initial password, yes")
        << true << 3 << false << true << (asked + QStringList{CurrentPasswordPrompt});
    QTest::newRow("initial password, trust token") << true << 3 << true << false << asked;
    QTest::newRow("initial password, level 1 vault") << true << 1 << false << false << asked;
    QTest::newRow("initial password, level 4 vault") << true << 4 << false << false << asked;
    QTest::newRow("initial password, level 4 vault, trust token") << true << 4 << true << false << asked;
    QTest::newRow("initial password, level 0 vault, trust token") << true << 0 << true << false << asked;
    QTest::newRow("another password") << false << 3 << false << false << QStringList();
    QTest::newRow("another password, trust token") << false << 3 << true << false << QStringList();
    // The same first 8 characters give the same keys below level 3: only the whole password is the initial one.
    QTest::newRow("initial password plus a character, level 1 vault") << false << 1 << false << false << QStringList();
}

void TestSignIn::initialPasswordOffersAChange()
{
    QFETCH(bool, initial);
    QFETCH(int, level);
    QFETCH(bool, byToken);
    QFETCH(bool, yes);
    QFETCH(QStringList, shown);
    // The ordinary other password serves levels 3 and up. Below that it is the initial password
    // with an x added, whose keys are the same, so a test by keys alone would take it for the
    // initial one.
    const QString password = initial      ? initialPassword()
                             : level >= 3 ? QStringLiteral("K3str0va-pw")
                                          : initialPassword() + QStringLiteral("x");
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel(level), password, TestVault::sampleEntries());
    const std::optional<QByteArray> before = TestVault::fileBytes(dir.dbPath());
    MemoryTrustStore trust;
    SignInRun run(dir.path(), trust);
    if (byToken) {
        // Set after the run is built but before startUp(), which is the step that reads it.
        trust.token = SignInHarness::trustToken(password, SignInHarness::machineKey());
        if (level < 4)
            run.dialogs.questionAnswers = {false}; // the upgrade offer, declined
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::SignedIn);
        QCOMPARE(run.flow.level(), SecurityLevel(level));
    } else {
        run.startAndSignIn(password, SecurityLevel(level));
        if (QTest::currentTestFailed())
            return;
    }
    // The flag is set by both ways of signing in, and the main window's offer depends on it.
    QCOMPARE(run.session.UsesInitialPassword, initial);
    run.dialogs.clear();

    MainWindow main(run.session, run.dialogs, trust);
    // Stopped so that the window's periodic work cannot add to the dialogs or touch the vault
    // during the checks.
    main.findChild<QTimer *>(QStringLiteral("刷新"))->stop();
    QSignalSpy exits(&main, &MainWindow::exitRequested);
    main.handOver(*run.flow.level());
    QCOMPARE(run.dialogs.texts(), QStringList()); // asked once the window is up, not by the hand-over
    // Queued for the rows without a question too, where the answers simply stay unused.
    run.dialogs.questionAnswers = {yes};
    run.dialogs.secretAnswers = {QString()};
    // Called by hand after the hand-over, which has to have taken place first so that the window
    // is showing.
    main.offerPasswordChange();
    QCOMPARE(run.dialogs.texts(), shown);
    if (!shown.isEmpty())
        QCOMPARE(run.dialogs.shown.at(0).kind, ScriptedDialogs::Kind::Question);
    // Not forced: the main window goes on, the vault as it was.
    QCOMPARE(exits.count(), 0);
    QVERIFY(main.isVisible());
    // Neither declining nor cancelling the first password box may write to the file, so it is
    // compared byte by byte with its state before the sign-in.
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

void TestSignIn::changedInitialPasswordIsNotAskedAgain()
{
    const QString changed = QStringLiteral("N3w Secret!");
    TempAppDir dir;
    MemoryTrustStore trust;
    {
        SignInRun first(dir.path(), trust); // creates the vault, as the first start does
        QCOMPARE(first.flow.startUp(), SignInFlow::Outcome::Waiting);
        // Signs in through the flow directly; the login window plays no part in this test.
        QCOMPARE(first.flow.signIn(initialPassword()), SignInFlow::Outcome::SignedIn);
        MainWindow main(first.session, first.dialogs, trust);
        main.findChild<QTimer *>(QStringLiteral("刷新"))->stop();
        QSignalSpy exits(&main, &MainWindow::exitRequested);
        main.handOver(*first.flow.level());
        first.dialogs.questionAnswers = {true};
        // Used up in this order: the current password, the new one, and the new one again.
        first.dialogs.secretAnswers = {initialPassword(), changed, changed};
        main.offerPasswordChange();
        // The whole course in order, from the question to the request for a restart. A further or
        // missing box would also put the queued answers out of step.
        QCOMPARE(first.dialogs.texts(),
                 (QStringList{InitialPasswordText, CurrentPasswordPrompt, QStringLiteral("输入新密码"),
                              QStringLiteral("再次输入新密码"), QStringLiteral("密码修改成功！"),
                              QStringLiteral("请重新启动程序。")}));
        // A changed password ends the program, while initialPasswordOffersAChange() expects it to
        // go on when nothing was changed.
        QCOMPARE(exits.count(), 1);
    }
    SignInRun next(dir.path(), trust);
    // The new password opens the vault at the same level, so the change did not lower or raise it.
    next.startAndSignIn(changed, SecurityLevel::Level4);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!next.session.UsesInitialPassword);
    MainWindow main(next.session, next.dialogs, trust);
    main.findChild<QTimer *>(QStringLiteral("刷新"))->stop();
    main.handOver(*next.flow.level());
    // The same call as before now shows nothing, because the flag of this session is false.
    main.offerPasswordChange();
    QCOMPARE(next.dialogs.texts(), QStringList());
}

// Real windows and focus are tested here, so a full QApplication is needed, unlike in tests that
// do without a window.
QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
