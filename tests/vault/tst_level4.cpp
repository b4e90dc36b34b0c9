/*
 * Checks vaults at level 4, where the login row holds an argon2id record and entries, notes and
 * the knock password are stored sealed. Each test makes its own vault file in a temporary folder;
 * most then use signIn, which opens the database, enters the keys and puts an EntryStore on top.
 * The tests cover sign-in, damaged login rows, entries and notes found by a keyed name index,
 * refusal of altered values, and the password change. Where a test alters or re-keys the file, it
 * signs in again afterwards, so that the file is what gets judged.
 */
#include "BuildSettings.h"
#include "core/hosts/EntryStore.h"
#include "core/hosts/HostList.h"
#include "core/security/MasterPassword.h"
#include "core/tools/Notepad.h"
#include "core/vault/Shuffles.h"
#include "core/vault/VaultDatabase.h"
#include "support/EntryBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TestVault.h"

#include <QTest>

#include <memory>

namespace {

// Fifteen characters, five of them Chinese, so the first 8 are "路由器密码Adm" and both kinds of
// character lie in the part that levels 0 to 3 take their keys from.
const QString Password = QStringLiteral("路由器密码Adm1n#2024");

// A level-4 vault signed in as the login window leaves it: keys entered, rows found by their name index.
struct Signed
{
    // The order of the members matters: keys is built from cipher, and store from db and keys.
    // Destruction runs the other way, so each one goes before what it was built from.
    FieldCipher cipher;
    KeyScheme keys{cipher};
    std::unique_ptr<VaultDatabase> db;
    std::unique_ptr<EntryStore> store;
};

// Returns the state by pointer, so that the cipher and the keys stay at the address the other
// members were built with. The steps cannot be swapped: the keys need the login row of an open
// database, and the store needs both.
std::unique_ptr<Signed> signIn(const QString &path, const QString &password = Password)
{
    auto s = std::make_unique<Signed>();
    s->db = VaultDatabase::open(path, TestVault::dbPassword());
    TestVault::signInKeys(s->keys, *s->db, password, SecurityLevel::Level4);
    // The login row is used without a test, so the file has to be a vault that already has one.
    s->db->rememberCheckValue(s->db->readLogin()->passwd);
    s->store = std::make_unique<EntryStore>(*s->db, s->keys);
    return s;
}

// The values are positional: name first, password fourth, group last. The remark carries a quote
// and a percent sign, which have a meaning in SQL and must come through as plain text.
Entries::Fields fields(const QString &name, const QString &password, const QString &group = QStringLiteral("机房"))
{
    return {name,
            QStringLiteral("10.0.0.1:8291"),
            QStringLiteral("admin"),
            password,
            QStringLiteral("无"),
            QStringLiteral("无"),
            QStringLiteral("备注 ' %"),
            QStringLiteral("winbox"),
            group};
}

// Runs one SQL statement on the vault file as anyone with the database password can.
void runSql(const QString &path, const QString &sql)
{
    const TestVault::ShellResult r = TestVault::runSqlcipher(
        path, TestVault::keyPragma(TestVault::dbPassword(), VaultDatabase::SealedPageSize) + sql + u'\n');
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

} // namespace

// The slots share no state: each makes a new vault in its own folder, so any of them can be run
// alone.
class TestLevel4 : public QObject
{
    Q_OBJECT

private slots:
    void signInNeedsTheWholePassword_data();
    void signInNeedsTheWholePassword();
    void damagedLoginRowIsSaidSo_data();
    void damagedLoginRowIsSaidSo();
    void entriesWorkAsBelow();
    void tamperedValueIsRefused_data();
    void tamperedValueIsRefused();
    void passwordChangeResealsEverything();
    void notesAreSealed();
    void olderBuildSeesAWrongPassword();
};

// Mostly near misses of the right password. The first 8 characters would be enough to derive the
// keys of levels 0 to 3; here they must open nothing, and neither must one character changed or
// added.
void TestLevel4::signInNeedsTheWholePassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    QTest::newRow("right") << Password << true;
    QTest::newRow("wrong") << QStringLiteral("Adm1n#2024pass") << false;
    QTest::newRow("last character changed") << QStringLiteral("路由器密码Adm1n#2025") << false;
    QTest::newRow("first 8 characters only") << Password.left(8) << false;
    QTest::newRow("one character more") << Password + u'!' << false;
    QTest::newRow("a blank added") << QStringLiteral("路由器密码 Adm1n#2024") << false;
    QTest::newRow("empty") << QStringLiteral("") << false;
}

void TestLevel4::signInNeedsTheWholePassword()
{
    QFETCH(QString, typed);
    QFETCH(bool, opens);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, TestVault::sampleEntries());
    auto db = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword());
    const QString checkValue = db->readLogin()->passwd;
    // The login row alone says level 4 and its cost; the test build's lowest cost.
    QVERIFY2(checkValue.startsWith(QStringLiteral("$argon2id$v=19$m=8192,t=1,p=1$")), qPrintable(checkValue));
    // Neither the password nor its first 8 characters may appear in the record that anyone with
    // the database password can read.
    QVERIFY(!checkValue.contains(Password) && !checkValue.contains(Password.left(8)));

    FieldCipher cipher;
    KeyScheme keys(cipher);
    const SignInDecision d = keys.SignIn(typed, checkValue);
    QCOMPARE(d.level.has_value(), opens);
    QVERIFY(!d.offerUpgrade); // nothing above level 4
    // isMasterPassword answers the same question as SignIn for the same pair, so the two have to
    // agree on every row.
    QCOMPARE(keys.isMasterPassword(typed, checkValue), opens);
    // A right password leaves a 32-byte key and a wrong one leaves nothing, so no later step can
    // work with a key from a failed attempt.
    QCOMPARE(keys.passwordKey().size(), opens ? size_t(32) : size_t(0));
    if (opens) {
        keys.EnterLevel(SecurityLevel::Level4);
        QCOMPARE(levelInfo(SecurityLevel::Level4).label, QStringLiteral("密匙状态:最高安全"));
        // Nothing of the levels below is in use.
        QVERIFY(keys.DataKey.isEmpty());
        // Unlike at levels 0 to 3, the check value cannot be turned back into the password, not
        // even with the keys entered.
        QVERIFY(!keys.DecryptCheckValue(checkValue));
        keys.forgetKeys();
        QVERIFY(keys.passwordKey().empty() && !keys.SealedValues);
        // With the keys forgotten, encryption gives no value; falling back to plain text would put
        // a password into the file unsealed.
        QVERIFY(!keys.EncryptField(Column::Password, QStringLiteral("x")));
    }
}

// A change is either the word "cut" or two texts parted by '|', the one to find and the one to put
// in its place.
void TestLevel4::damagedLoginRowIsSaidSo_data()
{
    QTest::addColumn<QString>("change");
    // A cost beyond the bounds is refused before any derivation: a hostile file cannot make the start take hours.
    QTest::newRow("cost out of bounds") << QStringLiteral("m=8192,t=1,p=1|m=99999999,t=1,p=1");
    QTest::newRow("wrapped key cut short") << QStringLiteral("cut");
    QTest::newRow("not the PHC form") << QStringLiteral("$argon2id$v=19$|$argon2i$v=19$");
}

// A damaged record has to raise an error that names the damage. If it were reported as a wrong
// password, the user would go on retrying a password that is right.
void TestLevel4::damagedLoginRowIsSaidSo()
{
    QFETCH(QString, change);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, TestVault::sampleEntries());
    QString checkValue;
    {
        auto db = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword());
        const LoginRow login = *db->readLogin();
        checkValue = login.passwd;
        // For the cost row, section 0 is "m=8192,t=1,p=1" and section 1 the huge cost that
        // replaces it. This relies on the vault having been made at the test build's cost:
        // otherwise nothing is replaced and the sign-in raises no error.
        if (change == QStringLiteral("cut"))
            checkValue.chop(4);
        else
            checkValue.replace(change.section(u'|', 0, 0), change.section(u'|', 1, 1));
        db->updateLoginPasswd(login.rowid, checkValue);
    }
    FieldCipher cipher;
    KeyScheme keys(cipher);
    QString text;
    EXPECT_VAULT_ERROR(keys.SignIn(Password, checkValue), text);
    QVERIFY2(text.contains(QStringLiteral("登录记录已损坏")), qPrintable(text));
    // The password was typed correctly, so an error text that quoted its input would give it away.
    QVERIFY(!text.contains(Password));
}

// Takes one vault through the whole life of its entries: add, find, overwrite, bulk write,
// recycle, list and remove. Each step builds on the rows left by the one before, so moving a step
// changes the counts that later checks expect.
void TestLevel4::entriesWorkAsBelow()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, {});
    auto s = signIn(dir.dbPath());
    EntryStore &store = *s->store;
    store.add(fields(QStringLiteral("core-1"), QStringLiteral("pw1")));
    store.add(fields(QStringLiteral("北京核心"), QStringLiteral("中文密码¥€𝄞"), QStringLiteral("无")));
    // A key is the name index: equal for equal names, and no value is opened to find a row.
    QCOMPARE(store.key(QStringLiteral("core-1")), store.key(QStringLiteral("core-1")));
    // 44 characters is the length of 32 bytes in Base64; the index of a short name is as long as
    // that of a long one.
    QCOMPARE(store.key(QStringLiteral("core-1"))->size(), 44);
    QVERIFY(store.exists(*store.key(QStringLiteral("北京核心"))));
    // The index covers the whole name, so the beginning of a stored name finds nothing.
    QVERIFY(!store.exists(*store.key(QStringLiteral("北京"))));
    QCOMPARE(store.load(*store.key(QStringLiteral("北京核心")))->password, QStringLiteral("中文密码¥€𝄞"));
    QCOMPARE(store.names(), (QStringList{QStringLiteral("core-1"), QStringLiteral("北京核心")}));

    // Written over, the row keeps its identity, its star and its place.
    const QString key = *store.key(QStringLiteral("core-1"));
    QVERIFY(store.setStar(key, 3, QDateTime::currentDateTime()));
    // The identity is noted before the overwrite and compared after it. Sealed values are tied to
    // it, as the tampering test shows, and a new one would also mean a new row.
    const QString id = s->db->firstEntryNamed(key)->second.id;
    store.overwrite(fields(QStringLiteral("core-1"), QStringLiteral("pw2")));
    QCOMPARE(s->db->firstEntryNamed(key)->second.id, id);
    QCOMPARE(s->db->firstEntryNamed(key)->second.star, QStringLiteral("3"));
    QCOMPARE(store.load(key)->password, QStringLiteral("pw2"));
    // The flag is true for the name that is already stored and false for the new one. The first
    // entry has to land in its old row, the second in a row of its own.
    QCOMPARE(store.writeAll({{fields(QStringLiteral("core-1"), QStringLiteral("pw3")), true, std::nullopt},
                             {fields(QStringLiteral("edge-2"), QStringLiteral("pw4")), false, std::nullopt}}),
             QStringList());
    QCOMPARE(s->db->firstEntryNamed(key)->second.id, id);
    QCOMPARE(store.load(key)->password, QStringLiteral("pw3"));
    QVERIFY(store.toggleRecycled(*store.key(QStringLiteral("edge-2"))));

    // The list opens every shown value and the sealed groups.
    HostListFilter filter;
    filter.group = HostList::AllGroups;
    filter.showRecycled = true;
    const HostListResult list = HostList::LoadHostList(store, filter);
    // Three rows are core-1, 北京核心 and edge-2. The last is in the recycle bin and is shown only
    // because the filter asks for recycled rows, yet it is still counted as recycled.
    QCOMPARE(list.shown, 3);
    QCOMPARE(list.tampered, 0);
    QCOMPARE(list.recycled, 1);
    QVERIFY(list.groups.contains(QStringLiteral("机房")));
    QCOMPARE(list.rows[1].name, QStringLiteral("北京核心"));
    QCOMPARE(list.rows[1].star, 0);
    QCOMPARE(list.rows[0].star, 3);

    // The knock password is sealed in the login row.
    store.setKnockPassword(s->db->readLogin()->rowid, QStringLiteral("miao12345"));
    // The stored text must differ from the typed one; the next line proves that it still opens to
    // the same password.
    QVERIFY(s->db->readLogin()->miao != QStringLiteral("miao12345"));
    QCOMPARE(store.knockPassword(), QStringLiteral("miao12345"));

    QCOMPARE(store.remove(key), 1);
    QVERIFY(!store.load(key));
}

// Every statement is valid SQL that leaves a readable database, so only the seals can reveal the
// change. The first one keeps characters 1 to 40, turns character 41 from 'A' into 'B' or from
// anything else into 'A', and appends the rest, so the text is sure to differ.
void TestLevel4::tamperedValueIsRefused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("inList"); // the list opens the value (it shows no password) and counts the row
    // Row 1 is core-1, row 2 edge-2; each statement is what someone with the database password could do.
    QTest::newRow("a byte of the password changed")
        << QStringLiteral("UPDATE data SET `密码` = substr(`密码`, 1, 40) || "
                          "CASE substr(`密码`, 41, 1) WHEN 'A' THEN 'B' ELSE 'A' END || substr(`密码`, 42) "
                          "WHERE rowid = 1;")
        << false;
    // The copied value is a genuine one, sealed in the same vault for the same column. It has to
    // be refused because it belongs to another row; the next row of the table does the same with
    // another column.
    QTest::newRow("password copied from another row")
        << QStringLiteral("UPDATE data SET `密码` = (SELECT `密码` FROM data WHERE rowid = 2) WHERE rowid = 1;")
        << false;
    QTest::newRow("address copied into the password")
        << QStringLiteral("UPDATE data SET `密码` = `IP` WHERE rowid = 1;") << false;
    QTest::newRow("name copied into the jump host")
        << QStringLiteral("UPDATE data SET `跳板` = `名称` WHERE rowid = 1;") << true;
    // The values of row 1 stay untouched, but they were sealed under its old identity, so the list
    // meets values that no longer open.
    QTest::newRow("identity of another row")
        << QStringLiteral("UPDATE data SET `标识` = (SELECT `标识` FROM data WHERE rowid = 2) WHERE rowid = 1;")
        << true;
    // With row 2 deleted, a search for edge-2 leads to row 1, whose other values were sealed for
    // core-1. A search for core-1 finds no row, so the single refusal comes from edge-2.
    QTest::newRow("name of another row, with its index")
        << QStringLiteral("UPDATE data SET `名称` = (SELECT `名称` FROM data WHERE rowid = 2), "
                          "`索引` = (SELECT `索引` FROM data WHERE rowid = 2) WHERE rowid = 1; "
                          "DELETE FROM data WHERE rowid = 2;")
        << true;
}

// A lookup may end in three ways: no row, a row that really has the name asked for, or the
// tampering error. At least one of the two names has to end in the error.
void TestLevel4::tamperedValueIsRefused()
{
    QFETCH(QString, sql);
    QFETCH(bool, inList);
    if (TestVault::sqlcipherShell().isEmpty())
        QSKIP("the sqlcipher shell is not installed");
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, {});
    {
        // The inner block closes the vault before the shell writes to the same file.
        auto s = signIn(dir.dbPath());
        s->store->add(fields(QStringLiteral("core-1"), QStringLiteral("pw1")));
        s->store->add(fields(QStringLiteral("edge-2"), QStringLiteral("pw2")));
    }
    runSql(dir.dbPath(), sql);
    auto s = signIn(dir.dbPath());
    QString text;
    // core-1 and edge-2 are found by their index; whichever the changed row answers to must not load.
    int refused = 0;
    for (const QString &name : {QStringLiteral("core-1"), QStringLiteral("edge-2")}) {
        try {
            const std::optional<Entries::Fields> f = s->store->load(*s->store->key(name));
            // Finding no row is allowed, as some statements change the index; loading a row under
            // another entry's name is not.
            if (f)
                QCOMPARE(f->name, name);
        } catch (const VaultError &e) {
            QCOMPARE(e.text(), EntryStore::Tampered);
            ++refused;
        }
    }
    QVERIFY(refused >= 1);
    HostListFilter filter;
    filter.group = HostList::AllGroups;
    filter.withStoredValues = true;
    const HostListResult list = HostList::LoadHostList(*s->store, filter);
    // Changes to a password are not counted here, because the list does not open that column; they
    // come to light when the entry is loaded. The other statements touch values that the list does
    // open.
    QCOMPARE(list.tampered >= 1, inList);
}

// Compares the stored rows from before and after the change, then reads everything back in plain.
// Seals and indexes must all be new, while the identities and the contents stay the same.
void TestLevel4::passwordChangeResealsEverything()
{
    TempAppDir dir;
    // Enough rows for the change to seal some of them ahead, on other threads.
    const QList<EntryRow> plain = TestVault::sampleEntries() + TestVault::manyEntries(2500);
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, plain);
    TestVault::addNotes(dir.dbPath(), Password, SecurityLevel::Level4, TestVault::sampleNotes());
    const QString newPassword = QStringLiteral("New pass 2026!");
    QString oldCheck;
    std::vector<EntryRow> before;
    {
        auto s = signIn(dir.dbPath());
        s->store->setKnockPassword(s->db->readLogin()->rowid, QStringLiteral("miao12345"));
        oldCheck = s->db->readLogin()->passwd;
        // These are the sealed texts as stored, kept outside the block so that they can be
        // compared once the vault has been reopened.
        before = s->db->readEntries();
        QCOMPARE(MasterPassword::change(*s->store, newPassword), SecurityLevel::Level4);
        // The store's keys are the new ones at once.
        QCOMPARE(s->store->load(*s->store->key(plain[0].name))->password, plain[0].password);
        QCOMPARE(s->store->knockPassword(), QStringLiteral("miao12345"));
    }
    auto db = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword());
    // Split at '$', the record gives an empty field 0, then argon2id, v=19, the cost as field 3
    // and the salt as field 4; the wrapped key follows from field 5 on.
    const QString newCheck = db->readLogin()->passwd;
    // A new salt and a new vault key.
    QVERIFY(newCheck.section(u'$', 4, 4) != oldCheck.section(u'$', 4, 4));
    QVERIFY(newCheck.section(u'$', 5) != oldCheck.section(u'$', 5));
    const std::vector<EntryRow> after = db->readEntries();
    QCOMPARE(after.size(), before.size());
    // Rows are compared by position, so the change has to keep their order; the identity check
    // would fail on the first row that moved.
    for (size_t i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].id, before[i].id);        // identities stay
        QVERIFY(after[i].index != before[i].index); // the index is keyed by the new vault key
        // An empty password may keep its stored form, so a row is excused only if that form was
        // empty before.
        QVERIFY(after[i].password != before[i].password || before[i].password.isEmpty());
    }
    FieldCipher cipher;
    KeyScheme keys(cipher);
    QVERIFY(!keys.SignIn(Password, newCheck).level);
    // Covers all rows, including those sealed ahead on other threads, so a row left under the old
    // key or mixed up with another would show.
    QCOMPARE(TestVault::readPlain(dir.dbPath(), newPassword, SecurityLevel::Level4), plain);
    auto s = signIn(dir.dbPath(), newPassword);
    QCOMPARE(TestVault::readNotes(*s->db, s->keys), TestVault::sampleNotes());
    QCOMPARE(s->store->knockPassword(), QStringLiteral("miao12345"));
}

// Drives the notepad through scripted dialogs: each add takes the next queued answer as the name,
// so the answers have to be queued in the order the notes are made.
void TestLevel4::notesAreSealed()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, {});
    auto s = signIn(dir.dbPath());
    ScriptedDialogs dialogs;
    Notepad notepad(*s->store, dialogs);
    dialogs.inputAnswers << QStringLiteral("巡检记录") << QStringLiteral("日常备忘");
    QCOMPARE(notepad.load(), QStringList());
    QCOMPARE(notepad.add(), std::optional<QString>(QStringLiteral("巡检记录")));
    QCOMPARE(notepad.add(), std::optional<QString>(QStringLiteral("日常备忘")));
    // Holds a Windows line end, a degree sign and an emoji that takes two UTF-16 units; the text
    // has to come back exactly.
    const QString text = QStringLiteral("机房温度 23℃\r\nroot 的口令在柜子里 🙂");
    QVERIFY(notepad.save(QStringLiteral("巡检记录"), text));
    QCOMPARE(notepad.load(), (QStringList{QStringLiteral("巡检记录"), QStringLiteral("日常备忘")}));
    QCOMPARE(notepad.open(QStringLiteral("巡检记录")), std::optional<QString>(text));
    // A note that was added but not saved opens with the standard starting text.
    QCOMPARE(notepad.open(QStringLiteral("日常备忘")), std::optional<QString>(Notepad::newNoteText()));
    // Stored sealed, each row with its identity and index; nothing typed in the clear.
    const std::vector<VaultDatabase::NoteRow> rows = s->db->readNotes();
    QCOMPARE(rows.size(), size_t(2));
    for (const VaultDatabase::NoteRow &r : rows) {
        // 24 and 44 characters are the Base64 lengths of 16 and 32 bytes.
        QCOMPARE(r.id.size(), 24);
        QCOMPARE(r.index.size(), 44);
        QVERIFY(!r.name.contains(QStringLiteral("巡检")) && !r.text.contains(QStringLiteral("机房")));
    }
    // A text moved to the other note does not open there.
    s->db->updateNoteTextOf(rows[1].id, rows[0].text);
    // Empties the dialog record first, so that the comparison below sees only the message raised
    // by this open.
    dialogs.clear();
    // The result holds an empty text rather than no value, and the refusal itself is told through
    // the dialog.
    QCOMPARE(notepad.open(QStringLiteral("日常备忘")), std::optional<QString>(QString()));
    QCOMPARE(dialogs.texts(), QStringList{EntryStore::Tampered});
    QVERIFY(notepad.remove(QStringLiteral("巡检记录")));
    QCOMPARE(notepad.load(), QStringList{QStringLiteral("日常备忘")});
}

// A build without level 4 tries the four candidates of levels 0 to 3 on the check value; none can give back the
// password ('$' is no Base64), so it says "密码错误！" and, having only read, writes nothing.
void TestLevel4::olderBuildSeesAWrongPassword()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level4, Password, TestVault::sampleEntries());
    // The database is open for this one statement only; what stays is a copy of the check value.
    const QString checkValue = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword())->readLogin()->passwd;
    FieldCipher cipher;
    KeyScheme keys(cipher);
    keys.DeriveKeys(Password);
    const QString legacy = QString::fromUtf16(BuildSettings::LegacyKey);
    // In order of level, 0 to 3, each undoing what that level does to its check value. NameShuffle
    // serves both to shuffle and to restore, while PasswordShuffle needs its counterpart
    // PasswordUnshuffle.
    const std::optional<QString> candidates[] = {
        cipher.DecryptString(checkValue, legacy),
        cipher.DecryptString(checkValue, keys.LoginKey),
        cipher.DecryptString(NameShuffle(checkValue), keys.ShuffledKey),
        cipher.DecryptString(PasswordUnshuffle(checkValue), keys.DerivedKey),
    };
    // Decryption may fail or give some other text; both are fine, as only a result equal to the
    // password would count as a match.
    for (const std::optional<QString> &c : candidates)
        QVERIFY(!c || *c != Password);
}

QTEST_GUILESS_MAIN(TestLevel4)
#include "tst_level4.moc"
