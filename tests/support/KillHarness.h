#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Crash safety tested for real: the test program re-runs itself as a child that rewrites a vault, and the
// child is killed (SIGKILL) at random points of the rewrite, many times. After every kill the vault must be
// wholly in its old state or wholly in its new one.
namespace KillHarness {

// The child prints these lines: ready just before the rewrite starts, done once it is committed.
void sayReady();
void sayDone();

enum class State { Old, New };

struct Plan
{
    QString vaultPath;
    QStringList childArguments; // the test program is started again with these
    // Writes a fresh vault in the old state at vaultPath.
    std::function<void()> makeOld;
    // Reads the vault as the next start of the program would and says which state it is in. Fails the test
    // (and gives no value) when it is in neither, or when anything reads back differently.
    std::function<std::optional<State>()> inspect;
    QString what; // for the log, e.g. "upgrade 3000 entries"
    int minKills = 8;
    int maxKills = 14;
    int minMidTransaction = 4;
    qint64 budgetMs = 8000; // the kills stop early rather than exceed it, once half the minimum is reached
};

// Two uncut runs first (each must end in the new state; their timing aims the kills), then the kills: during
// start-up, after the ready line spread over the rewrite and a little past it, and in the commit. The seed
// comes from KESTROVA_TEST_SEED when set, so a failing run can be repeated.
void run(const Plan &plan);

} // namespace KillHarness
