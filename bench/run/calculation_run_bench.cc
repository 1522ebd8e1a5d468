// The whole headless run, from the two entry texts to the saved workbook, as
// a press of "Calculation" performs it, so it can be set against
// BM_WorkbookFloor: the cost of the same cells in libxlsxwriter alone.
// Counters: the size of the written file, and the process's peak memory.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>

#include "bench_support.h"
#include "run/calculation_run.h"
#include "support/fake_run_host.h"
#include "support/scratch_directory.h"

namespace {

using harvolin::bench::peak_resident_mib;
using harvolin::test::FakeRunHost;
using harvolin::test::ScratchDirectory;

/// The peak memory of the process before any benchmark ran.
const double kPeakAtStartMib = peak_resident_mib();

/// Swallows what the run prints.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

void BM_CalculationRun(benchmark::State& state) {
  ScratchDirectory directory;
  FakeRunHost host(std::to_string(state.range(0)), std::to_string(state.range(1)));
  NullBuffer null_buffer;
  std::ostream out(&null_buffer);
  harvolin::RandomEngine engine(20261215);
  const std::filesystem::path output = directory.path() / "output.xlsx";
  for (auto _ : state) {
    harvolin::run_calculation(host, out, engine, output);
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(output)) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["peak_rss_MiB"] = peak_resident_mib();
  state.counters["peak_growth_MiB"] = peak_resident_mib() - kPeakAtStartMib;
}

BENCHMARK(BM_CalculationRun)->Args({300, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculationRun)->Args({100000, 100})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CalculationRun)->Args({1048561, 100})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CalculationRun)
    ->Args({1048561, 30000000000000000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
