// The vault as the host list uses it: one operation on an open vault, the price of opening one, and reading
// every entry of a level-3 vault with its five shown columns decrypted. The full read is compared with what it
// cannot go below: SQLite scanning the same rows plus nettle decrypting the same number of DES blocks, both timed
// right after it for as many iterations (target: ratio under 1.5, and linear from 1,000 to 100,000 entries).
//
// The vault files are built once per size in a temporary directory, outside every timed loop; the 100,000-entry
// one takes a few seconds. Run by hand in a Release build, e.g.:
//   build-bench/bench/bench_vault --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "BenchSupport.h"

#include "support/TestVault.h"
#include "vault/Base64.h"
#include "vault/KeyScheme.h"
#include "vault/Shuffles.h"
#include "vault/VaultDatabase.h"

#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

using BenchSupport::RawDes;
using BenchSupport::secondsOf;
using BenchSupport::setCounter;

const QString MasterPassword = QStringLiteral("Adm1n#Kestrova");

// The five columns the host list shows, as forEachEntry gives them (EntryRow order).
struct Shown
{
    Column column;
    int index;
};
constexpr Shown ShownColumns[] = {
    {Column::Name, 0}, {Column::IP, 1}, {Column::QQ, 4}, {Column::Phone, 5}, {Column::Remark, 6}};

// An entry of realistic lengths: a name of 12 characters, 7 of them Chinese; "10.x.y.z:8291"; 11 phone digits;
// 9 QQ digits; a remark of 31 characters, half of them Chinese.
EntryRow entry(int i)
{
    static const char16_t *const Sites[] = {u"北京", u"上海", u"广州", u"深圳", u"成都", u"杭州"};
    static const char16_t *const Roles[] = {u"核心交换机", u"出口路由器", u"汇聚交换机", u"无线控制器",
                                            u"边界防火墙"};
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
    e.type = QStringLiteral("winbox");
    e.group = QStringLiteral("无");
    e.star = QStringLiteral("0");
    e.starTime = QStringLiteral("");
    e.recycled = QStringLiteral("0");
    return e;
}

const QString &shownValue(const EntryRow &e, int index)
{
    switch (index) {
    case 0:
        return e.name;
    case 1:
        return e.ip;
    case 4:
        return e.qq;
    case 5:
        return e.phone;
    default:
        return e.remark;
    }
}

// A level-3 vault file of `entries` entries, opened and signed in as the program does, kept for the whole run.
struct BenchVault
{
    QTemporaryDir dir;
    QString path;
    int entries = 0;
    std::unique_ptr<VaultDatabase> db;
    FieldCipher cipher;
    KeyScheme keys{cipher};
    size_t desBytes = 0; // the Base64-decoded bytes of the five shown columns, over every row
};

std::unique_ptr<BenchVault> build(int entries)
{
    auto v = std::make_unique<BenchVault>();
    if (!v->dir.isValid())
        throw VaultError(QStringLiteral("no temporary directory"));
    v->path = v->dir.filePath(QLatin1String(VaultDatabase::FileName));
    v->entries = entries;
    {
        QList<EntryRow> plain;
        plain.reserve(entries);
        for (int i = 0; i < entries; ++i)
            plain << entry(i);
        TestVault::make(v->path, SecurityLevel::Level3, MasterPassword, plain); // one transaction
    }

    v->db = VaultDatabase::open(v->path, TestVault::dbPassword());
    const std::optional<LoginRow> login = v->db->readLogin();
    const SignInDecision d = v->keys.SignIn(MasterPassword, login ? std::optional(login->passwd) : std::nullopt);
    if (d.level != SecurityLevel::Level3)
        throw VaultError(QStringLiteral("the vault did not sign in at level 3"));
    v->keys.EnterLevel(SecurityLevel::Level3);

    int row = 0;
    bool same = true;
    v->db->forEachEntry([&](const Statement &q) {
        for (const Shown &s : ShownColumns) {
            const QStringView stored = q.textView(s.index);
            // At level 3 these are shuffled in their first six characters only: the length is the cipher's.
            const std::optional<QByteArray> bytes = Base64::decode(NameShuffle(stored));
            v->desBytes += bytes ? static_cast<size_t>(bytes->size()) : 0;
            if (row < 100)
                same = same && v->keys.DecryptField(s.column, stored) == shownValue(entry(row), s.index);
        }
        ++row;
    });
    if (row != entries || !same)
        throw VaultError(QStringLiteral("the vault does not read back what was written"));
    return v;
}

// Built on first use, outside the timed loops, and kept.
BenchVault &vaultWith(int entries)
{
    static std::map<int, std::unique_ptr<BenchVault>> vaults;
    auto &v = vaults[entries];
    if (!v)
        v = build(entries);
    return *v;
}

// What the host list does: every row, its five shown values decrypted.
qint64 readAndDecrypt(BenchVault &v)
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

// The same scan with nothing decrypted: each shown value fetched as UTF-16 and touched.
qint64 scanOnly(BenchVault &v)
{
    qint64 touched = 0;
    v.db->forEachEntry([&](const Statement &q) {
        for (const Shown &s : ShownColumns) {
            const QStringView stored = q.textView(s.index);
            touched += stored.size() + (stored.isEmpty() ? 0 : stored.back().unicode());
        }
    });
    return touched;
}

RawDes rawDesFor(BenchVault &v)
{
    return RawDes(FieldCipher::keyBytes(v.keys.DataKey).data(), v.desBytes);
}

template <typename F>
bool guarded(benchmark::State &state, F &&f)
{
    try {
        f();
        return true;
    } catch (const VaultError &e) {
        state.SkipWithError(e.what());
        return false;
    }
}

void BM_ReadLogin(benchmark::State &state)
{
    guarded(state, [&] {
        BenchVault &v = vaultWith(1000);
        for (auto _ : state) {
            std::optional<LoginRow> login = v.db->readLogin();
            benchmark::DoNotOptimize(login);
        }
    });
}

// The key derivation of SQLCipher: what holding the connection for the run saves on every operation.
void BM_OpenVault(benchmark::State &state)
{
    guarded(state, [&] {
        BenchVault &v = vaultWith(1000);
        for (auto _ : state) {
            std::unique_ptr<VaultDatabase> db = VaultDatabase::open(v.path, TestVault::dbPassword());
            benchmark::DoNotOptimize(db);
        }
    });
}

void BM_ReadDecrypt(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        BenchVault &v = vaultWith(n);
        const auto start = BenchSupport::Clock::now();
        for (auto _ : state) {
            qint64 characters = readAndDecrypt(v);
            benchmark::DoNotOptimize(characters);
        }
        const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();

        // The floor, timed now for as many iterations: the scan, and nettle over the same blocks.
        const double scanSeconds = secondsOf(state.iterations(), [&] {
            qint64 touched = scanOnly(v);
            benchmark::DoNotOptimize(touched);
        });
        RawDes raw = rawDesFor(v);
        const double desSeconds = secondsOf(state.iterations(), [&] { raw.decrypt(); });

        const double perEntry = 1e9 / (static_cast<double>(state.iterations()) * n);
        setCounter(state, "ns_per_entry", seconds * perEntry);
        setCounter(state, "scan_ns_per_entry", scanSeconds * perEntry);
        setCounter(state, "rawDES_ns_per_entry", desSeconds * perEntry);
        setCounter(state, "blocks_per_entry", static_cast<double>(raw.blocks()) / n);
        setCounter(state, "ratio", seconds / (scanSeconds + desSeconds));
    });
    state.SetComplexityN(n);
}

// The two parts of the floor on their own.
void BM_ScanOnly(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        BenchVault &v = vaultWith(n);
        const auto start = BenchSupport::Clock::now();
        for (auto _ : state) {
            qint64 touched = scanOnly(v);
            benchmark::DoNotOptimize(touched);
        }
        const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
        setCounter(state, "ns_per_entry", seconds * 1e9 / (static_cast<double>(state.iterations()) * n));
    });
    state.SetComplexityN(n);
}

void BM_RawDesBlocks(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        RawDes raw = rawDesFor(vaultWith(n));
        const auto start = BenchSupport::Clock::now();
        for (auto _ : state)
            raw.decrypt();
        const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
        setCounter(state, "ns_per_entry", seconds * 1e9 / (static_cast<double>(state.iterations()) * n));
        setCounter(state, "ns_per_block", seconds * 1e9 / (static_cast<double>(state.iterations()) * raw.blocks()));
    });
    state.SetComplexityN(n);
}

// The decryption alone, from stored values already in memory: ours against nettle with no SQLite around either.
void BM_DecryptOnly(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        BenchVault &v = vaultWith(n);
        std::vector<QString> stored;
        stored.reserve(static_cast<size_t>(n) * std::size(ShownColumns));
        v.db->forEachEntry([&](const Statement &q) {
            for (const Shown &s : ShownColumns)
                stored.push_back(q.text(s.index));
        });
        const auto start = BenchSupport::Clock::now();
        for (auto _ : state) {
            qint64 characters = 0;
            for (size_t i = 0; i < stored.size(); ++i) {
                const std::optional<QString> plain =
                    v.keys.DecryptField(ShownColumns[i % std::size(ShownColumns)].column, stored[i]);
                characters += plain ? plain->size() : -1;
            }
            benchmark::DoNotOptimize(characters);
        }
        const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
        RawDes raw = rawDesFor(v);
        const double desSeconds = secondsOf(state.iterations(), [&] { raw.decrypt(); });
        const double perEntry = 1e9 / (static_cast<double>(state.iterations()) * n);
        setCounter(state, "ns_per_entry", seconds * perEntry);
        setCounter(state, "rawDES_ns_per_entry", desSeconds * perEntry);
        setCounter(state, "ratio", seconds / desSeconds);
    });
}

} // namespace

BENCHMARK(BM_ReadLogin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenVault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDecrypt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ScanOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_RawDesBlocks)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_DecryptOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
