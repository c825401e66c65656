// Appending to the core's containers: amortised constant time through capacity doubling.
#include "core/printf_format.h"
#include "core/qstring.h"
#include "core/qvector.h"

#include "bench/bench_runner.h"

#include <benchmark/benchmark.h>

namespace {

void push_back_u64(benchmark::State &state)
{
  for ( auto _ : state )
  {
    // A new vector each iteration, so every run pays for the whole growth from empty up to
    // range(0) elements.
    qvector<uint64_t> v;
    for ( int64_t i = 0; i < state.range(0); ++i )
      v.push_back(uint64_t(i));
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Google Benchmark's default range multiplier of 8 gives sizes 256, 2048, 16384, 131072 and
// 1048576.
BENCHMARK(push_back_u64)->Range(1 << 8, 1 << 20);

void push_back_strings(benchmark::State &state)
{
  // The same string is copied on each push, so the time includes copying every element, not just
  // growing the vector.
  const qstring item("a moderately long string element");
  for ( auto _ : state )
  {
    qvector<qstring> v;
    for ( int64_t i = 0; i < state.range(0); ++i )
      v.push_back(item);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(push_back_strings)->Range(1 << 8, 1 << 16);

void append_chars(benchmark::State &state)
{
  for ( auto _ : state )
  {
    qstring s;
    for ( int64_t i = 0; i < state.range(0); ++i )
      s.push_back('x');
    benchmark::DoNotOptimize(s.data());
  }
  // One byte per appended character, so the reported byte rate equals characters per second.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(append_chars)->Range(1 << 8, 1 << 20);

void format_with_extension(benchmark::State &state)
{
  char buffer[128];
  for ( auto _ : state )
    benchmark::DoNotOptimize(buf_printf(buffer, sizeof(buffer), "%s %08a %I64u", "item", uint64_t(0xABCDEF),
                                        uint64_t(42)));
}
BENCHMARK(format_with_extension);

} // namespace

int main(int argc, char **argv)
{
  // No anchors are passed, so only the benchmark table is printed, without ratio lines.
  return bench_runner_t(argc, argv).run();
}
