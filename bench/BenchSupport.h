#pragma once

#include <benchmark/benchmark.h>
#include <nettle/des.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// What the benchmarks share: nettle's DES with nothing around it (the floor any cipher text pays), and the
// wall-clock timing of a loop, so that a benchmark can time its baseline right after itself, under the same
// load, and put the ratio into its own counters.
namespace BenchSupport {

using Clock = std::chrono::steady_clock;

template <typename F> double secondsOf(benchmark::IterationCount iterations, F &&f)
{
    const auto start = Clock::now();
    for (benchmark::IterationCount i = 0; i < iterations; ++i)
        f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The wall-clock seconds of the benchmark's own loop, f once an iteration.
template <typename F> double secondsOfLoop(benchmark::State &state, F &&f)
{
    const auto start = Clock::now();
    for (auto _ : state)
        f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One schedule, set once, over a buffer of whole blocks.
class RawDes
{
public:
    RawDes(const uint8_t *key, size_t bytes) : m_buffer(bytes, 0x5a) { des_set_key(&m_ctx, key); }

    void encrypt()
    {
        des_encrypt(&m_ctx, m_buffer.size(), m_buffer.data(), m_buffer.data());
        benchmark::DoNotOptimize(m_buffer.data());
        benchmark::ClobberMemory();
    }
    void decrypt()
    {
        des_decrypt(&m_ctx, m_buffer.size(), m_buffer.data(), m_buffer.data());
        benchmark::DoNotOptimize(m_buffer.data());
        benchmark::ClobberMemory();
    }
    size_t blocks() const { return m_buffer.size() / DES_BLOCK_SIZE; }

private:
    des_ctx m_ctx;
    std::vector<uint8_t> m_buffer;
};

// A counter shown as it is (the mean over repetitions, with --benchmark_repetitions).
inline void setCounter(benchmark::State &state, const std::string &name, double value)
{
    state.counters[name] = benchmark::Counter(value);
}

} // namespace BenchSupport
