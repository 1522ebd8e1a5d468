/*
 * Builds the cells that a result sheet must hold, as a map from A1 reference to expected cell,
 * without reading or writing a workbook. The fixed heading block comes first, then one row for
 * each cycle, with the running profit handed from row to row. The tallies are either given by the
 * caller or drawn here from an engine.
 */
#include "support/expected_sheet.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <utility>

#include "simulation/cycle_draw.h"
#include "simulation/prize_table.h"

namespace harvolin::test {
namespace {

ExpectedCell text(std::string_view value) { return expected_text(std::string(value)); }
ExpectedCell number(Wide value) { return expected_number(value); }

/// The number cell of a profit: red when below zero.
ExpectedCell profit(Wide value) { return expected_number(value, value < 0); }

}  // namespace

ExpectedCell expected_text(std::string value) { return {true, std::move(value), 0, false}; }

ExpectedCell expected_number(Wide value, bool red) { return {false, {}, value, red}; }

ExpectedCells expected_header(std::int64_t cycle, std::int64_t kazu) {
  ExpectedCells cells;
  const auto& board = winning_board();
  for (std::size_t line = 0; line < board.size(); ++line) {
    cells[cell_reference(static_cast<std::int64_t>(2 + line), 1)] = text(board[line]);
  }
  cells["K2"] = text("サイクル：");
  cells["K3"] = text("1サイクルの枚数：");
  cells["K4"] = text("1サイクルの金額：");
  cells["M2"] = number(cycle);
  cells["M3"] = number(kazu);
  // Widened before multiplying, so a large kazu cannot overflow 64 bits.
  cells["M4"] = number(Wide{kazu} * 300);
  cells["B14"] = text("*****各賞の当選数*****");
  cells["K14"] = text("*****獲得金額/損益*****");
  cells["A15"] = text("Cycle");
  // Must keep the order of CycleTally::counts: add_expected_cycle puts counts[k] in column 2 + k,
  // under heading k.
  constexpr std::array<std::string_view, 9> kHeaders = {
      "1等", "前後賞", "組違い賞", "2等", "3等", "4等", "5等", "6等", "夏祭り賞"};
  for (std::size_t k = 0; k < kHeaders.size(); ++k) {
    cells[cell_reference(15, static_cast<int>(2 + k))] = text(kHeaders[k]);
  }
  cells["K15"] = text("獲得金額");
  cells["L15"] = text("単独損益");
  cells["M15"] = text("累積損益");
  return cells;
}

// Expects i to count from 1 and running to hold the sum of the profits of all earlier cycles, 0
// before the first.
void add_expected_cycle(ExpectedCells& cells, std::int64_t i, const CycleTally& tally,
                        Wide& running) {
  // Cycle 1 lands on row 16, right below the headings; cycle 1048561 would take row 1048576, the
  // last that an xlsx sheet has.
  const std::int64_t row = 15 + i;
  cells[cell_reference(row, 1)] = number(i);
  for (std::size_t k = 0; k < tally.counts.size(); ++k) {
    cells[cell_reference(row, static_cast<int>(2 + k))] = number(tally.counts[k]);
  }
  cells[cell_reference(row, 11)] = number(tally.sumc);
  cells[cell_reference(row, 12)] = profit(tally.profit);
  // Added before the cell is written, since the cumulative column includes its own cycle: profits
  // of -200 and 500 show -200, then 300.
  running += tally.profit;
  cells[cell_reference(row, 13)] = profit(running);
}

ExpectedCells expected_sheet(std::int64_t cycle, std::int64_t kazu,
                             const std::vector<CycleTally>& rows) {
  ExpectedCells cells = expected_header(cycle, kazu);
  Wide running = 0;
  std::int64_t i = 0;
  for (const CycleTally& tally : rows) add_expected_cycle(cells, ++i, tally, running);
  return cells;
}

// Advances the caller's engine by one tally_cycle for each cycle, in ascending order. To match
// another run, the engine must start in the same state as that run's. A cycle count of zero or
// below draws nothing and gives the headings alone.
ExpectedCells expected_run_sheet(std::int64_t cycle, std::int64_t kazu, RandomEngine& engine) {
  ExpectedCells cells = expected_header(cycle, kazu);
  Wide running = 0;
  for (std::int64_t i = 1; i <= cycle; ++i) {
    add_expected_cycle(cells, i, tally_cycle(kazu, engine), running);
  }
  return cells;
}

}  // namespace harvolin::test
