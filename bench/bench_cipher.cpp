// The string cipher against nettle's bare DES over the same bytes. Every FieldCipher benchmark times, right
// after its own loop and for as many iterations, nettle encrypting and decrypting the same 24 bytes with a
// schedule set once; its counters give the cost per DES block of both and their ratio (target: ratio <= 3).
//
// Run by hand in a Release build, e.g.:
//   build-bench/bench/bench_cipher --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "BenchSupport.h"

#include "core/vault/FieldCipher.h"

#include <QString>

#include <array>

namespace {

using BenchSupport::RawDes;
using BenchSupport::secondsOf;
using BenchSupport::setCounter;

// 24 bytes each in code page 936: three blocks, with no padding block.
const QString AsciiText = QStringLiteral("admin@10.20.30.40:8291!x");
const QString ChineseText = QStringLiteral("北京核心交换机房备用电源");

const QString KeyA = QStringLiteral("k3yT3xt!");
const QString KeyB = QStringLiteral("Zq8#mW2p");

constexpr int TextBytes = 24;
constexpr int BlocksPerText = TextBytes / DES_BLOCK_SIZE;

// nettle alone: the 24 bytes encrypted and decrypted once, as one EncryptString + DecryptString pair does.
RawDes rawDesForText()
{
    return RawDes(FieldCipher::keyBytes(KeyA).data(), TextBytes);
}

// Per-block figures of the loop just timed (`seconds`, `blocksPerIteration` blocks each) against nettle timed now
// over the same number of iterations.
void reportAgainstRawDes(benchmark::State &state, double seconds, int blocksPerIteration)
{
    RawDes raw = rawDesForText();
    const double rawSeconds = secondsOf(state.iterations(), [&] {
        raw.encrypt();
        raw.decrypt();
    });
    const double iterations = static_cast<double>(state.iterations());
    const double ours = seconds * 1e9 / (iterations * blocksPerIteration);
    const double floor = rawSeconds * 1e9 / (iterations * 2 * BlocksPerText);
    setCounter(state, "ns_per_block", ours);
    setCounter(state, "rawDES_ns_per_block", floor);
    setCounter(state, "ratio", ours / floor);
}

bool checkRoundTrip(benchmark::State &state, FieldCipher &cipher, const QString &text, const QString &key)
{
    const QString c = cipher.EncryptString(text, key);
    if (c.size() != 32) {
        state.SkipWithError("the text is not 24 bytes in code page 936");
        return false;
    }
    if (cipher.DecryptString(c, key) != text) {
        state.SkipWithError("the round trip changed the text");
        return false;
    }
    return true;
}

void BM_RawDes(benchmark::State &state)
{
    RawDes raw = rawDesForText();
    const auto start = BenchSupport::Clock::now();
    for (auto _ : state) {
        raw.encrypt();
        raw.decrypt();
    }
    const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
    setCounter(state, "ns_per_block", seconds * 1e9 / (static_cast<double>(state.iterations()) * 2 * BlocksPerText));
}

// EncryptString + DecryptString of one text under one key (the schedule stays cached).
void roundTrip(benchmark::State &state, const QString &text)
{
    FieldCipher cipher;
    if (!checkRoundTrip(state, cipher, text, KeyA))
        return;
    const auto start = BenchSupport::Clock::now();
    for (auto _ : state) {
        QString c = cipher.EncryptString(text, KeyA);
        std::optional<QString> p = cipher.DecryptString(c, KeyA);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(p);
    }
    const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
    reportAgainstRawDes(state, seconds, 2 * BlocksPerText);
}

void BM_FieldCipher_Ascii(benchmark::State &state)
{
    roundTrip(state, AsciiText);
}

// Non-ASCII text: the code page goes through iconv both ways.
void BM_FieldCipher_Chinese(benchmark::State &state)
{
    roundTrip(state, ChineseText);
}

// One cipher used with two keys in turn, key changing at every call, as a row's data key and derived key do:
// both schedules stay in the cache.
void BM_FieldCipher_TwoKeys(benchmark::State &state)
{
    FieldCipher cipher;
    if (!checkRoundTrip(state, cipher, AsciiText, KeyA) || !checkRoundTrip(state, cipher, AsciiText, KeyB))
        return;
    const auto start = BenchSupport::Clock::now();
    for (auto _ : state) {
        QString a = cipher.EncryptString(AsciiText, KeyA);
        QString b = cipher.EncryptString(AsciiText, KeyB);
        std::optional<QString> pa = cipher.DecryptString(a, KeyA);
        std::optional<QString> pb = cipher.DecryptString(b, KeyB);
        benchmark::DoNotOptimize(pa);
        benchmark::DoNotOptimize(pb);
    }
    const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
    reportAgainstRawDes(state, seconds, 4 * BlocksPerText);
}

// For contrast: five keys in turn, one more than the cache holds, so every change of key sets a schedule again.
void BM_FieldCipher_FiveKeysUncached(benchmark::State &state)
{
    FieldCipher cipher;
    const std::array<QString, 5> keys = {KeyA, KeyB, QStringLiteral("4hQ!x9Lc"), QStringLiteral("mN7&vR3t"),
                                         QStringLiteral("Ye5$kP0w")};
    size_t next = 0;
    const auto start = BenchSupport::Clock::now();
    for (auto _ : state) {
        const QString &key = keys[next];
        next = (next + 1) % keys.size();
        QString c = cipher.EncryptString(AsciiText, key);
        std::optional<QString> p = cipher.DecryptString(c, key);
        benchmark::DoNotOptimize(p);
    }
    const double seconds = std::chrono::duration<double>(BenchSupport::Clock::now() - start).count();
    reportAgainstRawDes(state, seconds, 2 * BlocksPerText);
}

// What the cache saves: nettle's key setting alone.
void BM_RawDes_SetKey(benchmark::State &state)
{
    const auto key = FieldCipher::keyBytes(KeyA);
    des_ctx ctx;
    for (auto _ : state) {
        des_set_key(&ctx, key.data());
        benchmark::DoNotOptimize(ctx);
    }
}

} // namespace

BENCHMARK(BM_RawDes);
BENCHMARK(BM_FieldCipher_Ascii);
BENCHMARK(BM_FieldCipher_Chinese);
BENCHMARK(BM_FieldCipher_TwoKeys);
BENCHMARK(BM_FieldCipher_FiveKeysUncached);
BENCHMARK(BM_RawDes_SetKey);

BENCHMARK_MAIN();
