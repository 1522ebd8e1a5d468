/*
 * Drives whole calculation runs through a fake host and compares what was printed, which dialogs
 * were shown and which cells output.xlsx holds. The fixture gives each test its own scratch folder
 * and an engine at a known seed, so a second engine with that seed can replay the draws and
 * predict the sheet. Successful runs must go through board, entries, save, completion text and
 * dialog in that order. Failing runs must stop after the board, leaving the folder as it was
 * before.
 */
#include "run/calculation_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "simulation/cycle_draw.h"
#include "simulation/prize_table.h"
#include "support/expected_sheet.h"
#include "support/fake_run_host.h"
#include "support/scratch_directory.h"
#include "support/xlsx_reader.h"

namespace harvolin {
namespace {

using test::cell_reference;
using test::file_content;
using test::read_xlsx;
using test::ScratchDirectory;
using test::write_file;
using test::XlsxWorkbook;

// Shared by the fixture's engine and the replay engine in the row test; the two must start equal,
// or the expected tallies belong to other draws.
constexpr std::uint64_t kSeed = 20261215;

using FakeHost = test::FakeRunHost;

std::string board_text() {
  std::string text;
  for (std::string_view line : winning_board()) text.append(line).append("\n");
  return text;
}

// GoogleTest builds a new fixture for each test, so no draws or files carry over from one test to
// the next. Within one test, runs share the engine and the folder, and a later run continues the
// draws and replaces the earlier workbook.
class CalculationRunTest : public ::testing::Test {
 protected:
  /// Runs with the given texts; returns what went to standard output.
  std::string run(FakeHost& host) {
    std::ostringstream out;
    try {
      run_calculation(host, out, engine_);
    } catch (...) {
      // A throwing run returns no string, so the output so far is kept in printed_ before the
      // exception goes on. The failure tests read it there to see how far the run got.
      printed_ = out.str();
      throw;
    }
    printed_ = out.str();
    return printed_;
  }

  bool output_exists() const { return std::filesystem::exists(dir_.path() / "output.xlsx"); }
  XlsxWorkbook output() const { return read_xlsx(dir_.path() / "output.xlsx"); }

  /// The greatest row that holds a cell.
  static std::int64_t last_row(const XlsxWorkbook& book) {
    // Stays 0 for a sheet without cells. The cells are keyed by reference text, so the row has to
    // be parsed out of each one.
    std::int64_t last = 0;
    for (const auto& [reference, cell] : book.cells) {
      last = std::max(last, test::parse_cell_reference(reference).second);
    }
    return last;
  }

  ScratchDirectory dir_;
  RandomEngine engine_{kSeed};
  std::string printed_;
};

TEST_F(CalculationRunTest, DefaultRunPrintsBoardAndCompletionAndShowsTheDialog) {
  FakeHost host("300", "100");
  EXPECT_EQ(run(host), board_text() + "Calculation completed\nshowinfo ok\n");
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].first, "info");
  EXPECT_EQ(host.dialogs[0].second, "Calculation Completed");
}

// The host is handed the stream itself so that it can note what had been printed when its entries
// were read. That is why this test calls run_calculation directly: run() keeps its stream private.
TEST_F(CalculationRunTest, EntriesAreReadAfterTheBoardIsPrinted) {
  std::ostringstream out;
  FakeHost host("2", "3", &out);
  run_calculation(host, out, engine_);
  EXPECT_EQ(host.printed_before_reading(), board_text());
}

TEST_F(CalculationRunTest, RowsHoldEachCycleTallyInOrderWithTheRunningProfit) {
  constexpr std::int64_t kCycles = 300;
  constexpr std::int64_t kKazu = 100;
  FakeHost host("300", "100");
  run(host);

  // The same seed drawn cycle by cycle gives the tallies the rows must hold.
  RandomEngine replay(kSeed);
  const XlsxWorkbook book = output();
  // Replaying works only because run() was the first use of engine_; a draw before it would shift
  // every tally.
  test::expect_sheet_holds(book, test::expected_run_sheet(kCycles, kKazu, replay));

  // Each row's winnings and profit follow from its counts.
  for (std::int64_t row = 16; row <= 15 + kCycles; ++row) {
    // Cycle 1 is in row 16, below 15 header rows. Prize counts start at column 2, winnings are in
    // column 11 and the cycle's own profit in column 12. With 100 tickets at 300 yen, a row that
    // wins nothing must show -30000.
    SCOPED_TRACE("row " + std::to_string(row));
    Yen winnings = 0;
    for (std::size_t c = 0; c < kPrizeCategoryCount; ++c) {
      winnings += book.at(cell_reference(row, 2 + int(c))).integer() * prize_table()[c].amount;
    }
    EXPECT_EQ(book.at(cell_reference(row, 11)).integer(), winnings);
    EXPECT_EQ(book.at(cell_reference(row, 12)).integer(), winnings - kKazu * kTicketPrice);
  }
}

TEST_F(CalculationRunTest, NoCyclesGiveTheHeaderBlockOnlyAndStillComplete) {
  // Negative tickets are accepted here because no cycle draws them, yet the cost is still shown:
  // -7 tickets at 300 yen give -2100 in M4. The last row is 15, so no cycle row was written.
  for (const char* cycles : {"0", "-3"}) {
    SCOPED_TRACE(cycles);
    FakeHost host(cycles, "-7");
    EXPECT_EQ(run(host), board_text() + "Calculation completed\nshowinfo ok\n");
    const XlsxWorkbook book = output();
    EXPECT_EQ(book.at("M2").integer(), std::stoll(cycles));
    EXPECT_EQ(book.at("M3").integer(), -7);
    EXPECT_EQ(book.at("M4").integer(), -2100);
    EXPECT_EQ(last_row(book), 15);
  }
}

TEST_F(CalculationRunTest, ZeroTicketsGiveZeroRowsWithNothingRed) {
  FakeHost host("4", "0");
  run(host);
  const XlsxWorkbook book = output();
  for (std::int64_t row = 16; row <= 19; ++row) {
    for (int column = 2; column <= 13; ++column) {
      const auto& cell = book.at(cell_reference(row, column));
      EXPECT_EQ(cell.integer(), 0) << cell_reference(row, column);
      EXPECT_EQ(cell.font_color, "") << cell_reference(row, column);
    }
  }
}

// The larger run goes first on purpose: rows left over from it would reach row 20, whereas two
// cycles end at 15 + 2 = 17.
TEST_F(CalculationRunTest, TwoRunsInARowEachWriteOnlyTheirOwnCycles) {
  FakeHost first("5", "10");
  run(first);
  FakeHost second("2", "10");
  run(second);
  const XlsxWorkbook book = output();
  EXPECT_EQ(book.at("M2").integer(), 2);
  EXPECT_EQ(last_row(book), 17);
}

/// A run that fails before the save: the board is printed, nothing after the
/// failing step happens, and an earlier output.xlsx stays byte for byte.
struct FailingRun {
  const char* name;
  const char* cycle_text;
  const char* kazu_text;
  const char* message_part;
};

class FailingRunTest : public CalculationRunTest,
                       public ::testing::WithParamInterface<FailingRun> {};

TEST_P(FailingRunTest, EndsAfterTheBoardAndKeepsTheEarlierFile) {
  const std::string earlier = "an earlier workbook";
  write_file(dir_.path() / "output.xlsx", earlier);
  // Comparing this copy with the engine afterwards shows whether a draw took place, since a draw
  // advances the engine's state.
  const RandomEngine engine_before = engine_;

  FakeHost host(GetParam().cycle_text, GetParam().kazu_text);
  try {
    run(host);
    FAIL() << "the run did not fail";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message_part), std::string::npos) << e.what();
  }
  EXPECT_EQ(printed_, board_text());
  EXPECT_TRUE(host.dialogs.empty());
  EXPECT_EQ(file_content(dir_.path() / "output.xlsx"), earlier);
  // The exact listing also catches a temporary file left beside the workbook.
  EXPECT_EQ(dir_.entries(), std::set<std::string>{"output.xlsx"});
  // The name decides whether the engine is checked, so a new case that must fail before drawing
  // needs a name starting with "Refused".
  if (std::string(GetParam().name).starts_with("Refused")) {
    EXPECT_EQ(engine_, engine_before) << "tickets were drawn before the refusal";
  }
}

// The ticket limit comes from the cost in signed 64 bits: 30744573456182586 x 300 =
// 9223372036854775800 still fits, and one ticket more gives 9223372036854776100, which does not.
// Where both texts are bad, the message must be about the cycles. The names become test names, so
// they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FailingRunTest,
    ::testing::Values(
        FailingRun{"RefusedLettersInCycles", "abc", "100", "number of cycles"},
        FailingRun{"RefusedLettersInTickets", "300", "abc", "tickets per cycle"},
        FailingRun{"RefusedEmptyCycles", "", "100", "number of cycles"},
        FailingRun{"RefusedFractionTickets", "300", "3.5", "tickets per cycle"},
        FailingRun{"RefusedCyclesReadFirst", "x", "y", "number of cycles"},
        FailingRun{"RefusedCyclesBeyondTheSheet", "1048562", "100", "1048561"},
        FailingRun{"RefusedCostBeyondSixtyFourBits", "1", "30744573456182587", "tickets"},
        FailingRun{"RefusedNegativeCostBeyondSixtyFourBits", "0", "-30744573456182587", "tickets"},
        FailingRun{"RefusedNumberBeyondSixtyFourBits", "99999999999999999999", "1", "cycles"},
        FailingRun{"RefusedCyclesBeyondSixtyFourBitsNamingTheSheetLimit",
                   "100000000000000000000000000", "100", "holds at most 1048561 cycles"},
        FailingRun{"RefusedTicketsBeyondSixtyFourBitsNamingTheCostLimit", "1",
                   "100000000000000000000000000", "between 0 and 30744573456182586"},
        FailingRun{"NegativeTicketsAtTheFirstDraw", "1", "-1", "negative"}),
    [](const auto& info) { return std::string(info.param.name); });

// 1048561 cycles below 15 header rows end at row 1048576, the last one an xlsx sheet has; the
// refused case above asks for one more.
TEST_F(CalculationRunTest, CycleCountAtTheSheetLimitIsAccepted) {
  // Zero tickets keep the largest run that the sheet can hold quick.
  FakeHost host("1048561", "0");
  run(host);
  EXPECT_EQ(host.dialogs.size(), 1u);
  EXPECT_TRUE(output_exists());
}

TEST_F(CalculationRunTest, SaveThatCannotBeWrittenEndsTheRunWithoutCompletion) {
  // A folder standing at the target path makes the save fail after valid entries and finished
  // draws, without relying on file permissions.
  std::filesystem::create_directory(dir_.path() / "output.xlsx");
  FakeHost host("3", "100");
  try {
    run(host);
    FAIL() << "the run did not fail";
  } catch (const std::exception& e) {
    // The default "./output.xlsx" of the working folder, named from the root
    // as a user who started the program from a menu can find it.
    const std::string named = "Cannot save \"" + (dir_.path() / "output.xlsx").string() + "\": ";
    // rfind with position 0 matches only at the start, so the message must begin with the full
    // path.
    EXPECT_EQ(std::string(e.what()).rfind(named, 0), 0u) << e.what();
  }
  EXPECT_EQ(printed_, board_text());
  EXPECT_TRUE(host.dialogs.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "output.xlsx"));
  EXPECT_EQ(dir_.entries(), std::set<std::string>{"output.xlsx"});
}

}  // namespace
}  // namespace harvolin
