// A program that stays open is used for many runs in a row. Each run must
// leave nothing behind in memory, whether it completes or fails.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "run/calculation_run.h"
#include "support/fake_run_host.h"
#include "support/scratch_directory.h"
#include "support/xlsx_reader.h"

namespace harvolin {
namespace {

/// The resident memory of this process now, in bytes.
std::int64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size_pages = 0, resident_pages = 0;
  statm >> size_pages >> resident_pages;
  return resident_pages * ::sysconf(_SC_PAGESIZE);
}

using test::FakeRunHost;

/// The ways a run can fail, taken in turn by the failing runs.
enum class Failure { kLetters, kNegativeTickets, kUnwritableFile };

TEST(CalculationRunLongUse, HundredRunsAlternatingGoodAndFailingInputsKeepMemoryFlat) {
  test::ScratchDirectory dir;
  RandomEngine engine(7);
  std::int64_t resident_after_run_10 = 0;
  int failures_seen = 0;

  for (int run = 1; run <= 100; ++run) {
    std::ostringstream out;
    if (run % 2 == 0) {
      const std::int64_t cycles = 200 + run;
      FakeRunHost host(std::to_string(cycles), "100");
      run_calculation(host, out, engine);
      const auto book = test::read_xlsx(dir.path() / "output.xlsx");
      ASSERT_EQ(book.at("M2").integer(), cycles) << "run " << run;
      ASSERT_NE(book.find(test::cell_reference(15 + cycles, 13)), nullptr) << "run " << run;
      ASSERT_EQ(book.find(test::cell_reference(16 + cycles, 1)), nullptr) << "run " << run;
    } else {
      const auto failure = static_cast<Failure>((run / 2) % 3);
      const std::filesystem::path output = dir.path() / "output.xlsx";
      if (failure == Failure::kUnwritableFile) {
        std::filesystem::rename(output, dir.path() / "kept.xlsx");
        std::filesystem::create_directory(output);
      }
      FakeRunHost host(failure == Failure::kLetters ? "abc" : "300",
                    failure == Failure::kNegativeTickets ? "-1" : "100");
      EXPECT_ANY_THROW(run_calculation(host, out, engine)) << "run " << run;
      ++failures_seen;
      if (failure == Failure::kUnwritableFile) {
        std::filesystem::remove(output);
        std::filesystem::rename(dir.path() / "kept.xlsx", output);
      }
    }
    if (run == 10) resident_after_run_10 = resident_bytes();
  }
  EXPECT_EQ(failures_seen, 50);
  EXPECT_EQ(dir.entries(), std::set<std::string>{"output.xlsx"});

#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed memory back on purpose, so there its leak
  // check at exit is the measure instead.
  constexpr std::int64_t kAllowedGrowth = 4 << 20;
  EXPECT_LT(resident_bytes() - resident_after_run_10, kAllowedGrowth)
      << "resident memory grew from " << resident_after_run_10 << " to " << resident_bytes();
#endif
}

}  // namespace
}  // namespace harvolin
