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

namespace {

using harvolin::bench::peak_resident_mib;
using harvolin::bench::TemporaryDirectory;

/// The peak memory of the process before any benchmark ran.
const double kPeakAtStartMib = peak_resident_mib();

/// A window stand-in: fixed texts, and a dialog that is closed at once.
class BenchHost : public harvolin::RunHost {
 public:
  BenchHost(std::int64_t cycles, std::int64_t kazu)
      : cycles_(std::to_string(cycles)), kazu_(std::to_string(kazu)) {}
  std::string cycle_text() const override { return cycles_; }
  std::string kazu_text() const override { return kazu_; }
  std::string show_info(std::string_view, std::string_view) override { return "ok"; }

 private:
  std::string cycles_;
  std::string kazu_;
};

/// Swallows what the run prints.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

void BM_CalculationRun(benchmark::State& state) {
  TemporaryDirectory directory;
  if (directory.path().empty()) {
    state.SkipWithError("cannot create a temporary directory");
    return;
  }
  BenchHost host(state.range(0), state.range(1));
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

}  // namespace
