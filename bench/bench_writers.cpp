// Writes per second into one vault from 1, 2 and 4 kestrova-cli processes at once, each adding entries of its own
// (every process pays its start and the vault's key derivation, as a user's command does). "refused" counts the
// adds that gave up on a busy vault (exit code 4). Run by hand in a Release build, e.g.:
//   build-bench/bench/bench_writers --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "BenchSupport.h"

#include "support/TestVault.h"

#include <QCoreApplication>
#include <QProcess>

#include <memory>
#include <vector>

namespace {

using BenchSupport::setCounter;

const QString Password = QStringLiteral("Adm1n#Kestrova");

void BM_ParallelAdds(benchmark::State &state)
{
    const int writers = static_cast<int>(state.range(0));
    TempAppDir dir;
    TestVault::make(dir.dbPath(), SecurityLevel::Level3, Password, TestVault::manyEntries(100));
    int next = 0;
    int refused = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int w = 0; w < writers; ++w) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral(KESTROVA_CLI_PATH),
                     {QStringLiteral("--app-dir"), dir.path(), QStringLiteral("--password-stdin"),
                      QStringLiteral("add"), QStringLiteral("bench-%1").arg(next++), QStringLiteral("--address"),
                      QStringLiteral("10.0.0.1"), QStringLiteral("--user"), QStringLiteral("admin"),
                      QStringLiteral("--type"), QStringLiteral("ssh")});
            p->write(Password.toUtf8() + "\nentry password\n");
            p->closeWriteChannel();
            processes.push_back(std::move(p));
        }
        for (auto &p : processes) {
            p->waitForFinished(-1);
            if (p->exitStatus() != QProcess::NormalExit || (p->exitCode() != 0 && p->exitCode() != 4)) {
                state.SkipWithError("kestrova-cli add failed");
                return;
            }
            refused += p->exitCode() == 4;
        }
    }
    state.SetItemsProcessed(state.iterations() * writers);
    setCounter(state, "refused", refused);
}

} // namespace

BENCHMARK(BM_ParallelAdds)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
