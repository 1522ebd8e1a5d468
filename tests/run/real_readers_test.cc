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
#include "simulation/cycle_tally.h"
#include "simulation/prize_table.h"
#include "simulation/run_size.h"
#include "support/scratch_directory.h"
#include "support/wide_decimal.h"
#include "support/xlsx_reader.h"
#include "text_host.h"

namespace harvolin {
namespace {

using test::decimal;
using test::Wide;


/// The cells a run is expected to write, as the reader script takes them.
class ExpectedCells {
 public:
  void text(const std::string& reference, std::string_view value) {
    lines_ << reference << "\ttext\tplain\t" << value << "\n";
  }
  void number(const std::string& reference, Wide value, bool red = false) {
    lines_ << reference << "\tnumber\t" << (red ? "red" : "plain") << "\t" << decimal(value)
           << "\n";
  }
  std::string str() const { return lines_.str(); }

 private:
  std::ostringstream lines_;
};

/// What the run of `cycle` x `kazu` writes, its draws replayed from `engine`.
/// Counts, in `positive` and `negative`, the rows whose own profit is so.
std::string expected_cells(std::int64_t cycle, std::int64_t kazu, RandomEngine engine,
                           int& positive, int& negative) {
  ExpectedCells cells;
  const auto& board = winning_board();
  for (std::size_t line = 0; line < board.size(); ++line) {
    cells.text(test::cell_reference(static_cast<std::int64_t>(2 + line), 1), board[line]);
  }
  cells.text("K2", "サイクル：");
  cells.text("K3", "1サイクルの枚数：");
  cells.text("K4", "1サイクルの金額：");
  cells.number("M2", cycle);
  cells.number("M3", kazu);
  cells.number("M4", Wide{kazu} * 300);
  cells.text("B14", "*****各賞の当選数*****");
  cells.text("K14", "*****獲得金額/損益*****");
  cells.text("A15", "Cycle");
  for (std::size_t k = 0; k < kPrizeCategoryCount; ++k) {
    cells.text(test::cell_reference(15, static_cast<int>(2 + k)), prize_table()[k].header);
  }
  cells.text("K15", "獲得金額");
  cells.text("L15", "単独損益");
  cells.text("M15", "累積損益");

  Wide running = 0;
  for (std::int64_t i = 1; i <= cycle; ++i) {
    const CycleTally tally = tally_cycle(kazu, engine);
    const std::int64_t row = 15 + i;
    cells.number(test::cell_reference(row, 1), i);
    for (std::size_t k = 0; k < kPrizeCategoryCount; ++k) {
      cells.number(test::cell_reference(row, static_cast<int>(2 + k)), tally.counts[k]);
    }
    cells.number(test::cell_reference(row, 11), tally.sumc);
    cells.number(test::cell_reference(row, 12), tally.profit, tally.profit < 0);
    running += tally.profit;
    cells.number(test::cell_reference(row, 13), running, running < 0);
    positive += tally.profit > 0;
    negative += tally.profit < 0;
  }
  return cells.str();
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
    test::TextHost host(c.cycle_text, c.kazu_text);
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
