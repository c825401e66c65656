// A case-insensitive 3-letter substring filter over 1,000,000 seeded path-like rows (about 46 bytes each)
// with the row cache loaded, beside `grep -F -i -c` on the same lines from a page-cached file (launched
// through the core's process launcher). Prints the ratio.
#include "bench/bench_runner.h"
#include "bench/path_rows.h"
#include "bench/run_tool.h"
#include "views/filter/row_filter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One million rows, so the per-row average printed by the fixture and the `shown` counters are per
// million lines.
constexpr size_t row_count = 1000000;
const char *const query = "Lib";

// Builds every row and the line file once, before either benchmark is registered; both benchmarks
// then read it through the global pointer below. Each row holds its path in its single column, and
// the same texts go one per line to the file that grep reads.
struct fixture_t
{
  fixture_t()
  {
    const std::vector<std::string> texts = path_rows(row_count);
    rows.reserve(texts.size());
    size_t bytes = 0;
    for ( const std::string &t : texts )
    {
      item_info_t row(1);
      row.set_text(0, t);
      rows.push_back(std::move(row));
      bytes += t.size();
    }
    // For example, 46,000,000 text bytes over 1,000,000 rows prints "1000000 rows, 46.0 bytes
    // each".
    std::printf("%zu rows, %.1f bytes each\n", rows.size(), double(bytes) / double(rows.size()));
    const fs::path dir = fs::temp_directory_path();
    // The process id in the name keeps two runs at once from sharing a file.
    lines = (dir / ("filter-scan-" + std::to_string(getpid()) + ".txt")).string();
    counted = lines + ".count";
    std::ofstream out(lines, std::ios::binary);
    for ( const std::string &t : texts )
      out << t << '\n';
    out.close();
    std::ifstream warm(lines, std::ios::binary); // read once: the file is in the page cache for grep
    std::string all((std::istreambuf_iterator<char>(warm)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(all.data());
    filter_condition_t c;
    c.flags = filter_mode_substring | filter_test_contains;
    c.set_text(query);
    conditions.push_back(c);
  }
  ~fixture_t()
  {
    // fs::remove returns false rather than throwing when a file is absent, so this also works when
    // grep never wrote its count file.
    fs::remove(lines);
    fs::remove(counted);
  }

  std::vector<item_info_t> rows;
  std::vector<filter_condition_t> conditions;
  std::string lines;
  std::string counted;
};

// Points at the fixture in main; it is set before any benchmark runs and stays valid until main
// returns.
fixture_t *fixture = nullptr;

void filter_pass(benchmark::State &state)
{
  size_t shown = 0;
  for ( auto _ : state )
  {
    // Reset on each pass, so the counter reports one pass's matches, not a sum over iterations.
    shown = 0;
    for ( item_info_t &row : fixture->rows )
      shown += filter_cached_row(fixture->conditions, &row) ? 1 : 0;
    // Keeps the count observable so the compiler cannot drop the filter loop.
    benchmark::DoNotOptimize(shown);
  }
  state.counters["shown"] = double(shown);
}

void grep_count(benchmark::State &state)
{
  // The arguments end with a redirection into the count file, which is read only after the timed
  // loop.
  const std::string arguments = std::string("-F -i -c ") + query + " " + fixture->lines + " >" + fixture->counted;
  // A false from run_tool ends the benchmark at once, without setting the shown counter.
  for ( auto _ : state )
    if ( !run_tool(state, "grep", arguments) )
      return;
  std::ifstream in(fixture->counted);
  // grep -c writes a single number; if the file is missing or empty, the read fails and the count
  // stays 0.
  double count = 0;
  in >> count;
  state.counters["shown"] = count;
}

} // namespace

int main(int argc, char **argv)
{
  bench_runner_t runner(argc, argv);
  if ( !runner.ok() )
    return 1;
  fixture_t built;
  fixture = &built;
  benchmark::RegisterBenchmark("filter/substring_icase", filter_pass)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
  benchmark::RegisterBenchmark("grep_F_i_c", grep_count)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
  return runner.run({{"filter/substring_icase", "grep_F_i_c"}});
}
