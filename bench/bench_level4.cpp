// Level 4 against level 3 on the same 100,000 entries, in one run so that the ratios compare like with like:
// - the host list's load (LoadHostList: every shown value opened, the sealed group too), target ratio ≤ 1.3;
// - a name lookup (EntryStore::load of one entry by its name index), target under 1 ms;
// - the master password change (one transaction: every value opened and sealed again for its row, every name index
//   recomputed), against level 3's change of the same vault, target ratio ≤ 1.5;
// - the sign-in itself (Argon2id at the default cost, the unwrapping): see bench_vaultkey.
// The vaults are built once, outside the timed loops. Run by hand in a Release build, e.g.:
//   build-bench/bench/bench_level4 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// Level 4 opens the list's values and seals the change's on other threads beside the one that reads and writes the
// file (level 3's DES is done where it is read); `taskset -c 0` in front shows the figures of a single core.

#include "BenchVault.h"

#include "core/hosts/EntryStore.h"
#include "core/hosts/HostList.h"
#include "core/security/MasterPassword.h"

#include <QFile>

#include <random>

namespace {

using BenchSupport::guarded;
using BenchSupport::secondsOf;
using BenchSupport::setCounter;
using BenchVault = BenchSupport::SignedInVault;

template <SecurityLevel L> std::unique_ptr<BenchVault> build(int entries)
{
    return BenchSupport::writeAndSignIn<BenchVault>(entries, BenchSupport::vaultEntry, L);
}

BenchVault &level3(int entries)
{
    return BenchSupport::vaultWith<BenchVault, build<SecurityLevel::Level3>>(entries);
}

BenchVault &level4(int entries)
{
    return BenchSupport::vaultWith<BenchVault, build<SecurityLevel::Level4>>(entries);
}

void BM_ListLevel4VsLevel3(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        BenchVault &v3 = level3(n);
        BenchVault &v4 = level4(n);
        const HostListFilter filter{HostList::AllGroups, QString(), false, false};
        int shown = 0;
        double seconds4 = 0;
        for (auto _ : state) {
            const auto start = BenchSupport::Clock::now();
            shown = HostList::LoadHostList(v4.store(), filter).shown;
            seconds4 += std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
            benchmark::DoNotOptimize(shown);
        }
        const double seconds3 = secondsOf(state.iterations(), [&] {
            int s = HostList::LoadHostList(v3.store(), filter).shown;
            benchmark::DoNotOptimize(s);
        });
        const double perIteration = 1e3 / static_cast<double>(state.iterations());
        setCounter(state, "level4_ms", seconds4 * perIteration);
        setCounter(state, "level3_ms", seconds3 * perIteration);
        setCounter(state, "ratio", seconds4 / seconds3);
        setCounter(state, "shown", shown);
    });
}

void BM_LookupLevel4(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        BenchVault &v = level4(n);
        EntryStore store = v.store();
        std::mt19937 random(42);
        std::uniform_int_distribution<int> pick(0, n - 1);
        for (auto _ : state) {
            const std::optional<Entries::Fields> f =
                store.load(*store.key(BenchSupport::vaultEntry(pick(random)).name));
            if (!f)
                throw VaultError(QStringLiteral("an entry was not found"));
            benchmark::DoNotOptimize(f->password);
        }
    });
}

// The change of a copy of the vault at this level, opened and signed in outside the timing; seconds per change.
double changeSeconds(BenchVault &v, SecurityLevel level)
{
    const QString copy = v.dir.filePath(QStringLiteral("change.mdb"));
    QFile::remove(copy);
    if (!QFile::copy(v.path, copy))
        throw VaultError(QStringLiteral("cannot copy the vault"));
    auto db = VaultDatabase::open(copy, TestVault::dbPassword());
    FieldCipher cipher;
    KeyScheme keys(cipher);
    TestVault::signInKeys(keys, *db, BenchSupport::MasterPassword, level);
    db->rememberCheckValue(db->readLogin()->passwd);
    EntryStore store(*db, keys);
    const auto start = BenchSupport::Clock::now();
    MasterPassword::change(store, QStringLiteral("N3w#Kestrova-2026"));
    const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
    return seconds;
}

void BM_ChangeLevel4VsLevel3(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        BenchVault &v3 = level3(n);
        BenchVault &v4 = level4(n);
        double seconds3 = 0;
        double seconds4 = 0;
        for (auto _ : state) {
            state.PauseTiming();
            seconds4 += changeSeconds(v4, SecurityLevel::Level4);
            seconds3 += changeSeconds(v3, SecurityLevel::Level3);
            state.ResumeTiming();
        }
        const double perIteration = 1e3 / static_cast<double>(state.iterations());
        setCounter(state, "level4_ms", seconds4 * perIteration);
        setCounter(state, "level3_ms", seconds3 * perIteration);
        setCounter(state, "ratio", seconds4 / seconds3);
    });
}

} // namespace

BENCHMARK(BM_ListLevel4VsLevel3)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupLevel4)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeLevel4VsLevel3)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
