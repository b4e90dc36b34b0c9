#include "support/KillHarness.h"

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

namespace KillHarness {

namespace {

constexpr char ReadyMarker[] = "ready";
constexpr char DoneMarker[] = "done";

void say(const char *marker)
{
    std::printf("%s\n", marker);
    std::fflush(stdout);
}

std::optional<QByteArray> fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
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

void startChild(QProcess &child, const Plan &plan)
{
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), plan.childArguments);
}

} // namespace

void sayReady()
{
    say(ReadyMarker);
}

void sayDone()
{
    say(DoneMarker);
}

void run(const Plan &plan)
{
    const QByteArray seedText = qgetenv("KESTROVA_TEST_SEED");
    const quint32 seed = seedText.isEmpty() ? QRandomGenerator::global()->generate() : seedText.toUInt();
    qInfo("seed %u (KESTROVA_TEST_SEED=%u repeats this run)", seed, seed);
    QRandomGenerator rng(seed);

    const QString &path = plan.vaultPath;
    const QString journal = path + QStringLiteral("-journal");
    const auto freshOldVault = [&] {
        QFile::remove(path);
        QFile::remove(journal);
        plan.makeOld();
    };

    // Uncut runs: the child works, and its timing tells where to aim the kills. The quickest of two counts, since
    // a test running beside this one can slow any single run down.
    qint64 startupUs = std::numeric_limits<qint64>::max(), rewriteUs = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 2; ++run) {
        freshOldVault();
        QProcess child;
        QElapsedTimer t;
        t.start();
        startChild(child, plan);
        QVERIFY2(waitForLine(child, ReadyMarker, 60000), child.readAllStandardError().constData());
        const qint64 ready = t.nsecsElapsed() / 1000;
        QVERIFY2(waitForLine(child, DoneMarker, 60000), child.readAllStandardError().constData());
        startupUs = qMin(startupUs, ready);
        rewriteUs = qMin(rewriteUs, t.nsecsElapsed() / 1000 - ready);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const std::optional<State> state = plan.inspect();
        QVERIFY(state);
        QVERIFY2(*state == State::New, "an uncut run did not reach the new state");
    }
    qInfo("uncut child: %lld ms to start, %lld ms to %s", startupUs / 1000, rewriteUs / 1000, qPrintable(plan.what));

    QElapsedTimer budget;
    budget.start();
    int kills = 0, duringStartup = 0, aimedAtCommit = 0, beforeWrite = 0, midTransaction = 0, midCommit = 0,
        tornVault = 0, completed = 0;
    bool atOldState = false;
    double window = double(rewriteUs); // where the kills after the ready line aim; follows how fast the runs are
    // The budget ends the kills early, but not before half the minimum: a machine busy with other tests is
    // slower, not a reason to test less (the hard stop is a multiple of the budget).
    const auto timeLeft = [&] {
        // Nor before the two kills mid-transaction that the end asks for: a busy machine is no reason to fail.
        const bool tooFew = kills < plan.minKills / 2 || midTransaction < 2;
        return budget.elapsed() < plan.budgetMs || (tooFew && budget.elapsed() < 6 * plan.budgetMs);
    };
    while (kills < plan.maxKills && (kills < plan.minKills || midTransaction < plan.minMidTransaction) && timeLeft()) {
        if (!atOldState) {
            // A fresh vault in the old state: nothing is restored from a copy.
            freshOldVault();
            atOldState = true;
        }
        const std::optional<QByteArray> before = fileBytes(path);
        const std::optional<QByteArray> journalBefore = fileBytes(journal);

        QProcess child;
        startChild(child, plan);
        QVERIFY(child.waitForStarted());
        // Now and then during start-up, now and then in the commit; otherwise after the ready line, spread over
        // the whole rewrite and a little past it, with extra weight on its end.
        const quint32 aim = rng.bounded(6);
        if (aim == 0) {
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
        const std::optional<QByteArray> journalAfter = fileBytes(journal);
        const bool childJournal = journalAfter && journalAfter != journalBefore;
        const bool hotJournal = childJournal && !journalAfter->isEmpty() && journalAfter->at(0) != 0;
        const bool fileWritten = fileBytes(path) != before;
        const std::optional<State> state = plan.inspect();
        QVERIFY2(state, qPrintable(QStringLiteral("kill %1: the vault is in neither state").arg(kills)));

        if (childJournal) {
            QVERIFY2(*state == State::Old, "an unfinished transaction is half there");
            ++midTransaction;
            if (hotJournal) {
                ++midCommit;
                tornVault += fileWritten ? 1 : 0;
                QVERIFY2(!QFile::exists(journal), "the hot journal was not rolled back");
            } else {
                QVERIFY2(!fileWritten, "the vault was written before its journal was synced");
            }
        } else if (*state == State::Old) {
            QVERIFY2(!fileWritten, "the vault changed without a journal");
            ++beforeWrite;
            if (aim > 1)
                window = qMin(window * 1.25, 4.0 * double(rewriteUs)); // this run was slower than the window
        } else {
            ++completed;
            atOldState = false;
            if (aim > 1)
                window *= 0.75; // this run was quicker than the window
        }
    }
    qInfo("%d kills (%d aimed at the start-up, %d at the commit): %d before the first write; %d mid-transaction, "
          "%d of them in the commit (a hot journal), %d of these with the vault file partly rewritten; %d after the "
          "commit; %lld ms, window %.0f ms at the end",
          kills, duringStartup, aimedAtCommit, beforeWrite, midTransaction, midCommit, tornVault, completed,
          budget.elapsed(), window / 1000);
    QVERIFY2(kills >= plan.minKills / 2, "too few kills within the time budget");
    QVERIFY2(midTransaction >= 2, "too few kills landed while the transaction ran");
}

} // namespace KillHarness
