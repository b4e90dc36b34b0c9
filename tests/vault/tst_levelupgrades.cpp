#include "BuildSettings.h"
#include "support/TestVault.h"
#include "vault/LevelUpgrades.h"
#include "vault/VaultDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(SecurityLevel)

namespace {

const QString Password = QStringLiteral("Adm1n#2024pass");

// The test re-runs itself with this first argument to be the process that is killed mid-upgrade.
constexpr char ChildFlag[] = "--upgrade-child";
constexpr char ReadyMarker[] = "signed-in";
constexpr char DoneMarker[] = "upgraded";

using Upgrade = void (*)(VaultDatabase &, KeyScheme &);

Upgrade upgradeFrom(SecurityLevel level)
{
    switch (level) {
    case SecurityLevel::Level0:
        return UpgradeLevel0To1;
    case SecurityLevel::Level1:
        return UpgradeLevel1To2;
    default:
        return UpgradeLevel2To3;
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

// A vault of a realistic size, with the awkward values of the sample entries spread over it.
QList<EntryRow> manyEntries(int count)
{
    const QList<EntryRow> samples = TestVault::sampleEntries();
    QList<EntryRow> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        EntryRow r = samples[i % samples.size()];
        const QString n = QString::number(i);
        r.name += n;
        if (!r.password.isEmpty())
            r.password += n;
        if (!r.ip.isEmpty())
            r.ip = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        if (i % 7 == 0)
            r.remark = QStringLiteral("第 %1 台设备的备注").arg(n).repeated(3);
        out << r;
    }
    return out;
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
        std::printf("%s\n", ReadyMarker);
        std::fflush(stdout);
        upgradeFrom(from)(*db, keys);
        std::printf("%s\n", DoneMarker);
        std::fflush(stdout);
        return 0;
    } catch (const VaultError &e) {
        std::fprintf(stderr, "child: %s\n", e.what());
        return 2;
    }
}

// Waits for a line from the child; false when it ended or the time ran out first.
bool waitForLine(QProcess &child, const char *marker, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!child.canReadLine()) {
        const int left = timeoutMs - int(t.elapsed());
        if (left <= 0 || !child.waitForReadyRead(left))
            return false;
    }
    return child.readLine().trimmed() == marker;
}

// Watches the journal from outside until its header carries the magic number, which SQLite writes only once the
// journal is synced for the commit. False when that does not happen within the time.
bool waitForSyncedJournal(const QString &journal, qint64 timeoutUs)
{
    const QByteArray name = QFile::encodeName(journal);
    QElapsedTimer t;
    t.start();
    while (t.nsecsElapsed() / 1000 < timeoutUs) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char first = 0;
            const bool synced = ::pread(fd, &first, 1, 0) == 1 && first != 0;
            ::close(fd);
            if (synced)
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

void startChild(QProcess &child, const QString &path, SecurityLevel from)
{
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(ChildFlag), path, QString::number(int(from))});
}

} // namespace

class TestLevelUpgrades : public QObject
{
    Q_OBJECT

private slots:
    void upgradeOneLevel_data();
    void upgradeOneLevel();
    void upgradeChainToLevel3();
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
    QTest::newRow("0 to 1") << SecurityLevel::Level0;
    QTest::newRow("1 to 2") << SecurityLevel::Level1;
    QTest::newRow("2 to 3") << SecurityLevel::Level2;
}

void TestLevelUpgrades::upgradeOneLevel()
{
    QFETCH(SecurityLevel, from);
    const SecurityLevel to = above(from);
    TempAppDir dir;
    const QString path = dir.dbPath();
    const QList<EntryRow> plain = TestVault::sampleEntries();
    TestVault::make(path, from, Password, plain);
    {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        const SignInDecision d = signIn(*db, keys, Password);
        QCOMPARE(d.level, std::optional(from));
        QVERIFY(d.offerUpgrade);
        // The sign-in hands over with DataKey still the legacy key: the routine must use the keys it derived.
        QCOMPARE(keys.DataKey, QString::fromUtf16(BuildSettings::LegacyKey));
        upgradeFrom(from)(*db, keys);
    }
    QCOMPARE(TestVault::readPlain(path, Password, to), plain);

    // The file holds what a vault made at the new level holds; empty and NULL values stayed as they were.
    FieldCipher cipher;
    KeyScheme fresh(cipher);
    TestVault::enterLevel(fresh, Password, to);
    auto db = VaultDatabase::open(path, TestVault::dbPassword());
    const std::optional<LoginRow> login = db->readLogin();
    QVERIFY(login);
    QCOMPARE(login->passwd, fresh.CheckValue(Password, to));
    QCOMPARE(login->miao, QStringLiteral(""));
    const std::vector<EntryRow> stored = db->readEntries();
    QCOMPARE(qsizetype(stored.size()), plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QList<QString> before = TestVault::values(plain[i]);
        const QList<QString> after = TestVault::values(stored[size_t(i)]);
        for (qsizetype c = 0; c < before.size(); ++c) {
            if (before[c].isEmpty()) {
                QCOMPARE(after[c].isNull(), before[c].isNull());
                QCOMPARE(after[c], before[c]);
            }
        }
        QCOMPARE(stored[size_t(i)], TestVault::encrypt(fresh, plain[i]));
    }
}

void TestLevelUpgrades::upgradeChainToLevel3()
{
    TempAppDir dir;
    const QString path = dir.dbPath();
    const QList<EntryRow> plain = TestVault::sampleEntries();
    TestVault::make(path, SecurityLevel::Level0, Password, plain);
    // One upgrade per start of the program, each with the keys of its own sign-in.
    for (int level = 0; level < 3; ++level) {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        const SignInDecision d = signIn(*db, keys, Password);
        QCOMPARE(d.level, std::optional(SecurityLevel(level)));
        QVERIFY(d.offerUpgrade);
        upgradeFrom(SecurityLevel(level))(*db, keys);
    }
    FieldCipher cipher;
    KeyScheme keys(cipher);
    auto db = VaultDatabase::open(path, TestVault::dbPassword());
    const SignInDecision d = signIn(*db, keys, Password);
    QCOMPARE(d.level, std::optional(SecurityLevel::Level3));
    QVERIFY(!d.offerUpgrade);
    db.reset();
    QCOMPARE(TestVault::readPlain(path, Password, SecurityLevel::Level3), plain);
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
}

void TestLevelUpgrades::undecryptableValueChangesNothing()
{
    QFETCH(SecurityLevel, from);
    QFETCH(QString, column);
    TempAppDir dir;
    const QString path = dir.dbPath();
    QList<EntryRow> plain = TestVault::sampleEntries();
    TestVault::make(path, from, Password, plain);
    const QString notBase64 = QStringLiteral("not*base64 值");
    {
        // The last row goes bad, so the rows before it have been rewritten when the routine meets it.
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        auto t = db->transaction();
        qsizetype seen = 0;
        db->rewriteRows(QStringLiteral("data"), {column}, [&](QList<QString> &values) {
            if (++seen == plain.size())
                values[0] = notBase64;
        });
        t->commit();
    }
    const std::optional<QByteArray> before = TestVault::fileBytes(path);
    {
        FieldCipher cipher;
        KeyScheme keys(cipher);
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        const SignInDecision d = signIn(*db, keys, Password);
        QCOMPARE(d.level, std::optional(from));
        QString text;
        EXPECT_VAULT_ERROR(upgradeFrom(from)(*db, keys), text);
        QVERIFY2(TestVault::hasChinese(text), qPrintable(text));
        QVERIFY2(!text.contains(Password) && !text.contains(notBase64) && !text.contains(TestVault::dbPassword()),
                 qPrintable(text));
    }
    QCOMPARE(TestVault::fileBytes(path), before);
    // Still the old level, and every other value reads as before.
    const QList<EntryRow> read = TestVault::readPlain(path, Password, from);
    QCOMPARE(read.size(), plain.size());
    for (qsizetype i = 0; i + 1 < plain.size(); ++i)
        QCOMPARE(read[i], plain[i]);
}

void TestLevelUpgrades::killedUpgradeLeavesOldOrNewLevel_data()
{
    QTest::addColumn<SecurityLevel>("from");
    QTest::newRow("0 to 1") << SecurityLevel::Level0;
    QTest::newRow("1 to 2") << SecurityLevel::Level1;
    QTest::newRow("2 to 3") << SecurityLevel::Level2;
}

void TestLevelUpgrades::killedUpgradeLeavesOldOrNewLevel()
{
    QFETCH(SecurityLevel, from);
    const SecurityLevel to = above(from);
    const int EntryCount = 3000;
    const int MinKills = 8, MaxKills = 14, MinMidTransaction = 4;
    const qint64 BudgetMs = 8000; // per row; the kills stop early rather than exceed it

    const QByteArray seedText = qgetenv("KESTROVA_TEST_SEED");
    const quint32 seed = seedText.isEmpty() ? QRandomGenerator::global()->generate() : seedText.toUInt();
    qInfo("seed %u (KESTROVA_TEST_SEED=%u repeats this run)", seed, seed);
    QRandomGenerator rng(seed);

    TempAppDir dir;
    const QString path = dir.dbPath();
    const QString journal = path + QStringLiteral("-journal");
    const QList<EntryRow> plain = manyEntries(EntryCount);
    TestVault::make(path, from, Password, plain);

    // Uncut runs: the child works, and its timing tells where to aim the kills. The quickest of two counts, since
    // a test running beside this one can slow any single run down.
    qint64 startupUs = std::numeric_limits<qint64>::max(), upgradeUs = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 2; ++run) {
        if (run > 0) {
            QVERIFY(QFile::remove(path));
            TestVault::make(path, from, Password, plain);
        }
        QProcess child;
        QElapsedTimer t;
        t.start();
        startChild(child, path, from);
        QVERIFY2(waitForLine(child, ReadyMarker, 60000), child.readAllStandardError().constData());
        const qint64 ready = t.nsecsElapsed() / 1000;
        QVERIFY2(waitForLine(child, DoneMarker, 60000), child.readAllStandardError().constData());
        startupUs = qMin(startupUs, ready);
        upgradeUs = qMin(upgradeUs, t.nsecsElapsed() / 1000 - ready);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(TestVault::readPlain(path, Password, to), plain);
    }
    qInfo("uncut child: %lld ms to sign in, %lld ms to upgrade %d entries", startupUs / 1000, upgradeUs / 1000,
          EntryCount);

    QElapsedTimer budget;
    budget.start();
    int kills = 0, duringStartup = 0, aimedAtCommit = 0, beforeWrite = 0, midTransaction = 0, midCommit = 0,
        tornVault = 0, completed = 0;
    bool atOldLevel = false;
    double window = double(upgradeUs); // where the kills after the sign-in aim; follows how fast the runs are
    while (kills < MaxKills && (kills < MinKills || midTransaction < MinMidTransaction) &&
           budget.elapsed() < BudgetMs) {
        if (!atOldLevel) {
            // A fresh vault at the old level: nothing is restored from a copy.
            QVERIFY(QFile::remove(path));
            TestVault::make(path, from, Password, plain);
            atOldLevel = true;
        }
        const std::optional<QByteArray> before = TestVault::fileBytes(path);
        const std::optional<QByteArray> journalBefore = TestVault::fileBytes(journal);

        QProcess child;
        startChild(child, path, from);
        QVERIFY(child.waitForStarted());
        // Now and then during start-up, now and then in the commit; otherwise after the sign-in, spread over the
        // whole upgrade and a little past it, with extra weight on its end.
        const quint32 aim = rng.bounded(6);
        const bool aimedAtStartup = aim == 0;
        if (aimedAtStartup) {
            std::this_thread::sleep_for(std::chrono::microseconds(rng.bounded(qMax<qint64>(startupUs, 1))));
            ++duringStartup;
        } else {
            QVERIFY2(waitForLine(child, ReadyMarker, 60000), child.readAllStandardError().constData());
            if (aim == 1) {
                // Seen from outside, the commit begins when the synced journal gets its magic number; the vault
                // itself is rewritten in the next few milliseconds.
                if (waitForSyncedJournal(journal, qint64(2 * window)))
                    std::this_thread::sleep_for(std::chrono::microseconds(rng.bounded(3000)));
                ++aimedAtCommit;
            } else {
                const quint32 zone = rng.bounded(3);
                const double at = zone == 0   ? rng.generateDouble() * 1.15
                                  : zone == 1 ? 0.5 + rng.generateDouble() * 0.6
                                              : 0.8 + rng.generateDouble() * 0.25;
                std::this_thread::sleep_for(std::chrono::microseconds(qint64(at * window)));
            }
        }
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(60000));
        ++kills;

        // As the next start of the program finds it. A journal the child wrote means its transaction had begun
        // writing; a journal that starts with its magic number (not zeros) had been synced for the commit, so
        // the vault file itself may have been half rewritten: that one must be rolled back.
        const std::optional<QByteArray> journalAfter = TestVault::fileBytes(journal);
        const bool childJournal = journalAfter && journalAfter != journalBefore;
        const bool hotJournal = childJournal && !journalAfter->isEmpty() && journalAfter->at(0) != 0;
        const bool fileWritten = TestVault::fileBytes(path) != before;
        FieldCipher cipher;
        KeyScheme keys(cipher);
        auto db = VaultDatabase::open(path, TestVault::dbPassword());
        const SignInDecision d = signIn(*db, keys, Password);
        QVERIFY2(d.level == std::optional(from) || d.level == std::optional(to),
                 qPrintable(QStringLiteral("kill %1: no sign-in at the old or the new level").arg(kills)));
        keys.EnterLevel(*d.level);
        QList<EntryRow> read;
        for (const EntryRow &r : db->readEntries())
            read << TestVault::decrypt(keys, r);
        db.reset();
        QCOMPARE(read, plain);

        if (childJournal) {
            QCOMPARE(*d.level, from); // an unfinished transaction is never half there
            ++midTransaction;
            if (hotJournal) {
                ++midCommit;
                tornVault += fileWritten ? 1 : 0;
                QVERIFY2(!QFile::exists(journal), "the hot journal was not rolled back");
            } else {
                QVERIFY2(!fileWritten, "the vault was written before its journal was synced");
            }
        } else if (*d.level == from) {
            QVERIFY2(!fileWritten, "the vault changed without a journal");
            ++beforeWrite;
            if (aim > 1)
                window = qMin(window * 1.25, 4.0 * double(upgradeUs)); // this run was slower than the window
        } else {
            ++completed;
            atOldLevel = false;
            if (aim > 1)
                window *= 0.75; // this run was quicker than the window
        }
    }
    qInfo("%d kills (%d aimed at the start-up, %d at the commit): %d before the first write; %d mid-transaction, "
          "%d of them in the commit (a hot journal), %d of these with the vault file partly rewritten; %d after the "
          "commit; %lld ms, window %.0f ms at the end",
          kills, duringStartup, aimedAtCommit, beforeWrite, midTransaction, midCommit, tornVault, completed,
          budget.elapsed(), window / 1000);
    QVERIFY2(kills >= MinKills / 2, "too few kills within the time budget");
    QVERIFY2(midTransaction >= 2, "too few kills landed while the transaction ran");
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
