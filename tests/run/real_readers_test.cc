// Workbooks of whole runs, opened by the readers people use: openpyxl and
// LibreOffice, after Python's zipfile and unzip have tested the archives.
// Every cell's value, type and red font must be what the run produced, which
// the test works out on its own by replaying the draws.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/calculation_run.h"
#include "simulation/cycle_draw.h"
#include "simulation/prize_table.h"
#include "simulation/run_size.h"
#include "support/expected_sheet.h"
#include "support/fake_run_host.h"
#include "support/scratch_directory.h"
#include "support/wide_decimal.h"
#include "support/xlsx_reader.h"

namespace harvolin {
namespace {

using test::decimal;
using test::Wide;


/// What the run of `cycle` x `kazu` writes, its draws replayed from a copy of
/// `engine`, as the reader script takes it: a line per cell, with its kind,
/// its font and its value. Counts, in `positive` and `negative`, the rows
/// whose own profit is so.
std::string expected_cells(std::int64_t cycle, std::int64_t kazu, RandomEngine engine,
                           int& positive, int& negative) {
  std::ostringstream lines;
  for (const auto& [reference, cell] : test::expected_run_sheet(cycle, kazu, engine)) {
    lines << reference << (cell.is_text ? "\ttext\t" : "\tnumber\t")
          << (cell.red ? "red" : "plain") << "\t"
          << (cell.is_text ? cell.text : decimal(cell.number)) << "\n";
    const auto [column, row] = test::parse_cell_reference(reference);
    if (row > 15 && column == 12) {
      positive += cell.number > 0;
      negative += cell.number < 0;
    }
  }
  return lines.str();
}

struct ReaderCase {
  const char* name;
  const char* cycle_text;
  const char* kazu_text;
  std::int64_t cycle;
  std::int64_t kazu;
};

TEST(RealReaders, ReadEveryValueTypeAndRedCellAsTheRunWroteThem) {
  const ReaderCase cases[] = {
      {"mixed_profits", "300", "1", 300, 1},
      {"no_cycles", "0", "-5", 0, -5},
      {"negative_cycles_largest_kazu", "-3", "30744573456182586", -3, kMaxKazu},
      {"largest_kazu", "2", "30744573456182586", 2, kMaxKazu},
  };
  test::ScratchDirectory dir;
  RandomEngine engine(20261215);
  int positive = 0, negative = 0;
  std::string names;
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cells = expected_cells(c.cycle, c.kazu, engine, positive, negative);
    test::FakeRunHost host(c.cycle_text, c.kazu_text);
    std::ostringstream out;
    run_calculation(host, out, engine, dir.path() / (std::string(c.name) + ".xlsx"));
    test::write_file(dir.path() / (std::string(c.name) + ".cells"), cells);
    names += " ";
    names += c.name;
  }
  // The runs must really hold both kinds of profit for the red check to mean much.
  EXPECT_GT(positive, 0);
  EXPECT_GT(negative, 0);

  const std::string command = std::string("/usr/bin/python3 ") + HARVOLIN_READERS_SCRIPT + " " +
                              dir.path().string() + names;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace harvolin
