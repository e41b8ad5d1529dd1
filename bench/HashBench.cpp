#include "Hash.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kBufferSize = 4194304; // one full read of the scanner

std::vector<unsigned char> MakeBuffer()
{
    std::vector<unsigned char> b(kBufferSize);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    return b;
}

void BM_Memcpy(benchmark::State& state)
{
    auto src = MakeBuffer();
    std::vector<unsigned char> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}

void BM_Crc32Fast(benchmark::State& state)
{
    Crc32SelfCheck();
    auto b = MakeBuffer();
    uint32_t crc = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc = Crc32Update(b.data(), static_cast<int32_t>(b.size()), crc));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
    state.SetLabel(Crc32UsesFastKernel() ? "carry-less multiply" : "tables (no fast kernel)");
}

void BM_Crc32Tables(benchmark::State& state)
{
    auto b = MakeBuffer();
    uint32_t crc = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc = Crc32UpdateTables(b.data(), static_cast<int32_t>(b.size()), crc));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}

void BM_Murmur3(benchmark::State& state)
{
    auto b = MakeBuffer();
    uint32_t h = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(h = Murmur3Hash32(b.data(), static_cast<int32_t>(b.size()), h));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}
} // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Crc32Fast);
BENCHMARK(BM_Crc32Tables);
BENCHMARK(BM_Murmur3);
BENCHMARK_MAIN();
