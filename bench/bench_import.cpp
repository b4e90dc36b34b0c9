// An import from another tool into a large vault: judging 1000 hosts against the vault (the dry run) and writing
// them in one transaction, against vaults of 1000 to 100000 entries. Each host's name is looked up in the vault
// once, so the cost of that lookup decides how the import grows with the vault.

#include "BenchVault.h"

#include "core/interchange/ImportPlan.h"
#include "core/interchange/ImportSources.h"

using namespace BenchSupport;

namespace {

constexpr int Hosts = 1000;

std::unique_ptr<SignedInVault> build(int entries)
{
    return writeAndSignIn<SignedInVault>(entries, vaultEntry);
}

// Hosts named like no entry of the vault (prefix `run` keeps the writes of several runs apart), with passwords.
ImportSources::Source hosts(const QString &run)
{
    ImportSources::Source s;
    for (int i = 0; i < Hosts; ++i) {
        ImportSources::Candidate c;
        c.name = QStringLiteral("导入-%1-%2").arg(run).arg(i);
        c.address = QStringLiteral("10.200.%1.%2").arg(i / 256).arg(i % 256);
        c.user = QStringLiteral("admin");
        c.password = QStringLiteral("Imp0rt#%1").arg(i);
        c.type = QStringLiteral("ssh");
        c.origin = QStringLiteral("hosts.csv:%1").arg(i + 2);
        s.candidates << c;
    }
    return s;
}

void BM_ImportDryRun(benchmark::State &state)
{
    guarded(state, [&] {
        SignedInVault &v = vaultWith<SignedInVault, build>(int(state.range(0)));
        for (auto _ : state) {
            EntryStore store = v.store();
            ImportPlan plan(store, {});
            if (!plan.make(hosts(QStringLiteral("d"))))
                throw VaultError(QStringLiteral("no key"));
            benchmark::DoNotOptimize(plan.lines(true).size());
        }
        state.SetItemsProcessed(state.iterations() * Hosts);
    });
}

void BM_ImportWrite(benchmark::State &state)
{
    guarded(state, [&] {
        SignedInVault &v = vaultWith<SignedInVault, build>(int(state.range(0)));
        int run = 0;
        for (auto _ : state) {
            EntryStore store = v.store();
            ImportPlan plan(store, {});
            if (!plan.make(hosts(QString::number(run++))))
                throw VaultError(QStringLiteral("no key"));
            if (!plan.write().isEmpty())
                throw VaultError(QStringLiteral("names taken"));
        }
        state.SetItemsProcessed(state.iterations() * Hosts);
    });
}

} // namespace

BENCHMARK(BM_ImportDryRun)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportWrite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
