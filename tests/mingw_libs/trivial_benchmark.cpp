// Google Benchmark as the Windows build has it: one trivial benchmark runs.

#include <benchmark/benchmark.h>

#include <stdint.h>

namespace {

void SumOfSmallNumbers(benchmark::State &state) {
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < 64; ++i) sum += i;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(SumOfSmallNumbers);

}  // namespace

BENCHMARK_MAIN();
