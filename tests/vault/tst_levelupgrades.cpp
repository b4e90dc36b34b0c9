#include "BuildSettings.h"
#include "core/hosts/EntryStore.h"
#include "core/vault/LevelUpgrades.h"
#include "core/vault/VaultDatabase.h"
#include "support/KillHarness.h"
#include "support/TestVault.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

Q_DECLARE_METATYPE(SecurityLevel)

namespace {

const QString Password = QStringLiteral("Adm1n#2024pass");
const QString Knock = QStringLiteral("Knock#2024x");

// The test re-runs itself with this first argument to be the process that is killed mid-upgrade.
constexpr char ChildFlag[] = "--upgrade-child";

// The upgrade the sign-in runs from this level, with the password it was given.
void upgradeFrom(SecurityLevel level, VaultDatabase &db, KeyScheme &keys)
{
    switch (level) {
    case SecurityLevel::Level0:
        return UpgradeLevel0To1(db, keys);
    case SecurityLevel::Level1:
        return UpgradeLevel1To2(db, keys);
    case SecurityLevel::Level2:
        return UpgradeLevel2To3(db, keys);
    default:
        return UpgradeLevel3To4(db, keys, Password);
    }
}

SecurityLevel above(SecurityLevel level)
{
    return SecurityLevel(int(level) + 1);
}

// The sign-in of the login window: keys derived from the typed text, DataKey still the pre-sign-in one.
SignInDecision signIn(VaultDatabase &db, KeyScheme &keys, const QString &typed)
{
    const std::optional<LoginRow> login = db.readLogin();
    return keys.SignIn(typed, login ? std::optional(login->passwd) : std::nullopt);
}

// The child: signs in as the login window would, says so, and runs the upgrade it was offered.
int runUpgradeChild(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s %s VAULT LEVEL\n", argv[0], ChildFlag);
        return 64;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    const auto from = SecurityLevel(QByteArray(argv[3]).toInt());
    try {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        const SignInDecision d = signIn(*db, keys, Password);
        if (d.level != std::optional(from) || !d.offerUpgrade) {
            std::fprintf(stderr, "child: the vault is not at level %d\n", int(from));
            return 3;
        }
        KillHarness::sayReady();
        upgradeFrom(from, *db, keys);
        KillHarness::sayDone();
        return 0;
    } catch (const VaultError &e) {
        std::fprintf(stderr, "child: %s\n", e.what());
        return 2;
    }
}

// A vault at `level` with these entries, the sample notes and a knock password (plain below level 4).
void makeVault(const QString &path, SecurityLevel level, const QList<EntryRow> &entries)
{
    TestVault::make(path, level, Password, entries);
    TestVault::addNotes(path, Password, level, TestVault::sampleNotes());
    auto db = VaultDatabase::open(path, TestVault::dbPassword());
    db->updateLoginMiao(db->readLogin()->rowid, Knock);
}

// Signs in as the next start would and checks every entry and note reads as before; `level` is where the sign-in
// got.
void readsAsBefore(const QString &path, const QList<EntryRow> &plain, std::optional<SecurityLevel> &level)
{
    FieldCipher cipher;
    KeyScheme keys(cipher);
    auto db = VaultDatabase::open(path, TestVault::dbPassword());
    level = signIn(*db, keys, Password).level;
    QVERIFY2(level, "no sign-in after the kill");
    keys.EnterLevel(*level);
    db->useSealedRows(*level == SecurityLevel::Level4);
    QList<EntryRow> read;
    for (const EntryRow &r : db->readEntries())
        read << TestVault::decrypt(keys, r);
    QCOMPARE(read, plain);
    QCOMPARE(TestVault::readNotes(*db, keys), TestVault::sampleNotes());
    QCOMPARE(EntryStore(*db, keys).knockPassword(), Knock);
}

// The notes' texts as stored: under the derived key, which no upgrade changes.
QStringList storedNoteTexts(const QString &path)
{
    QStringList texts;
    for (const VaultDatabase::NoteRow &n : VaultDatabase::open(path, TestVault::dbPassword())->readNotes())
        texts << n.text;
    return texts;
}

} // namespace

class TestLevelUpgrades : public QObject
{
    Q_OBJECT

private slots:
    void upgradeOneLevel_data();
    void upgradeOneLevel();
    void upgradeChainToLevel4();
    void shortPasswordIsNotOfferedAnUpgrade_data();
    void shortPasswordIsNotOfferedAnUpgrade();
    void upgradeRefusesAShortPassword();
    void undecryptableValueChangesNothing_data();
    void undecryptableValueChangesNothing();
    void killedUpgradeLeavesOldOrNewLevel_data();
    void killedUpgradeLeavesOldOrNewLevel();
};

void TestLevelUpgrades::upgradeOneLevel_data()
{
    QTest::addColumn<SecurityLevel>("from");
    QTest::addColumn<bool>("jumpHosts"); // false: a vault made before jump hosts, without 跳板
    QTest::newRow("0 to 1") << SecurityLevel::Level0 << true;
    QTest::newRow("1 to 2") << SecurityLevel::Level1 << true;
    QTest::newRow("2 to 3") << SecurityLevel::Level2 << true;
    QTest::newRow("3 to 4") << SecurityLevel::Level3 << true;
    // The two upgrades that rewrite 名称, whose form 跳板 shares.
    QTest::newRow("1 to 2, no 跳板") << SecurityLevel::Level1 << false;
    QTest::newRow("3 to 4, no 跳板") << SecurityLevel::Level3 << false;
}

void TestLevelUpgrades::upgradeOneLevel()
{
    QFETCH(SecurityLevel, from);
    QFETCH(bool, jumpHosts);
    const SecurityLevel to = above(from);
    TempAppDir dir;
    const QString path = dir.dbPath();
    QList<EntryRow> plain = TestVault::sampleEntries();
    if (!jumpHosts) {
        if (TestVault::sqlcipherShell().isEmpty())
            QSKIP("the sqlcipher shell is not installed");
        for (EntryRow &r : plain)
            r.via = QString();
    }
    makeVault(path, from, plain);
    QString error;
    if (!jumpHosts)
        QVERIFY2(TestVault::removeViaColumn(path, &error), qPrintable(error));
    const QStringList noteTexts = storedNoteTexts(path);
    {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        const SignInDecision d = signIn(*db, keys, Password);
        QCOMPARE(d.level, std::optional(from));
        QVERIFY(d.offerUpgrade);
        // The sign-in hands over with DataKey still the legacy key: the routine must use the keys it derived.
        QCOMPARE(keys.DataKey, QString::fromUtf16(BuildSettings::LegacyKey));
        upgradeFrom(from, *db, keys);
    }
    QCOMPARE(TestVault::readPlain(path, Password, to), plain);
    std::optional<SecurityLevel> level;
    readsAsBefore(path, plain, level);
    QCOMPARE(level, std::optional(to));
    // Below level 4 the notes' texts stay under the derived key; level 4 seals them like everything else.
    if (to != SecurityLevel::Level4)
        QCOMPARE(storedNoteTexts(path), noteTexts);

    // The file holds what a vault made at the new level holds; empty and NULL values stayed as they were.
    TestVault::expectStoredAs(path, plain, Password, to);
    auto db = VaultDatabase::open(path, TestVault::dbPassword());
    // The column comes with a jump host, not with an upgrade.
    QCOMPARE(db->hasViaColumn(), jumpHosts);
    QCOMPARE(db->pageSize(),
             to == SecurityLevel::Level4 ? VaultDatabase::SealedPageSize : VaultDatabase::DefaultPageSize);
    const LoginRow login = *db->readLogin();
    QCOMPARE(login.miao == Knock, to != SecurityLevel::Level4);
    if (to != SecurityLevel::Level4)
        return;
    // Nothing a user typed is left in the clear, neither in a value nor in the name index.
    QVERIFY(SealedLogin::isSealed(login.passwd));
    for (const EntryRow &r : db->readEntries()) {
        QCOMPARE(r.id.size(), 24);
        QCOMPARE(r.index.size(), 44);
        // Every column up to 用户组 but 类型, which stays plain, and 跳板; texts long enough not to turn up in Base64
        // by chance.
        const QList<QString> stored = TestVault::values(r);
        for (const int c : {0, 1, 2, 3, 4, 5, 6, 8, 12}) {
            for (const EntryRow &p : plain) {
                const QString typed = TestVault::values(p)[c];
                if (typed.size() > 5)
                    QVERIFY2(!stored[c].contains(typed), qPrintable(typed));
            }
        }
    }
    for (const VaultDatabase::NoteRow &n : db->readNotes()) {
        QCOMPARE(n.id.size(), 24);
        for (const TestVault::Note &note : TestVault::sampleNotes())
            QVERIFY(note.name.isEmpty() || !n.name.contains(note.name));
    }
}

void TestLevelUpgrades::upgradeChainToLevel4()
{
    TempAppDir dir;
    const QString path = dir.dbPath();
    const QList<EntryRow> plain = TestVault::sampleEntries();
    makeVault(path, SecurityLevel::Level0, plain);
    // One upgrade per start of the program, each with the keys of its own sign-in.
    for (int level = 0; level < 4; ++level) {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        const SignInDecision d = signIn(*db, keys, Password);
        QCOMPARE(d.level, std::optional(SecurityLevel(level)));
        QVERIFY(d.offerUpgrade);
        upgradeFrom(SecurityLevel(level), *db, keys);
    }
    FieldCipher cipher;
    KeyScheme keys(cipher);
    auto db = VaultDatabase::open(path, TestVault::dbPassword());
    const SignInDecision d = signIn(*db, keys, Password);
    QCOMPARE(d.level, std::optional(SecurityLevel::Level4));
    QVERIFY(!d.offerUpgrade);
    keys.EnterLevel(SecurityLevel::Level4);
    QCOMPARE(TestVault::readNotes(*db, keys), TestVault::sampleNotes());
    db.reset();
    QCOMPARE(TestVault::readPlain(path, Password, SecurityLevel::Level4), plain);
}

void TestLevelUpgrades::shortPasswordIsNotOfferedAnUpgrade_data()
{
    QTest::addColumn<SecurityLevel>("level");
    QTest::newRow("level 0") << SecurityLevel::Level0;
    QTest::newRow("level 1") << SecurityLevel::Level1;
}

void TestLevelUpgrades::shortPasswordIsNotOfferedAnUpgrade()
{
    // Our decision: a password shorter than 8 characters has no keys for levels 2 and 3, so it is never
    // offered an upgrade (not even 0 to 1, which would only lead to a level it cannot leave).
    QFETCH(SecurityLevel, level);
    const QString shortPassword = QStringLiteral("Adm1n#2");
    TempAppDir dir;
    TestVault::make(dir.dbPath(), level, shortPassword, TestVault::sampleEntries());
    FieldCipher cipher;
    KeyScheme keys(cipher);
    auto db = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword());
    const SignInDecision d = signIn(*db, keys, shortPassword);
    QCOMPARE(d.level, std::optional(level));
    QVERIFY(!d.offerUpgrade);
    db.reset();
    QCOMPARE(TestVault::readPlain(dir.dbPath(), shortPassword, level), TestVault::sampleEntries());
}

void TestLevelUpgrades::upgradeRefusesAShortPassword()
{
    // Should a caller run the routine anyway, it refuses before touching anything.
    const QString shortPassword = QStringLiteral("Adm1n#2");
    TempAppDir dir;
    const QString path = dir.dbPath();
    TestVault::make(path, SecurityLevel::Level1, shortPassword, TestVault::sampleEntries());
    const std::optional<QByteArray> before = TestVault::fileBytes(path);
    {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        QCOMPARE(signIn(*db, keys, shortPassword).level, std::optional(SecurityLevel::Level1));
        QString text;
        EXPECT_VAULT_ERROR(UpgradeLevel1To2(*db, keys), text);
        QVERIFY2(TestVault::hasChinese(text), qPrintable(text));
        EXPECT_VAULT_ERROR(UpgradeLevel2To3(*db, keys), text);
    }
    QCOMPARE(TestVault::fileBytes(path), before);
    QCOMPARE(TestVault::readPlain(path, shortPassword, SecurityLevel::Level1), TestVault::sampleEntries());
}

void TestLevelUpgrades::undecryptableValueChangesNothing_data()
{
    QTest::addColumn<SecurityLevel>("from");
    QTest::addColumn<QString>("column");
    QTest::newRow("0 to 1, IP") << SecurityLevel::Level0 << QStringLiteral("IP");
    QTest::newRow("0 to 1, 密码") << SecurityLevel::Level0 << QStringLiteral("密码");
    QTest::newRow("1 to 2, IP") << SecurityLevel::Level1 << QStringLiteral("IP");
    QTest::newRow("1 to 2, 密码") << SecurityLevel::Level1 << QStringLiteral("密码");
    // 2 to 3 leaves IP alone and re-encrypts only 密码.
    QTest::newRow("2 to 3, 密码") << SecurityLevel::Level2 << QStringLiteral("密码");
    // The notes' names move with DataKey, in the same transaction.
    QTest::newRow("0 to 1, 笔记名") << SecurityLevel::Level0 << QStringLiteral("笔记名");
    QTest::newRow("1 to 2, 笔记名") << SecurityLevel::Level1 << QStringLiteral("笔记名");
    // 3 to 4 opens every value.
    QTest::newRow("3 to 4, IP") << SecurityLevel::Level3 << QStringLiteral("IP");
    QTest::newRow("3 to 4, 密码") << SecurityLevel::Level3 << QStringLiteral("密码");
    QTest::newRow("3 to 4, 笔记名") << SecurityLevel::Level3 << QStringLiteral("笔记名");
    QTest::newRow("3 to 4, 跳板") << SecurityLevel::Level3 << QStringLiteral("跳板");
}

void TestLevelUpgrades::undecryptableValueChangesNothing()
{
    QFETCH(SecurityLevel, from);
    QFETCH(QString, column);
    TempAppDir dir;
    const QString path = dir.dbPath();
    const QList<EntryRow> plain = TestVault::sampleEntries();
    makeVault(path, from, plain);
    const QString notBase64 = QStringLiteral("not*base64 值");
    {
        // A last row goes bad, so the rows before it have been rewritten when the routine meets it.
        FieldCipher cipher;
        KeyScheme keys(cipher);
        TestVault::enterLevel(keys, Password, from);
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        EntryRow bad = TestVault::encrypt(keys, plain[0]);
        if (column == QStringLiteral("笔记名"))
            db->insertNote({notBase64, *keys.EncryptField(Column::NoteText, QStringLiteral("x")), {}, {}});
        else
            (column == QStringLiteral("IP")     ? bad.ip
             : column == QStringLiteral("跳板") ? bad.via
                                                : bad.password) = notBase64;
        db->insertEntry(bad);
    }
    const std::optional<QByteArray> before = TestVault::fileBytes(path);
    {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        const SignInDecision d = signIn(*db, keys, Password);
        QCOMPARE(d.level, std::optional(from));
        QString text;
        EXPECT_VAULT_ERROR(upgradeFrom(from, *db, keys), text);
        QVERIFY2(TestVault::hasChinese(text), qPrintable(text));
        QVERIFY2(!text.contains(Password) && !text.contains(notBase64) && !text.contains(TestVault::dbPassword()),
                 qPrintable(text));
    }
    QCOMPARE(TestVault::fileBytes(path), before);
    // Still the old level, and every other value reads as before.
    const QList<EntryRow> read = TestVault::readPlain(path, Password, from);
    QCOMPARE(read.size(), plain.size() + 1);
    QCOMPARE(read.mid(0, plain.size()), plain);
}

void TestLevelUpgrades::killedUpgradeLeavesOldOrNewLevel_data()
{
    QTest::addColumn<SecurityLevel>("from");
    QTest::newRow("0 to 1") << SecurityLevel::Level0;
    QTest::newRow("1 to 2") << SecurityLevel::Level1;
    QTest::newRow("2 to 3") << SecurityLevel::Level2;
    QTest::newRow("3 to 4") << SecurityLevel::Level3;
}

void TestLevelUpgrades::killedUpgradeLeavesOldOrNewLevel()
{
    QFETCH(SecurityLevel, from);
    const SecurityLevel to = above(from);
    const int EntryCount = 3000;
    TempAppDir dir;
    const QList<EntryRow> plain = TestVault::manyEntries(EntryCount);

    KillHarness::Plan plan;
    plan.vaultPath = dir.dbPath();
    plan.childArguments = {QLatin1String(ChildFlag), plan.vaultPath, QString::number(int(from))};
    plan.makeOld = [&] { makeVault(plan.vaultPath, from, plain); };
    plan.inspect = [&]() -> std::optional<KillHarness::State> {
        std::optional<SecurityLevel> level;
        readsAsBefore(plan.vaultPath, plain, level);
        if (QTest::currentTestFailed() || (level != from && level != to))
            return std::nullopt;
        return level == from ? KillHarness::State::Old : KillHarness::State::New;
    };
    plan.what = QStringLiteral("upgrade %1 entries").arg(EntryCount);
    // Sealing every value and then rewriting the file with larger pages takes ten times as long as the other
    // upgrades: more time, so that as many kills land in its transaction.
    if (to == SecurityLevel::Level4)
        plan.budgetMs *= 3;
    KillHarness::run(plan);
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], ChildFlag) == 0)
        return runUpgradeChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestLevelUpgrades tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_levelupgrades.moc"
