/*
 * Measures throughput, in bytes per second, for a plain memcpy and for three hashes: the CRC-32
 * that picks its fast kernel, the table-only CRC-32 and the 32-bit Murmur3. Each runs on the same
 * generated buffer at two sizes, so the copy gives a memory-bandwidth figure to set each hash
 * against. Crc32SelfCheck runs once before the fast CRC is timed.
 */
#include "Hash.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {
// Buffer sizes: one full read of the scanner (4 MiB, cache-resident) and 256 MiB, which
// streams from memory like data fresh from the page cache.
std::vector<unsigned char> MakeBuffer(const benchmark::State& state)
{
    std::vector<unsigned char> b(static_cast<size_t>(state.range(0)));
    // Each byte is derived from its index, so the content is not all zeros, and every run and
    // every benchmark hashes the same bytes.
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    return b;
}

void BM_Memcpy(benchmark::State& state)
{
    auto src = MakeBuffer(state);
    std::vector<unsigned char> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        // dst is never read, so DoNotOptimize and ClobberMemory keep the compiler from dropping or
        // merging the copies.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}

void BM_Crc32Fast(benchmark::State& state)
{
    Crc32SelfCheck();
    auto b = MakeBuffer(state);
    uint32_t crc = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc = Crc32Update(b.data(), static_cast<int32_t>(b.size()), crc));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
    // The label shows which CRC path produced the figure, since the same binary may fall back to
    // tables on a CPU without the fast kernel.
    state.SetLabel(Crc32UsesFastKernel() ? "carry-less multiply" : "tables (no fast kernel)");
}

void BM_Crc32Tables(benchmark::State& state)
{
    auto b = MakeBuffer(state);
    uint32_t crc = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc = Crc32UpdateTables(b.data(), static_cast<int32_t>(b.size()), crc));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}

void BM_Murmur3(benchmark::State& state)
{
    auto b = MakeBuffer(state);
    uint32_t h = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(h = Murmur3Hash32(b.data(), static_cast<int32_t>(b.size()), h));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}
} // namespace

// Arg becomes state.range(0), the buffer size in bytes: 4 << 20 = 4194304 and 256 << 20 =
// 268435456.
BENCHMARK(BM_Memcpy)->Arg(4 << 20)->Arg(256 << 20);
BENCHMARK(BM_Crc32Fast)->Arg(4 << 20)->Arg(256 << 20);
BENCHMARK(BM_Crc32Tables)->Arg(4 << 20)->Arg(256 << 20);
BENCHMARK(BM_Murmur3)->Arg(4 << 20)->Arg(256 << 20);
BENCHMARK_MAIN();
