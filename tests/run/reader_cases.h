#ifndef HARVOLIN_TESTS_RUN_READER_CASES_H_
#define HARVOLIN_TESTS_RUN_READER_CASES_H_

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "run/calculation_run.h"
#include "simulation/random_engine.h"
#include "simulation/run_size.h"
#include "support/expected_sheet.h"
#include "support/fake_run_host.h"
#include "support/scratch_directory.h"
#include "support/wide_decimal.h"
#include "support/xlsx_reader.h"

// The whole runs whose workbooks the readers people use must read as the run
// wrote them, each saved with the cells it is expected to hold in the form
// tests/run/read_with_real_readers.py takes. Written by the Linux build's
// real_readers_test and by the Windows build's windows_workbooks alike.
namespace harvolin::test {

/// What the run of `cycle` x `kazu` writes, its draws replayed from a copy of
/// `engine`, as the reader script takes it: a line per cell, with its kind,
/// its font and its value. Counts, in `positive` and `negative`, the rows
/// whose own profit is so.
inline std::string expected_cells(std::int64_t cycle, std::int64_t kazu, RandomEngine engine,
                                  int& positive, int& negative) {
  std::ostringstream lines;
  for (const auto& [reference, cell] : expected_run_sheet(cycle, kazu, engine)) {
    lines << reference << (cell.is_text ? "\ttext\t" : "\tnumber\t")
          << (cell.red ? "red" : "plain") << "\t"
          << (cell.is_text ? cell.text : decimal(cell.number)) << "\n";
    const auto [column, row] = parse_cell_reference(reference);
    if (row > 15 && column == 12) {
      positive += cell.number > 0;
      negative += cell.number < 0;
    }
  }
  return lines.str();
}

/// A run the readers are given: its entry texts and what they mean.
struct ReaderCase {
  const char* name;
  const char* cycle_text;
  const char* kazu_text;
  std::int64_t cycle;
  std::int64_t kazu;
};

/// Runs every reader case into `folder`, saving <name>.xlsx and <name>.cells
/// for each; counts the rows of positive and negative profit, and returns
/// the names, each after a space, as the reader script takes them.
inline std::string write_reader_cases(const std::filesystem::path& folder, int& positive,
                                      int& negative) {
  const ReaderCase cases[] = {
      {"mixed_profits", "300", "1", 300, 1},
      {"no_cycles", "0", "-5", 0, -5},
      {"negative_cycles_largest_kazu", "-3", "30744573456182586", -3, kMaxKazu},
      {"largest_kazu", "2", "30744573456182586", 2, kMaxKazu},
      // Enough rows for many of the sheet's deflate blocks.
      {"two_thousand_cycles", "2000", "100", 2000, 100},
  };
  RandomEngine engine(20261215);
  std::string names;
  for (const ReaderCase& c : cases) {
    const std::string cells = expected_cells(c.cycle, c.kazu, engine, positive, negative);
    FakeRunHost host(c.cycle_text, c.kazu_text);
    std::ostringstream out;
    run_calculation(host, out, engine, folder / (std::string(c.name) + ".xlsx"));
    write_file(folder / (std::string(c.name) + ".cells"), cells);
    names += " ";
    names += c.name;
  }
  return names;
}

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_RUN_READER_CASES_H_
