// The vault as the host list uses it: one operation on an open vault, the price of opening one, and reading
// every entry of a level-3 vault with its five shown columns decrypted. The full read is compared with what it
// cannot go below: SQLite scanning the same rows plus nettle decrypting the same number of DES blocks, both timed
// right after it for as many iterations (target: ratio under 1.5, and linear from 1,000 to 100,000 entries).
//
// The vault files are built once per size in a temporary directory, outside every timed loop; the 100,000-entry
// one takes a few seconds. Run by hand in a Release build, e.g.:
//   build-bench/bench/bench_vault --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "BenchVault.h"

#include "core/security/MasterPassword.h"
#include "core/vault/Base64.h"
#include "core/vault/KeyScheme.h"
#include "core/vault/Shuffles.h"
#include "core/vault/VaultDatabase.h"
#include "support/TestVault.h"

#include <QFile>

#include <chrono>
#include <memory>

namespace {

using BenchSupport::guarded;
using BenchSupport::RawDes;
using BenchSupport::readAndDecrypt;
using BenchSupport::secondsOf;
using BenchSupport::secondsOfLoop;
using BenchSupport::setCounter;
using BenchSupport::Shown;
using BenchSupport::ShownColumns;
using BenchSupport::vaultEntry;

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

struct BenchVault : BenchSupport::SignedInVault
{
    size_t desBytes = 0; // the Base64-decoded bytes of the five shown columns, over every row
};

std::unique_ptr<BenchVault> build(int entries)
{
    auto v = BenchSupport::writeAndSignIn<BenchVault>(entries, vaultEntry);

    int row = 0;
    bool same = true;
    v->db->forEachEntry([&](const Statement &q) {
        for (const Shown &s : ShownColumns) {
            const QStringView stored = q.textView(s.index);
            // At level 3 these are shuffled in their first six characters only: the length is the cipher's.
            const std::optional<QByteArray> bytes = Base64::decode(NameShuffle(stored));
            v->desBytes += bytes ? static_cast<size_t>(bytes->size()) : 0;
            if (row < 100)
                same = same && v->keys.DecryptField(s.column, stored) == shownValue(vaultEntry(row), s.index);
        }
        ++row;
    });
    if (row != entries || !same)
        throw VaultError(QStringLiteral("the vault does not read back what was written"));
    return v;
}

BenchVault &vaultWith(int entries)
{
    return BenchSupport::vaultWith<BenchVault, build>(entries);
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
        const double seconds = secondsOfLoop(state, [&] {
            qint64 characters = readAndDecrypt(v);
            benchmark::DoNotOptimize(characters);
        });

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
    BenchSupport::timeReadPerEntry(state, vaultWith, scanOnly);
}

void BM_RawDesBlocks(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        RawDes raw = rawDesFor(vaultWith(n));
        const double seconds = secondsOfLoop(state, [&] { raw.decrypt(); });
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
        const double seconds = secondsOfLoop(state, [&] {
            qint64 characters = 0;
            for (size_t i = 0; i < stored.size(); ++i) {
                const std::optional<QString> plain =
                    v.keys.DecryptField(ShownColumns[i % std::size(ShownColumns)].column, stored[i]);
                characters += plain ? plain->size() : -1;
            }
            benchmark::DoNotOptimize(characters);
        });
        RawDes raw = rawDesFor(v);
        const double desSeconds = secondsOf(state.iterations(), [&] { raw.decrypt(); });
        const double perEntry = 1e9 / (static_cast<double>(state.iterations()) * n);
        setCounter(state, "ns_per_entry", seconds * perEntry);
        setCounter(state, "rawDES_ns_per_entry", desSeconds * perEntry);
        setCounter(state, "ratio", seconds / desSeconds);
    });
}

// The master password change of a level-3 vault (one transaction: check value, six columns of every row, commit)
// against what it cannot do with less: reading and decrypting the same six columns of every row, plus encrypting
// the same values again, both timed right after it (target: ratio under 2). Each change runs on a fresh copy of
// the vault, opened and signed in outside the timing.
constexpr Column ChangedColumns[] = {Column::IP,     Column::Password, Column::Name,
                                     Column::Remark, Column::QQ,       Column::Phone};
constexpr int ChangedIndexes[] = {1, 3, 0, 6, 4, 5};

void BM_ChangeMasterPassword(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    guarded(state, [&] {
        BenchVault &v = vaultWith(n);
        const QString copy = v.dir.filePath(QStringLiteral("change.mdb"));
        const QString newPassword = QStringLiteral("N3w#Kestrova-2026");
        double seconds = 0;
        for (auto _ : state) {
            state.PauseTiming();
            QFile::remove(copy);
            if (!QFile::copy(v.path, copy))
                throw VaultError(QStringLiteral("cannot copy the vault"));
            auto db = VaultDatabase::open(copy, TestVault::dbPassword());
            FieldCipher cipher;
            KeyScheme keys(cipher);
            keys.SignIn(BenchSupport::MasterPassword, db->readLogin()->passwd);
            keys.EnterLevel(SecurityLevel::Level3);
            const auto start = BenchSupport::Clock::now();
            state.ResumeTiming();
            EntryStore store(*db, keys);
            MasterPassword::change(store, newPassword);
            state.PauseTiming();
            seconds += std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
            db.reset();
            state.ResumeTiming();
        }

        std::vector<QString> plain;
        plain.reserve(static_cast<size_t>(n) * std::size(ChangedColumns));
        const double readSeconds = BenchSupport::secondsOf(state.iterations(), [&] {
            plain.clear();
            v.db->forEachEntry([&](const Statement &q) {
                for (size_t c = 0; c < std::size(ChangedColumns); ++c)
                    plain.push_back(v.keys.DecryptField(ChangedColumns[c], q.textView(ChangedIndexes[c])).value());
            });
        });
        FieldCipher cipher;
        KeyScheme next(cipher);
        next.DeriveKeys(newPassword);
        next.EnterLevel(SecurityLevel::Level3);
        const double encryptSeconds = BenchSupport::secondsOf(state.iterations(), [&] {
            qint64 characters = 0;
            for (size_t i = 0; i < plain.size(); ++i)
                characters += next.EncryptField(ChangedColumns[i % std::size(ChangedColumns)], plain[i])->size();
            benchmark::DoNotOptimize(characters);
        });
        const double perIteration = 1e3 / static_cast<double>(state.iterations());
        setCounter(state, "change_ms", seconds * perIteration);
        setCounter(state, "read_decrypt_ms", readSeconds * perIteration);
        setCounter(state, "encrypt_ms", encryptSeconds * perIteration);
        setCounter(state, "ratio", seconds / (readSeconds + encryptSeconds));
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

BENCHMARK(BM_ChangeMasterPassword)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
