// The host list as the refresh tick loads it: LoadHostList, then the rows handed to the list's model, for a level-3
// vault. Compared with the vault core's own read-and-decrypt of the same vault (forEachEntry plus DecryptField of
// the five shown columns), timed right after it for as many iterations under the same load (target: ratio under
// 1.3 at 100,000 entries). The sorted variant shows what a clicked column header adds on every reload.
//
// The vault files are built once per size in a temporary directory, outside every timed loop. Run by hand in a
// Release build, e.g.:
//   build-bench/bench/bench_hostlist --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "BenchSupport.h"

#include "hostlist/HostList.h"
#include "hostlist/HostListModel.h"
#include "support/TestVault.h"
#include "vault/KeyScheme.h"
#include "vault/VaultDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <time.h>

#include <map>
#include <memory>

namespace {

using BenchSupport::secondsOf;
using BenchSupport::setCounter;

const QString MasterPassword = QStringLiteral("Adm1n#Kestrova");

// The five shown columns, as forEachEntry gives them (EntryRow order).
struct Shown
{
    Column column;
    int index;
};
constexpr Shown ShownColumns[] = {
    {Column::Name, 0}, {Column::IP, 1}, {Column::QQ, 4}, {Column::Phone, 5}, {Column::Remark, 6}};

// Entries of realistic lengths and variety: eight groups, one in twenty starred, none in the recycle bin (so the
// list shows every row the core decrypts).
EntryRow entry(int i)
{
    static const char16_t *const Sites[] = {u"北京", u"上海", u"广州", u"深圳", u"成都", u"杭州"};
    static const char16_t *const Roles[] = {u"核心交换机", u"出口路由器", u"汇聚交换机", u"无线控制器", u"边界防火墙"};
    static const char16_t *const Groups[] = {u"无",     u"机房A",  u"机房B", u"分部",
                                             u"客户一", u"客户二", u"测试",  u"备用"};
    static const char16_t *const Types[] = {u"winbox", u"winbox3", u"ssh", u"mstsc"};
    EntryRow e;
    e.name = QString::fromUtf16(Sites[i % 6]) + QString::fromUtf16(Roles[i % 5]) + u'-' +
             QString::number(i % 10000).rightJustified(4, u'0');
    e.ip = QStringLiteral("10.%1.%2.%3:8291").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255);
    e.user = QStringLiteral("admin");
    e.password = QStringLiteral("R0ut3r#%1").arg(i);
    e.qq = QString::number(100000000 + (qint64(i) * 7919) % 900000000);
    e.phone = QStringLiteral("138") + QString::number((qint64(i) * 7901) % 100000000).rightJustified(8, u'0');
    e.remark = QStringLiteral("机房%1%2 机柜%3 U%4，上联核心交换机，SNMP 已开启")
                   .arg(QChar(u'A' + i % 6))
                   .arg(i % 9 + 1)
                   .arg(i % 40 + 10)
                   .arg(i % 42 + 1, 2, 10, QChar(u'0'));
    e.type = QString::fromUtf16(Types[i % 4]);
    e.group = QString::fromUtf16(Groups[(i / 7) % 8]);
    const bool starred = i % 20 == 0;
    e.star = starred ? QString::number(i / 20 % 5 + 1) : QStringLiteral("0");
    e.starTime = starred ? QStringLiteral("2026-03-01 12:00:00") : QStringLiteral("");
    e.recycled = QStringLiteral("0");
    return e;
}

// A level-3 vault, opened and signed in as the program does, kept for the whole run.
struct BenchVault
{
    QTemporaryDir dir;
    std::unique_ptr<VaultDatabase> db;
    FieldCipher cipher;
    KeyScheme keys{cipher};
};

std::unique_ptr<BenchVault> build(int entries)
{
    auto v = std::make_unique<BenchVault>();
    if (!v->dir.isValid())
        throw VaultError(QStringLiteral("no temporary directory"));
    const QString path = v->dir.filePath(QLatin1String(VaultDatabase::FileName));
    {
        QList<EntryRow> plain;
        plain.reserve(entries);
        for (int i = 0; i < entries; ++i)
            plain << entry(i);
        TestVault::make(path, SecurityLevel::Level3, MasterPassword, plain);
    }
    v->db = VaultDatabase::open(path, TestVault::dbPassword());
    const std::optional<LoginRow> login = v->db->readLogin();
    if (v->keys.SignIn(MasterPassword, login ? std::optional(login->passwd) : std::nullopt).level !=
        SecurityLevel::Level3)
        throw VaultError(QStringLiteral("the vault did not sign in at level 3"));
    v->keys.EnterLevel(SecurityLevel::Level3);

    // The list must show what was written, or the figures measure nothing.
    const HostListResult r = HostList::LoadHostList(*v->db, v->keys, {HostList::AllGroups, QString(), false});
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
    static std::map<int, std::unique_ptr<BenchVault>> vaults;
    auto &v = vaults[entries];
    if (!v)
        v = build(entries);
    return *v;
}

// The vault core's own figure: every row, its five shown values decrypted. Both timed functions stay out of line
// so that a profiler (valgrind --toggle-collect) can take each on its own.
[[gnu::noinline]] qint64 coreReadAndDecrypt(BenchVault &v)
{
    qint64 characters = 0;
    v.db->forEachEntry([&](const Statement &q) {
        for (const Shown &s : ShownColumns) {
            const std::optional<QString> plain = v.keys.DecryptField(s.column, q.textView(s.index));
            characters += plain ? plain->size() : -1;
        }
    });
    return characters;
}

// What a refresh tick does with the list: empty it, load, hand the rows over.
[[gnu::noinline]] int loadIntoModel(BenchVault &v, HostListModel &model, const HostListFilter &filter)
{
    model.clear();
    HostListResult r = HostList::LoadHostList(*v.db, v.keys, filter);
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

template <typename F> void guarded(benchmark::State &state, F &&f)
{
    try {
        f();
    } catch (const VaultError &e) {
        state.SkipWithError(e.what());
    }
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
        const auto start = BenchSupport::Clock::now();
        for (auto _ : state) {
            shown = loadIntoModel(v, model, filter);
            benchmark::DoNotOptimize(shown);
        }
        const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
        model.clear();
        const double cpuSeconds = threadCpuSeconds() - cpuStart;

        const double coreCpuStart = threadCpuSeconds();
        const double coreSeconds = secondsOf(state.iterations(), [&] {
            qint64 characters = coreReadAndDecrypt(v);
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

void BM_CoreReadDecrypt(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        BenchVault &v = vaultWith(n);
        const auto start = BenchSupport::Clock::now();
        for (auto _ : state) {
            qint64 characters = coreReadAndDecrypt(v);
            benchmark::DoNotOptimize(characters);
        }
        const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
        setCounter(state, "ns_per_entry", seconds * 1e9 / (static_cast<double>(state.iterations()) * n));
    });
    state.SetComplexityN(n);
}

} // namespace

BENCHMARK(BM_LoadHostList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_CoreReadDecrypt)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadHostListSearch)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHostListSorted)->Arg(100000)->Unit(benchmark::kMillisecond);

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
