// The price of level 4's cryptography on this machine: one Argon2id run at the default cost (the sign-in's main cost,
// and an attacker's cost per guess), against libsodium's one-lane Argon2id at the same memory and passes; sealing,
// opening and indexing one value; and opening 100,000 values as a list load does, beside level 3 decrypting the
// same values with DES and beside libsodium decrypting one value with nothing around it (the floor).
//
// Run by hand in a Release build, e.g.:
//   build/rel/bench/bench_vaultkey --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "core/vault/FieldCipher.h"
#include "core/vault/KeyDerivation.h"
#include "core/vault/VaultKey.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <thread>
#include <vector>

namespace {

const QString Password = QStringLiteral("路由器密码Adm1n#2024");
constexpr int ListSize = 100000;

// A typical value: an address with its port.
QString typicalValue(int i)
{
    return QStringLiteral("10.%1.%2.1:8291").arg(i / 256 % 256).arg(i % 256);
}

// A guess costs the attacker one derivation: guesses per second is the rate of iterations.
void countGuesses(benchmark::State &state)
{
    state.counters["guesses_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// Argon2id at the default cost (64 MiB, 3 passes, 4 lanes) through libargon2; the argument is the number of threads
// (0: one per core, as the program runs it).
void BM_Argon2id_Default(benchmark::State &state)
{
    const Argon2Params params = KeyDerivation::newParams();
    const auto threads = unsigned(state.range(0));
    state.counters["threads"] = threads ? threads : std::min(params.lanes, std::thread::hardware_concurrency());
    for (auto _ : state) {
        std::optional<SecretBytes> key = KeyDerivation::derive(Password, params, threads);
        if (!key) {
            state.SkipWithError("the derivation failed");
            return;
        }
        benchmark::DoNotOptimize(key->data());
    }
    countGuesses(state);
}

// For the choice of library: libsodium's crypto_pwhash at the same memory and passes, which always runs one lane.
void BM_Argon2id_SodiumOneLane(benchmark::State &state)
{
    if (sodium_init() < 0) {
        state.SkipWithError("libsodium did not start");
        return;
    }
    const QByteArray password = Password.toUtf8();
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    unsigned char key[32];
    for (auto _ : state) {
        if (crypto_pwhash(key, sizeof key, password.constData(), size_t(password.size()), salt,
                          KeyDerivation::DefaultPasses, size_t(KeyDerivation::DefaultMemoryKiB) * 1024,
                          crypto_pwhash_ALG_ARGON2ID13) != 0) {
            state.SkipWithError("crypto_pwhash failed");
            return;
        }
        benchmark::DoNotOptimize(key);
    }
    countGuesses(state);
}

// What a sign-in with a typed password computes: the derivation and the unwrapping of the vault key.
void BM_SignIn_Default(benchmark::State &state)
{
    const Argon2Params params = KeyDerivation::newParams();
    const QString wrapped = VaultKey::generate().wrap(*KeyDerivation::derive(Password, params));
    for (auto _ : state) {
        std::optional<VaultKey> key = VaultKey::unwrap(wrapped, *KeyDerivation::derive(Password, params));
        if (!key) {
            state.SkipWithError("the vault key did not unwrap");
            return;
        }
        benchmark::DoNotOptimize(key);
    }
}

void BM_SealAndOpen(benchmark::State &state)
{
    const VaultKey key = VaultKey::generate();
    const SealedColumn column(u"data", u"IP");
    const QString rowId = VaultKey::newRowId();
    const QString value = typicalValue(4711);
    for (auto _ : state) {
        QString sealed = key.seal(column, rowId, value);
        std::optional<QString> opened = key.open(column, rowId, sealed);
        benchmark::DoNotOptimize(opened);
    }
}

// The floor under open(): libsodium decrypting the same 32 padded bytes with nothing around it.
void BM_RawXChaChaOpen(benchmark::State &state)
{
    if (sodium_init() < 0) {
        state.SkipWithError("libsodium did not start");
        return;
    }
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    randombytes_buf(key, sizeof key);
    randombytes_buf(nonce, sizeof nonce);
    const unsigned char ad[48] = {};
    unsigned char plain[32] = {};
    unsigned char sealed[sizeof plain + crypto_aead_xchacha20poly1305_ietf_ABYTES];
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, nullptr, plain, sizeof plain, ad, sizeof ad, nullptr, nonce,
                                               key);
    for (auto _ : state) {
        const int result = crypto_aead_xchacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, sealed, sizeof sealed,
                                                                      ad, sizeof ad, nonce, key);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(plain);
    }
}

void BM_NameIndex(benchmark::State &state)
{
    const VaultKey key = VaultKey::generate();
    const QString name = QStringLiteral("北京核心交换机-4711");
    for (auto _ : state) {
        QString index = key.nameIndex(u"data", name);
        benchmark::DoNotOptimize(index);
    }
}

// A list load's decryption at level 4: 100,000 sealed values, each of its own row, opened in turn.
void BM_Open100k(benchmark::State &state)
{
    const VaultKey key = VaultKey::generate();
    const SealedColumn column(u"data", u"IP");
    std::vector<std::pair<QString, QString>> rows; // row id, sealed value
    rows.reserve(ListSize);
    for (int i = 0; i < ListSize; ++i) {
        QString rowId = VaultKey::newRowId();
        QString sealed = key.seal(column, rowId, typicalValue(i));
        rows.emplace_back(std::move(rowId), std::move(sealed));
    }
    for (auto _ : state) {
        for (const auto &[rowId, sealed] : rows) {
            std::optional<QString> value = key.open(column, rowId, sealed);
            benchmark::DoNotOptimize(value);
        }
    }
    state.counters["ns_per_value"] = benchmark::Counter(
        double(ListSize), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same 100,000 values at level 3: DES under the data key (the form without the shuffle, which costs nothing).
void BM_Level3Decrypt100k(benchmark::State &state)
{
    FieldCipher cipher;
    const QString dataKey = QStringLiteral("nm0d21A#");
    std::vector<QString> stored;
    stored.reserve(ListSize);
    for (int i = 0; i < ListSize; ++i)
        stored.push_back(cipher.EncryptString(typicalValue(i), dataKey));
    for (auto _ : state) {
        for (const QString &s : stored) {
            std::optional<QString> value = cipher.DecryptString(s, dataKey);
            benchmark::DoNotOptimize(value);
        }
    }
    state.counters["ns_per_value"] = benchmark::Counter(
        double(ListSize), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_Argon2id_Default)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Argon2id_SodiumOneLane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignIn_Default)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SealAndOpen);
BENCHMARK(BM_RawXChaChaOpen);
BENCHMARK(BM_NameIndex);
BENCHMARK(BM_Open100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level3Decrypt100k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
