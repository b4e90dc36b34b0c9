/*
 * Runs several writer processes of the command-line program and one listing process against a
 * single vault, then reads the vault directly and compares it with what the writers were told had
 * succeeded. Each stream of commands is a Runner: it pulls a Step from a callback, starts a
 * process for it, judges the exit, reports the result and pulls again. All callbacks run in the
 * test's own event loop, so the shared state needs no lock although the child processes overlap.
 * The vault is opened here only after the last child has ended.
 */
#include "core/hosts/EntryStore.h"
#include "core/interchange/VaultTransfer.h"
#include "support/TestVault.h"

#include <QEventLoop>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// Several kestrova-cli processes write one vault at once (adding, editing, starring and recycling entries of their
// own) while another lists it again and again: what a command reported done is in the vault with exactly its
// values; what failed said so with exit code 4 and left nothing behind.
class TestManyWriters : public QObject
{
    Q_OBJECT

private slots:
    void writersAndAReader_data();
    void writersAndAReader();
};

namespace {

const QString Password = u"Adm1n#Kestrova"_s;
// Differs from 0 and 4, so a child stopped by a sanitizer ends up among the faults and does not
// pass for a refusal.
constexpr int SanitizerExitCode = 86;

// An entry as its writer's successful commands left it.
struct Expected
{
    QString address, user, password, remark, group;
    bool starred = false;
    bool recycled = false;
};

// One command and its effect. The effect is applied only when the command exits with 0; a listing
// leaves it empty because it changes nothing.
struct Step
{
    QStringList arguments;
    QByteArray secondLine; // the entry's password after the master password
    std::function<void(Expected &)> apply;
};

// The commands of one writer for its entry number n, in order.
QList<Step> stepsFor(int writer, int n)
{
    // Writer and entry number make the name unique, as in w1-e2, so no two writers ever touch the
    // same entry.
    const QString name = u"w%1-e%2"_s.arg(writer).arg(n);
    const QString password = u"pw %1 \"%2\" '"_s.arg(writer).arg(n);
    QList<Step> steps;
    steps << Step{{u"add"_s, name, u"--address"_s, u"10.%1.%2.1"_s.arg(writer).arg(n), u"--user"_s, u"user %1"_s.arg(n),
                   u"--type"_s, u"ssh"_s, u"--group"_s, u"组%1"_s.arg(writer), u"--remark"_s, u"备注 %1"_s.arg(n)},
                  password.toUtf8() + '\n',
                  [=](Expected &e) {
                      // Replaces the whole record, so starred and recycled fall back to false. The
                      // runner reuses one record for all its entries, and without this the marks
                      // of entry 0 would carry over to entry 1.
                      e = Expected{u"10.%1.%2.1"_s.arg(writer).arg(n), u"user %1"_s.arg(n), password,
                                   u"备注 %1"_s.arg(n), u"组%1"_s.arg(writer)};
                  }};
    // Changes only address and remark; user, password and group must come through the edit as the
    // add left them.
    steps << Step{
        {u"edit"_s, name, u"--address"_s, u"10.%1.%2.2:2222"_s.arg(writer).arg(n), u"--remark"_s, u"改过 %1"_s.arg(n)},
        {},
        [=](Expected &e) {
            e.address = u"10.%1.%2.2:2222"_s.arg(writer).arg(n);
            e.remark = u"改过 %1"_s.arg(n);
        }};
    // With five entries, numbers 0, 2 and 4 are starred and 0 and 3 recycled, so entry 0 goes
    // through both, entry 1 through neither. The recycling comes last.
    if (n % 2 == 0)
        steps << Step{{u"star"_s, name, u"red"_s}, {}, [](Expected &e) { e.starred = true; }};
    if (n % 3 == 0)
        steps << Step{{u"recycle"_s, name}, {}, [](Expected &e) { e.recycled = true; }};
    return steps;
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ASAN_OPTIONS"_s, u"exitcode=%1"_s.arg(SanitizerExitCode));
    // Without halt_on_error UBSan would print its report and let the child go on, possibly to exit
    // code 0.
    env.insert(u"UBSAN_OPTIONS"_s, u"print_stacktrace=1:halt_on_error=1:exitcode=%1"_s.arg(SanitizerExitCode));
    return env;
}

// One stream of commands run one after the other, each as its own process.
class Runner
{
public:
    Runner(const QString &appDir, std::function<std::optional<Step>()> next) : m_appDir(appDir), m_next(next) {}

    void start() { runNext(); }
    bool finished() const { return m_finished; }

    // Each process that ends adds to exactly one of done, failed and faults.
    int done = 0;
    int failed = 0;
    QStringList faults; // what no run may do: crash, another exit code, a failure that says nothing

private:
    void runNext()
    {
        // The next step is asked for only after the last result was reported, so the callback can
        // drop commands that no longer make sense.
        const std::optional<Step> step = m_next();
        if (!step) {
            m_finished = true;
            return;
        }
        m_step = *step;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(childEnvironment());
        QObject::connect(m_process.get(), &QProcess::finished, m_process.get(), [this] { onFinished(); });
        m_process->start(QStringLiteral(KESTROVA_CLI_PATH),
                         QStringList{u"--app-dir"_s, m_appDir, u"--password-stdin"_s} + m_step.arguments);
        // The master password is the first line and the entry's password, if the step has one, the
        // second. Closing the channel then gives the child its end of input.
        m_process->write(Password.toUtf8() + '\n' + m_step.secondLine);
        m_process->closeWriteChannel();
    }

    void onFinished()
    {
        // A crash becomes -1, which matches neither success nor refusal and so counts as a fault.
        const int code = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
        const QString err = QString::fromUtf8(m_process->readAllStandardError());
        const QString what = m_step.arguments.join(u' ');
        if (code == 0) {
            ++done;
            if (m_step.apply)
                m_step.apply(m_expected);
        } else if (code == 4 && err.contains(QRegularExpression(u"[\\x{4e00}-\\x{9fff}]"_s)) &&
                   !err.contains(u"Sanitizer"_s)) {
            // A refusal needs all three: exit code 4, a message with at least one Chinese
            // character, and no sanitizer report in it.
            ++failed;
        } else {
            faults << u"%1: exit %2: %3"_s.arg(what).arg(code).arg(err);
        }
        // Comes after the effect was applied, so the callback can copy the new record, and before
        // the next pull, so steps it clears are not run.
        if (m_onResult)
            m_onResult(code == 0);
        // This runs inside the process's own finished signal. Assigning the next process to the
        // pointer would delete the sender while it is still emitting, so it is let go and deleted
        // later by the event loop.
        m_process.release()->deleteLater();
        runNext();
    }

public:
    Expected m_expected;
    std::function<void(bool)> m_onResult;

private:
    QString m_appDir;
    std::function<std::optional<Step>()> m_next;
    Step m_step;
    std::unique_ptr<QProcess> m_process;
    bool m_finished = false;
};

bool sameText(const QString &a, const QString &b)
{
    // Qt treats a null and an empty string as equal; the extra check makes a null value from the
    // vault fail.
    return a == b && !a.isNull();
}

} // namespace

void TestManyWriters::writersAndAReader_data()
{
    QTest::addColumn<int>("writers");
    QTest::addColumn<int>("entriesEach");
    // Per writer that is 5 adds, 5 edits, 3 stars and 2 recyclings, so 45 writes if none is
    // refused.
    QTest::newRow("3 writers") << 3 << 5;
}

void TestManyWriters::writersAndAReader()
{
    QFETCH(int, writers);
    QFETCH(int, entriesEach);
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, TestVault::sampleEntries());
    const qsizetype sampleCount = TestVault::sampleEntries().size();

    // Each writer works through its entries; an entry whose add failed gets no more commands.
    struct Writer
    {
        int entry = 0;
        QList<Step> steps;
        bool added = false;
        QMap<QString, Expected> expected; // the entries reported added, as their commands left them
        QString current;
    };
    QList<std::shared_ptr<Writer>> state;
    std::vector<std::unique_ptr<Runner>> runners;
    for (int w = 0; w < writers; ++w) {
        auto s = std::make_shared<Writer>();
        state << s;
        auto runner = std::make_unique<Runner>(dir.path(), [s, w, entriesEach]() -> std::optional<Step> {
            while (s->steps.isEmpty()) {
                if (s->entry == entriesEach)
                    return std::nullopt;
                // Must come before the next line, which moves the entry number on.
                s->current = u"w%1-e%2"_s.arg(w).arg(s->entry);
                s->steps = stepsFor(w, s->entry++);
                s->added = false;
            }
            return s->steps.takeFirst();
        });
        Runner *r = runner.get();
        r->m_onResult = [s, r](bool ok) {
            if (!ok && !s->added) {
                s->steps.clear(); // the add failed: nothing of this entry exists
                return;
            }
            if (ok) {
                s->added = true;
                // A later command that is refused leaves this record as it was, which is what the
                // vault must then hold.
                s->expected[s->current] = r->m_expected; // the add set every field
            }
        };
        runners.push_back(std::move(runner));
    }
    // The reader lists until every writer is done.
    int lists = 0;
    auto reader = std::make_unique<Runner>(dir.path(), [&runners, &lists, writers]() -> std::optional<Step> {
        for (int w = 0; w < writers; ++w)
            if (!runners[w]->finished())
                return Step{{u"list"_s, u"--recycled"_s}, {}, {}};
        return std::nullopt;
    });
    reader->m_onResult = [&lists](bool) { ++lists; };

    for (auto &r : runners)
        r->start();
    reader->start();
    // The reader stops only once every writer has finished, so waiting for it covers them all.
    QTRY_VERIFY_WITH_TIMEOUT(reader->finished(), 600000);

    QStringList faults;
    int done = 0;
    int failed = 0;
    for (auto &r : runners) {
        faults << r->faults;
        done += r->done;
        failed += r->failed;
    }
    faults << reader->faults;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Without this a run in which every write was refused would pass.
    QVERIFY(done > 0);
    qInfo("%d writes done, %d refused, %d lists", done, failed, lists);

    // Exactly the entries reported added, each once, with its writer's values; the vault's own entries untouched.
    const QList<EntryRow> sample = TestVault::sampleEntries();
    FieldCipher cipher;
    KeyScheme keys(cipher);
    TestVault::enterLevel(keys, Password, SecurityLevel::Level3);
    auto db = VaultDatabase::open(dir.dbPath(), TestVault::dbPassword());
    const VaultTransfer::Contents contents = VaultTransfer::read(EntryStore(*db, keys));
    QMap<QString, Expected> expected;
    for (const auto &s : state)
        for (auto it = s->expected.cbegin(); it != s->expected.cend(); ++it)
            expected.insert(it.key(), it.value());
    QCOMPARE(contents.entries.size(), sampleCount + expected.size());
    for (qsizetype i = 0; i < sampleCount; ++i)
        QCOMPARE(contents.entries[i].name, sample[i].name);
    for (qsizetype i = sampleCount; i < contents.entries.size(); ++i) {
        const EntryRow &row = contents.entries[i];
        QVERIFY2(expected.contains(row.name), qPrintable(row.name));
        // Taking the record out makes a second row of the same name fail the check above.
        const Expected e = expected.take(row.name);
        QVERIFY(sameText(row.ip, e.address));
        QVERIFY(sameText(row.user, e.user));
        QVERIFY(sameText(row.password, e.password));
        QVERIFY(sameText(row.remark, e.remark));
        QVERIFY(sameText(row.group, e.group));
        QCOMPARE(row.type, u"ssh"_s);
        QCOMPARE(row.qq, u"无"_s);
        QCOMPARE(row.star.toInt() == 1, e.starred);
        QCOMPARE(!row.starTime.isEmpty(), e.starred);
        QCOMPARE(row.recycled.toInt() == 1, e.recycled);
    }
    QVERIFY(expected.isEmpty());
}

QTEST_GUILESS_MAIN(TestManyWriters)
#include "tst_manywriters.moc"
