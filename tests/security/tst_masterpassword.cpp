#include "core/hosts/EntryStore.h"
#include "core/interchange/VaultTransfer.h"
#include "core/security/MasterPassword.h"
#include "core/session/Session.h"
#include "gui/hosts/EditorWindow.h"
#include "gui/hosts/HostListModel.h"
#include "gui/hosts/MainWindow.h"
#include "gui/signin/LoginWindow.h"
#include "support/KillHarness.h"
#include "support/MemoryTrustStore.h"
#include "support/ScriptedDialogs.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SecurityLevel)

namespace {

const QString Old = QStringLiteral("Adm1n#2024pass");
const QString New = QStringLiteral("N3w-Secret!99");
const QString TooShort = QStringLiteral("密码长度必须大于等于8位！");
const QString Wrong = QStringLiteral("旧密码输入错误！");
const QString Differ = QStringLiteral("新密码2次输入不相同，修改密码失败！");
const QString Success = QStringLiteral("密码修改成功！");
const QString Restart = QStringLiteral("请重新启动程序。");
const QString ChangedElsewhere = QStringLiteral("主密码已被修改，请重新启动程序。");

// The test re-runs itself with this first argument to be the process that is killed mid-change.
constexpr char ChildFlag[] = "--passwd-child";

using TestVault::Note;
using TestVault::readNotes;
using TestVault::sampleNotes;

void makeVault(const QString &path, SecurityLevel level, const QList<EntryRow> &entries)
{
    TestVault::make(path, level, Old, entries);
    TestVault::addNotes(path, Old, level, sampleNotes());
}

// As the next start finds the vault: which of the two passwords signs in (exactly one must), at which level, and
// every entry and note as it reads with the keys of that sign-in.
struct Opened
{
    QString password;
    SecurityLevel level;
    QList<EntryRow> entries;
    QList<Note> notes;
};
void openAfterwards(const QString &path, std::optional<Opened> &opened)
{
    auto db = VaultDatabase::open(path, TestVault::dbPassword());
    const std::optional<LoginRow> login = db->readLogin();
    QVERIFY(login);
    int opening = 0;
    for (const QString &password : {Old, New}) {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        const SignInDecision d = keys.SignIn(password, login->passwd);
        if (!d.level)
            continue;
        ++opening;
        keys.EnterLevel(*d.level);
        opened = Opened{password, *d.level, {}, readNotes(*db, keys)};
        for (const EntryRow &r : db->readEntries())
            opened->entries << TestVault::decrypt(keys, r);
    }
    QVERIFY2(opening == 1, "the vault opens with neither or with both passwords");
}

// The child: signs in with the old password, says so, and changes it.
int runChangeChild(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s %s VAULT\n", argv[0], ChildFlag);
        return 64;
    }
    try {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        auto db = VaultDatabase::open(QString::fromLocal8Bit(argv[2]), TestVault::dbPassword());
        const SignInDecision d = keys.SignIn(Old, db->readLogin()->passwd);
        if (!d.level) {
            std::fprintf(stderr, "child: the old password does not sign in\n");
            return 3;
        }
        keys.EnterLevel(*d.level);
        KillHarness::sayReady();
        EntryStore store(*db, keys);
        MasterPassword::change(store, New);
        KillHarness::sayDone();
        return 0;
    } catch (const VaultError &e) {
        std::fprintf(stderr, "child: %s\n", e.what());
        return 2;
    }
}

void changeElsewhere(const QString &path)
{
    TestVault::changePassword(path, Old, New);
}

// A signed-in main window on a vault, as the user has it when they click 修改密码.
struct Window
{
    Window(const TempAppDir &dir, SecurityLevel level)
    {
        if (TestVault::signIn(session, dir.path(), Old, level))
            window = std::make_unique<MainWindow>(session, dialogs, trust);
    }
    // The three boxes are masked: their answers come from the password queue.
    void clickChange(const QStringList &answers)
    {
        dialogs.secretAnswers = answers;
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("修改密码")), Qt::LeftButton);
    }

    Session session;
    ScriptedDialogs dialogs;
    MemoryTrustStore trust;
    std::unique_ptr<MainWindow> window;
};

} // namespace

class TestMasterPassword : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void changeThenRestart_data();
    void changeThenRestart();
    void blanksAreKept_data();
    void blanksAreKept();
    void currentPasswordWithBlanks_data();
    void currentPasswordWithBlanks();
    void undecryptableValueChangesNothing();
    void killedChangeLeavesOnePassword();
    void writeAfterAChangeElsewhereIsRefused_data();
    void writeAfterAChangeElsewhereIsRefused();
    void windowEndsAfterARefusedWrite();
};

void TestMasterPassword::refusals_data()
{
    QTest::addColumn<QStringList>("answers"); // a null text is Cancel
    QTest::addColumn<QStringList>("messages");
    const QString cancel;
    QTest::newRow("cancel") << QStringList{cancel} << QStringList{};
    QTest::newRow("current empty") << QStringList{QStringLiteral("")} << QStringList{TooShort};
    QTest::newRow("current short") << QStringList{QStringLiteral("Adm 1n#2")} << QStringList{TooShort};
    QTest::newRow("current wrong") << QStringList{QStringLiteral("Adm1n#2024pasS")} << QStringList{Wrong};
    QTest::newRow("current with its last character a blank")
        << QStringList{QStringLiteral("Adm1n#2024pas ")} << QStringList{Wrong};
    QTest::newRow("second differs by a blank")
        << QStringList{Old, QStringLiteral("N3w-Secret !99"), New} << QStringList{Differ};
    QTest::newRow("second cancelled") << QStringList{Old, New, cancel} << QStringList{Differ};
    QTest::newRow("both cancelled") << QStringList{Old, cancel, cancel} << QStringList{TooShort};
    QTest::newRow("new short once blanks go")
        << QStringList{Old, QStringLiteral("abc  defg"), QStringLiteral("abc  defg")} << QStringList{TooShort};
}

void TestMasterPassword::refusals()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, messages);
    TempAppDir dir;
    makeVault(dir.dbPath(), SecurityLevel::Level3, TestVault::sampleEntries());
    const std::optional<QByteArray> before = TestVault::fileBytes(dir.dbPath());
    {
        Window w(dir, SecurityLevel::Level3);
        QVERIFY(w.window);
        QSignalSpy exits(w.window.get(), &MainWindow::exitRequested);
        w.clickChange(answers);
        QStringList shown;
        for (const ScriptedDialogs::Shown &box : w.dialogs.shown) {
            if (box.kind == ScriptedDialogs::Kind::Message) {
                shown << box.text;
            } else {
                QCOMPARE(box.kind, ScriptedDialogs::Kind::SecretInput);
                QCOMPARE(box.title, QStringLiteral("输入框"));
            }
        }
        QCOMPARE(shown, messages);
        QVERIFY(w.dialogs.secretAnswers.isEmpty()); // every prompt the answers stand for was asked
        QCOMPARE(exits.count(), 0);
    }
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
}

void TestMasterPassword::changeThenRestart_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::addColumn<SecurityLevel>("after");
    QTest::addColumn<bool>("jumpHosts"); // false: a vault made before jump hosts, without 跳板
    QTest::newRow("level 0 comes out at 1") << SecurityLevel::Level0 << SecurityLevel::Level1 << true;
    QTest::newRow("level 1") << SecurityLevel::Level1 << SecurityLevel::Level1 << true;
    QTest::newRow("level 2") << SecurityLevel::Level2 << SecurityLevel::Level2 << true;
    QTest::newRow("level 3") << SecurityLevel::Level3 << SecurityLevel::Level3 << true;
    QTest::newRow("level 4") << SecurityLevel::Level4 << SecurityLevel::Level4 << true;
    QTest::newRow("level 3, no 跳板") << SecurityLevel::Level3 << SecurityLevel::Level3 << false;
    QTest::newRow("level 4, no 跳板") << SecurityLevel::Level4 << SecurityLevel::Level4 << false;
}

void TestMasterPassword::changeThenRestart()
{
    QFETCH(SecurityLevel, level);
    QFETCH(SecurityLevel, after);
    QFETCH(bool, jumpHosts);
    TempAppDir dir;
    QList<EntryRow> plain = TestVault::sampleEntries();
    if (!jumpHosts) {
        if (TestVault::sqlcipherShell().isEmpty())
            QSKIP("the sqlcipher shell is not installed");
        for (EntryRow &r : plain)
            r.via = QString();
    }
    makeVault(dir.dbPath(), level, plain);
    QString error;
    if (!jumpHosts)
        QVERIFY2(TestVault::removeViaColumn(dir.dbPath(), &error), qPrintable(error));
    {
        Window w(dir, level);
        QVERIFY(w.window);
        QSignalSpy exits(w.window.get(), &MainWindow::exitRequested);
        // The current password typed with blanks inside counts once they are removed; at level 4 only as it is.
        w.clickChange({level == SecurityLevel::Level4 ? Old : QStringLiteral(" Adm1n #2024 pass"), New, New});
        QCOMPARE(w.dialogs.texts(), (QStringList{QStringLiteral("输入当前密码"), QStringLiteral("输入新密码"),
                                                 QStringLiteral("再次输入新密码"), Success, Restart}));
        QCOMPARE(exits.count(), 1);
        QCOMPARE(exits[0][0].toInt(), 0);
        // A list refresh while the last message is up reads with the new keys.
        w.window->requestReload();
        w.window->refreshTick();
        QStringList names;
        for (int i = 0; i < w.window->model()->rowCount(); ++i)
            names << w.window->model()->row(i).name;
        QVERIFY2(names.contains(plain[0].name), qPrintable(names.join(u", ")));
    }
    // The next start: the old password is refused, the new one opens at the layout's level, all reads the same.
    std::optional<Opened> opened;
    openAfterwards(dir.dbPath(), opened);
    QVERIFY(opened);
    QCOMPARE(opened->password, New);
    QCOMPARE(opened->level, after);
    QCOMPARE(opened->entries, plain);
    QCOMPARE(opened->notes, sampleNotes());
    TestVault::expectStoredAs(dir.dbPath(), plain, New, after);
    QCOMPARE(VaultDatabase::open(dir.dbPath(), TestVault::dbPassword())->hasViaColumn(), jumpHosts);
}

void TestMasterPassword::blanksAreKept_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::newRow("level 1") << SecurityLevel::Level1;
    QTest::newRow("level 3") << SecurityLevel::Level3;
}

void TestMasterPassword::blanksAreKept()
{
    // Typed identically twice with blanks before, inside and after it, the new password is stored as typed: the
    // same text signs in at the login window, and the token of a trusted machine carries it whole.
    QFETCH(SecurityLevel, level);
    const QString spaced = QStringLiteral("  Kestrel Nest 42 ");
    TempAppDir dir;
    makeVault(dir.dbPath(), level, TestVault::sampleEntries());
    {
        Window w(dir, level);
        QVERIFY(w.window);
        w.clickChange({Old, spaced, spaced});
        QCOMPARE(w.dialogs.texts(), (QStringList{QStringLiteral("输入当前密码"), QStringLiteral("输入新密码"),
                                                 QStringLiteral("再次输入新密码"), Success, Restart}));
    }
    QCOMPARE(TestVault::readPlain(dir.dbPath(), spaced, level), TestVault::sampleEntries());

    MemoryTrustStore trust;
    for (const QString &typed : {QStringLiteral("KestrelNest42"), QStringLiteral("Kestrel Nest 42"), spaced}) {
        SignInRun run(dir.path(), trust);
        QCOMPARE(run.flow.startUp(), SignInFlow::Outcome::Waiting);
        LoginWindow login(run.flow);
        QSignalSpy signedIn(&login, &LoginWindow::signedIn);
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto *box = login.findChild<QLineEdit *>(QStringLiteral("密码"));
        if (typed == spaced && level != HighestLevel)
            run.dialogs.questionAnswers << false; // no upgrade now
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        if (typed != spaced) {
            QCOMPARE(run.dialogs.texts(), QStringList{QStringLiteral("密码错误！")});
            continue;
        }
        QVERIFY(run.dialogs.questionAnswers.isEmpty());
        QCOMPARE(signedIn.count(), 1);
        QCOMPARE(run.flow.level(), level);
        // The same text is what the current password is then, and what 信任 stores.
        MainWindow main(run.session, run.dialogs, trust);
        QTest::mouseClick(main.findChild<QPushButton *>(QStringLiteral("信任")), Qt::LeftButton);
        QVERIFY(!trust.token.isEmpty());
    }
    SignInRun trusted(dir.path(), trust);
    if (level != HighestLevel)
        trusted.dialogs.questionAnswers << false;
    QCOMPARE(trusted.flow.startUp(), SignInFlow::Outcome::SignedIn);
    QCOMPARE(trusted.flow.level(), level);
    QVERIFY(trusted.dialogs.questionAnswers.isEmpty());
    QVERIFY(!trusted.dialogs.texts().contains(QStringLiteral("密码错误！")));
}

void TestMasterPassword::currentPasswordWithBlanks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // the message after the current password
    const QString spaced = QStringLiteral(" Kestrel Nest 42");
    QTest::newRow("as stored") << spaced << QString();
    QTest::newRow("without its blanks") << QStringLiteral("KestrelNest42") << QString();
    QTest::newRow("other blanks") << QStringLiteral("Kes trel Nest42  ") << QString();
    QTest::newRow("another password") << QStringLiteral(" Kestrel Nest 43") << Wrong;
}

void TestMasterPassword::currentPasswordWithBlanks()
{
    // A vault whose master password has blanks: the current password counts as it is, or once the blanks of
    // both are removed, as for a password without blanks.
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, QStringLiteral(" Kestrel Nest 42"), {});
    Session session;
    QVERIFY(TestVault::signIn(session, dir.path(), QStringLiteral(" Kestrel Nest 42"), SecurityLevel::Level3));
    ScriptedDialogs dialogs;
    dialogs.secretAnswers = {typed, New, New};
    const MasterPassword::Outcome outcome = MasterPassword::run(session.store(), dialogs);
    if (!shown.isEmpty()) {
        QVERIFY(outcome == MasterPassword::Outcome::WrongPassword);
        QCOMPARE(dialogs.texts().last(), shown);
        return;
    }
    QVERIFY(outcome == MasterPassword::Outcome::Changed);
    QCOMPARE(TestVault::readPlain(dir.dbPath(), New, SecurityLevel::Level3), QList<EntryRow>());
}

void TestMasterPassword::undecryptableValueChangesNothing()
{
    // A stored value that is not a cipher text at all stops the change before anything lands, even though the
    // rows before it had been rewritten already.
    TempAppDir dir;
    const QList<EntryRow> plain = TestVault::sampleEntries();
    makeVault(dir.dbPath(), SecurityLevel::Level3, plain);
    {
        auto db = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword());
        FieldCipher cipher;
        KeyScheme keys(cipher);
        TestVault::enterLevel(keys, Old, SecurityLevel::Level3);
        EntryRow bad = TestVault::encrypt(keys, plain[0]);
        bad.password = QStringLiteral("not*base64 值");
        db->insertEntry(bad);
    }
    const std::optional<QByteArray> before = TestVault::fileBytes(dir.dbPath());
    Window w(dir, SecurityLevel::Level3);
    QVERIFY(w.window);
    const QString dataKey = w.session.keys.DataKey;
    const QString derivedKey = w.session.keys.DerivedKey;
    QSignalSpy exits(w.window.get(), &MainWindow::exitRequested);
    w.clickChange({Old, New, New});
    QCOMPARE(w.dialogs.shown.last().text, QStringLiteral("密码修改失败，数据未作任何修改。\n有数据无法解密。"));
    QCOMPARE(exits.count(), 0);
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), before);
    // The program goes on with the keys it had.
    QCOMPARE(w.session.keys.DataKey, dataKey);
    QCOMPARE(w.session.keys.DerivedKey, derivedKey);
}

void TestMasterPassword::killedChangeLeavesOnePassword()
{
    const int EntryCount = 3000;
    TempAppDir dir;
    const QList<EntryRow> plain = TestVault::manyEntries(EntryCount);

    KillHarness::Plan plan;
    plan.vaultPath = dir.dbPath();
    plan.childArguments = {QLatin1String(ChildFlag), plan.vaultPath};
    // Made once and copied for every run: the rewrite, not the making, is under test.
    const QString golden = dir.path() + QStringLiteral("golden.mdb");
    makeVault(golden, SecurityLevel::Level3, plain);
    plan.makeOld = [&] { QVERIFY(QFile::copy(golden, plan.vaultPath)); };
    plan.inspect = [&]() -> std::optional<KillHarness::State> {
        std::optional<Opened> opened;
        openAfterwards(plan.vaultPath, opened);
        if (QTest::currentTestFailed() || !opened)
            return std::nullopt;
        if (opened->level != SecurityLevel::Level3 || opened->entries != plain || opened->notes != sampleNotes()) {
            QTest::qFail("the vault reads differently after the kill", __FILE__, __LINE__);
            return std::nullopt;
        }
        return opened->password == Old ? KillHarness::State::Old : KillHarness::State::New;
    };
    plan.what = QStringLiteral("change the password of %1 entries and 3 notes").arg(EntryCount);
    plan.minKills = 12;
    plan.maxKills = 20;
    plan.minMidTransaction = 6;
    plan.budgetMs = 15000;
    KillHarness::run(plan);
}

void TestMasterPassword::writeAfterAChangeElsewhereIsRefused_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<SecurityLevel>("level");
    const char *writes[] = {"add",       "overwrite",   "remove", "star",  "recycle",     "add note",
                            "save note", "delete note", "import", "knock", "change again"};
    // At level 1 the names are plain, so a stale key still finds its row; at level 3 it finds nothing.
    for (SecurityLevel level : {SecurityLevel::Level1, SecurityLevel::Level3})
        for (const char *w : writes)
            QTest::addRow("%s, level %d", w, int(level)) << QString::fromLatin1(w) << level;
}

void TestMasterPassword::writeAfterAChangeElsewhereIsRefused()
{
    QFETCH(QString, write);
    QFETCH(SecurityLevel, level);
    TempAppDir dir;
    const QList<EntryRow> plain = TestVault::sampleEntries();
    makeVault(dir.dbPath(), level, plain);
    // This process signs in, then another one changes the password before this one writes.
    Session session;
    QVERIFY(TestVault::signIn(session, dir.path(), Old, level));
    changeElsewhere(dir.dbPath());
    const std::optional<QByteArray> changed = TestVault::fileBytes(dir.dbPath());

    VaultDatabase &db = *session.vault;
    KeyScheme &keys = session.keys;
    EntryStore &store = session.store();
    const QString coreKey = *store.key(plain[0].name);
    const QString noteKey = *keys.EncryptField(Column::NoteName, sampleNotes()[0].name);
    const Entries::Fields typed{u"新交换机"_s, u"10.1.1.1"_s, u"admin"_s, u"pw"_s, u"无"_s,
                                u"无"_s,       u"无"_s,       u"ssh"_s,   u"无"_s};
    QString text;
    if (write == u"add")
        EXPECT_VAULT_ERROR(store.add(typed), text);
    else if (write == u"overwrite") {
        Entries::Fields existing = typed;
        existing.name = plain[0].name;
        EXPECT_VAULT_ERROR(store.overwrite(existing), text);
    } else if (write == u"remove")
        EXPECT_VAULT_ERROR(store.remove(coreKey), text);
    else if (write == u"star")
        EXPECT_VAULT_ERROR(store.setStar(coreKey, 2, QDateTime::currentDateTime()), text);
    else if (write == u"recycle")
        EXPECT_VAULT_ERROR(store.toggleRecycled(coreKey), text);
    else if (write == u"add note")
        EXPECT_VAULT_ERROR(db.insertNote({*keys.EncryptField(Column::NoteName, u"新笔记"_s),
                                          *keys.EncryptField(Column::NoteText, u"内容"_s)}),
                           text);
    else if (write == u"save note")
        EXPECT_VAULT_ERROR(db.updateNoteText(noteKey, *keys.EncryptField(Column::NoteText, u"改了"_s)), text);
    else if (write == u"delete note")
        EXPECT_VAULT_ERROR(db.deleteNotes(noteKey), text);
    else if (write == u"import")
        EXPECT_VAULT_ERROR(VaultTransfer::write(store, {{TestVault::sampleEntries()[1]}, {}}, true), text);
    else if (write == u"knock")
        EXPECT_VAULT_ERROR(db.updateLoginMiao(db.readLogin()->rowid, u"knock-knock-42"_s), text);
    else if (write == u"change again")
        EXPECT_VAULT_ERROR(MasterPassword::change(store, u"Third#Pass2026"_s), text);
    else
        QFAIL("unknown write");
    QCOMPARE(text, ChangedElsewhere);
    QVERIFY(db.masterPasswordChanged());
    // Nothing was written with the old keys: the file is as the change left it, and all of it opens with the new
    // password.
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), changed);
    std::optional<Opened> opened;
    openAfterwards(dir.dbPath(), opened);
    QVERIFY(opened);
    QCOMPARE(opened->password, New);
    QCOMPARE(opened->entries, plain);
    QCOMPARE(opened->notes, sampleNotes());
}

void TestMasterPassword::windowEndsAfterARefusedWrite()
{
    // Our choice for the window: the message, then the program ends (code 2) once the user has closed it. Its
    // keys would show garbage and hand tools wrong passwords from then on.
    TempAppDir dir;
    makeVault(dir.dbPath(), SecurityLevel::Level3, TestVault::sampleEntries());
    Window w(dir, SecurityLevel::Level3);
    QVERIFY(w.window);
    w.window->findChild<QTimer *>(u"刷新"_s)->stop();
    QSignalSpy exits(w.window.get(), &MainWindow::exitRequested);
    w.window->refreshTick();
    QTest::mouseClick(w.window->findChild<QPushButton *>(u"编辑列表"_s), Qt::LeftButton);
    EditorWindow *editor = w.window->editor();
    QVERIFY(editor);
    editor->activate();
    changeElsewhere(dir.dbPath());
    const std::optional<QByteArray> changed = TestVault::fileBytes(dir.dbPath());

    editor->findChild<QComboBox *>(u"名称"_s)->setEditText(u"新交换机"_s);
    for (const auto &[box, value] : {std::pair(u"IP地址"_s, u"10.1.1.1"_s), std::pair(u"密码"_s, u"pw"_s)})
        editor->findChild<QLineEdit *>(box)->setText(value);
    editor->findChild<QComboBox *>(u"用户名"_s)->setEditText(u"admin"_s);
    w.dialogs.clear();
    QTest::mouseClick(editor->findChild<QPushButton *>(u"修改"_s), Qt::LeftButton);
    QCOMPARE(w.dialogs.texts(), QStringList{ChangedElsewhere});
    QCOMPARE(exits.count(), 0); // not behind the message
    w.window->refreshTick();
    QCOMPARE(exits.count(), 1);
    QCOMPARE(exits[0][0].toInt(), 2);
    QCOMPARE(w.window->model()->rowCount(), 0); // nothing more shown with keys that no longer open the vault
    QCOMPARE(TestVault::fileBytes(dir.dbPath()), changed);
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], ChildFlag) == 0)
        return runChangeChild(argc, argv);
    QApplication app(argc, argv);
    TestMasterPassword tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_masterpassword.moc"
