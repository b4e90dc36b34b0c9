// The host list as the refresh tick loads it: LoadHostList, then the rows handed to the list's model, for a level-3
// vault. Compared with the vault core's own read-and-decrypt of the same vault (forEachEntry plus DecryptField of
// the five shown columns), timed right after it for as many iterations under the same load (target: ratio under
// 1.3 at 100,000 entries). The sorted variant shows what a clicked column header adds on every reload; the editor's
// name list what opening the entry editor costs.
//
// The vault files are built once per size in a temporary directory, outside every timed loop. Run by hand in a
// Release build, e.g.:
//   build-bench/bench/bench_hostlist --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "BenchVault.h"

#include "core/hosts/EntryStore.h"
#include "core/hosts/HostList.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/VaultDatabase.h"
#include "gui/hosts/HostListModel.h"

#include <QCoreApplication>

#include <time.h>

#include <memory>

namespace {

using BenchSupport::guarded;
using BenchSupport::readAndDecrypt;
using BenchSupport::secondsOf;
using BenchSupport::secondsOfLoop;
using BenchSupport::setCounter;
using BenchVault = BenchSupport::SignedInVault;

// The vault benchmark's entries with more variety: eight groups, all four types, one in twenty starred, none in
// the recycle bin (so the list shows every row the core decrypts).
EntryRow entry(int i)
{
    static const char16_t *const Groups[] = {u"无",     u"机房A",  u"机房B", u"分部",
                                             u"客户一", u"客户二", u"测试",  u"备用"};
    static const char16_t *const Types[] = {u"winbox", u"winbox3", u"ssh", u"mstsc"};
    EntryRow e = BenchSupport::vaultEntry(i);
    e.type = QString::fromUtf16(Types[i % 4]);
    e.group = QString::fromUtf16(Groups[(i / 7) % 8]);
    const bool starred = i % 20 == 0;
    e.star = starred ? QString::number(i / 20 % 5 + 1) : QStringLiteral("0");
    e.starTime = starred ? QStringLiteral("2026-03-01 12:00:00") : QStringLiteral("");
    return e;
}

std::unique_ptr<BenchVault> build(int entries)
{
    auto v = BenchSupport::writeAndSignIn<BenchVault>(entries, entry);

    // The list must show what was written, or the figures measure nothing.
    const HostListResult r = HostList::LoadHostList(v->store(), {HostList::AllGroups, QString(), false});
    if (int(r.rows.size()) != entries || r.normal != entries || r.groups.size() != 2 + 7)
        throw VaultError(QStringLiteral("the host list does not show the vault"));
    for (int i = 0; i < std::min(entries, 100); ++i) {
        const EntryRow e = entry(i);
        const HostRow &row = r.rows[static_cast<size_t>(i)];
        if (row.name != e.name || row.ip != e.ip || row.phone != e.phone || row.qq != e.qq || row.remark != e.remark)
            throw VaultError(QStringLiteral("the host list does not read back what was written"));
    }
    return v;
}

BenchVault &vaultWith(int entries)
{
    return BenchSupport::vaultWith<BenchVault, build>(entries);
}

// What a refresh tick does with the list: empty it, load, hand the rows over. Out of line, like the core's
// readAndDecrypt, so that a profiler (valgrind --toggle-collect) can take each on its own.
[[gnu::noinline]] int loadIntoModel(BenchVault &v, HostListModel &model, const HostListFilter &filter)
{
    model.clear();
    HostListResult r = HostList::LoadHostList(v.store(), filter);
    model.setRows(std::move(r.rows));
    return model.rowCount();
}

// This thread's processor time: on a machine shared with other work the wall-clock ratio wanders, this one less.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void runLoad(benchmark::State &state, const HostListFilter &filter, int sortColumn)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        BenchVault &v = vaultWith(n);
        HostListModel model;
        if (sortColumn >= 0)
            model.sortByHeader(sortColumn);
        int shown = 0;
        const double cpuStart = threadCpuSeconds();
        const double seconds = secondsOfLoop(state, [&] {
            shown = loadIntoModel(v, model, filter);
            benchmark::DoNotOptimize(shown);
        });
        model.clear();
        const double cpuSeconds = threadCpuSeconds() - cpuStart;

        const double coreCpuStart = threadCpuSeconds();
        const double coreSeconds = secondsOf(state.iterations(), [&] {
            qint64 characters = readAndDecrypt(v);
            benchmark::DoNotOptimize(characters);
        });
        const double coreCpuSeconds = threadCpuSeconds() - coreCpuStart;
        const double perEntry = 1e9 / (static_cast<double>(state.iterations()) * n);
        setCounter(state, "ns_per_entry", seconds * perEntry);
        setCounter(state, "core_ns_per_entry", coreSeconds * perEntry);
        setCounter(state, "shown", shown);
        setCounter(state, "ratio", seconds / coreSeconds);
        setCounter(state, "cpu_ratio", cpuSeconds / coreCpuSeconds);
    });
    state.SetComplexityN(n);
}

void BM_LoadHostList(benchmark::State &state)
{
    runLoad(state, {HostList::AllGroups, QString(), false}, -1);
}

// A search decrypts every row of the group as well; only fewer rows reach the model.
void BM_LoadHostListSearch(benchmark::State &state)
{
    runLoad(state, {HostList::AllGroups, QStringLiteral("核心交换机-00"), false}, -1);
}

// After a click on 名称: every reload sorts again.
void BM_LoadHostListSorted(benchmark::State &state)
{
    runLoad(state, {HostList::AllGroups, QString(), false}, 0);
}

// What the entry editor does as it opens: every name decrypted for its name list.
void BM_EditorNameList(benchmark::State &state)
{
    BenchSupport::timeReadPerEntry(state, vaultWith, [](BenchVault &v) { return qint64(v.store().names().size()); });
}

void BM_CoreReadDecrypt(benchmark::State &state)
{
    BenchSupport::timeReadPerEntry(state, vaultWith, readAndDecrypt);
}

} // namespace

BENCHMARK(BM_LoadHostList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_CoreReadDecrypt)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadHostListSearch)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHostListSorted)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorNameList)->Arg(100000)->Unit(benchmark::kMillisecond);

// A QObject model wants an application object around it.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
