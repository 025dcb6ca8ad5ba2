// Entry point of tessel_bench; every bench/*.cpp registers its cases with BENCHMARK().
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
