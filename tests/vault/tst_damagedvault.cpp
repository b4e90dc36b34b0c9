#include "cli/Cli.h"
#include "support/ConnectHarness.h"
#include "support/MemoryTrustStore.h"
#include "support/SignInHarness.h"
#include "support/TestVault.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// A vault file damaged in the ways disks and copies damage files: the program's start-up and `kestrova-cli list`
// either read it whole or refuse it in the program's own words with an exit code; they never crash or hang, and
// never change the file.
class TestDamagedVault : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedCopy_data();
    void damagedCopy();

private:
    QByteArray m_original;
    QByteArray m_otherKey;
    QByteArray m_listed; // what list prints for the undamaged vault
};

namespace {

const QString Password = u"Adm1n#Kestrova"_s;
// SQLCipher's page size for a vault this program makes.
constexpr qsizetype PageSize = 1024;
// What a sanitizer's report ends with, apart from every exit code the command line has.
constexpr int SanitizerExitCode = 86;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

struct ListRun
{
    int code = -1;
    QByteArray out;
    QString err;
};

// `kestrova-cli list` run in this process: the same code as the command, without a process start's cost.
ListRun listHere(const QString &appDir)
{
    QBuffer in;
    in.setData(Password.toUtf8() + '\n');
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    MemoryTrustStore trust;
    FixedMachineKey machineKey(SignInHarness::machineKey());
    RecordingLauncher launcher;
    RecordingKnocker knocker;
    Cli::Environment env(in, out, err, trust, machineKey, launcher, knocker);
    env.executableDir = appDir + u"no-such-folder"_s;
    ListRun r;
    r.code = Cli::run({u"kestrova-cli"_s, u"--app-dir"_s, appDir, u"--password-stdin"_s, u"list"_s}, env);
    r.out = out.data();
    r.err = QString::fromUtf8(err.data());
    return r;
}

// `kestrova-cli list` as a user runs it, bounded in time: a hang fails the test.
ListRun list(const QString &appDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ASAN_OPTIONS"_s, u"exitcode=%1"_s.arg(SanitizerExitCode));
    env.insert(u"UBSAN_OPTIONS"_s, u"print_stacktrace=1:halt_on_error=1:exitcode=%1"_s.arg(SanitizerExitCode));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KESTROVA_CLI_PATH), {u"--app-dir"_s, appDir, u"--password-stdin"_s, u"list"_s});
    ListRun r;
    if (!p.waitForStarted(30000))
        return r;
    p.write(Password.toUtf8() + '\n');
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = u"<no end within 120 s>"_s;
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A refusal in the program's words: one of its own texts first, and no report of a sanitizer or a library.
void expectOwnWords(const QString &text)
{
    QVERIFY2(text.contains(QRegularExpression(u"^(无法打开数据文件|数据库错误|数据异常|数据文件)"_s)) ||
                 text.contains(QRegularExpression(u"^[^\\n]*[\\x{4e00}-\\x{9fff}]"_s)),
             qPrintable(text));
    QVERIFY2(!text.contains(u"Sanitizer"_s) && !text.contains(u"runtime error"_s), qPrintable(text));
}

QByteArray flipped(QByteArray bytes, qsizetype at, char mask)
{
    bytes[at] = char(bytes[at] ^ mask);
    return bytes;
}

} // namespace

void TestDamagedVault::initTestCase()
{
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, TestVault::manyEntries(80));
    TestVault::addNotes(dir.dbPath(), Password, SecurityLevel::Level3, TestVault::sampleNotes());
    m_original = readFile(dir.dbPath());
    QVERIFY(m_original.size() > 8 * PageSize);
    QCOMPARE(m_original.size() % PageSize, 0);
    const ListRun r = list(dir.path());
    QVERIFY2(r.code == 0, qPrintable(r.err));
    m_listed = r.out;
    QVERIFY(m_listed.contains("\n"));

    TempAppDir other;
    QVERIFY(VaultDatabase::CreateVault(other.dbPath(), u"another database key"_s,
                                       FieldCipher().EncryptString(Password, Password)));
    m_otherKey = readFile(other.dbPath());
}

void TestDamagedVault::damagedCopy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Every copy goes through the command's code in this process; every fourth one (and the first two) through
    // the command itself too, which a crash or a hang cannot take the test down with.
    const QByteArray &v = m_original;
    const qsizetype size = v.size();
    const qsizetype pages = size / PageSize;

    QTest::newRow("zero length") << QByteArray();
    QTest::newRow("another key") << m_otherKey;
    // The first page: the salt (16 bytes) that the key is derived with, the page, its IV and its HMAC at the end.
    for (qsizetype at : {0, 1, 8, 15, 16, 17, 20, 24, 60, 99, 100, 200, 512, 900, 975, 976, 991, 992, 1000, 1023})
        for (char mask : {char(0x01), char(0x80)})
            QTest::addRow("header byte %lld ^ %02x", qlonglong(at), int(uchar(mask))) << flipped(v, at, mask);
    // Pages across the file, and the last one.
    for (qsizetype page = 1; page < pages; page += qMax<qsizetype>(1, pages / 12))
        for (qsizetype in : {0, 8, 100, 511, 1000, 1023})
            QTest::addRow("page %lld byte %lld", qlonglong(page), qlonglong(in))
                << flipped(v, page * PageSize + in, char(0x10));
    for (qsizetype in : {0, 1, 16, 200, 512, 1007, 1008, 1023})
        for (char mask : {char(0x01), char(0xFF)})
            QTest::addRow("last page byte %lld ^ %02x", qlonglong(in), int(uchar(mask)))
                << flipped(v, size - PageSize + in, mask);
    // Truncations: inside the header, at and around page ends, inside pages, one byte short.
    QList<qsizetype> lengths{1, 15, 16, 17, 100, 512, 1023, 1024, 1025, 2047, 2048, 3000};
    for (qsizetype page = 3; page < pages; page += qMax<qsizetype>(1, pages / 10))
        lengths << page * PageSize << page * PageSize + 1 << page * PageSize + 517 << page * PageSize - 1;
    lengths << size - PageSize << size - 1;
    for (qsizetype length : lengths)
        QTest::addRow("truncated to %lld", qlonglong(length)) << v.left(length);
}

void TestDamagedVault::damagedCopy()
{
    QFETCH(QByteArray, bytes);
    static int row = 0;
    const bool asProcess = row++ % 4 < 1 || row <= 2;
    TempAppDir dir;
    writeFile(dir.dbPath(), bytes);

    // The program's start-up up to the signed-in main window: signed in, or one message and an exit code.
    {
        MemoryTrustStore trust;
        SignInRun run(dir.path(), trust);
        SignInFlow::Outcome outcome = run.flow.startUp();
        // The vault is at level 3: the upgrade it is offered is declined.
        run.dialogs.questionAnswers << false;
        if (outcome == SignInFlow::Outcome::Waiting && run.dialogs.shown.isEmpty())
            outcome = run.flow.signIn(Password);
        if (outcome != SignInFlow::Outcome::SignedIn) {
            QCOMPARE(outcome, SignInFlow::Outcome::Exit);
            QVERIFY(run.flow.exitCode() != 0);
            QCOMPARE(run.dialogs.shown.size(), 1);
            expectOwnWords(run.dialogs.shown.first().text);
        }
    }
    QVERIFY(readFile(dir.dbPath()) == bytes);

    // The command line: the whole list as the undamaged vault gives it, or a refusal that says why.
    for (const bool process : {false, true}) {
        if (process && !asProcess)
            break;
        const ListRun r = process ? list(dir.path()) : listHere(dir.path());
        QVERIFY2(r.code >= 0 && r.code != SanitizerExitCode, qPrintable(r.err));
        if (r.code == 0) {
            QCOMPARE(r.out, m_listed);
        } else {
            QCOMPARE(r.code, 4);
            QVERIFY(r.out.isEmpty());
            expectOwnWords(r.err);
        }
        QVERIFY(readFile(dir.dbPath()) == bytes);
    }
}

QTEST_GUILESS_MAIN(TestDamagedVault)
#include "tst_damagedvault.moc"
