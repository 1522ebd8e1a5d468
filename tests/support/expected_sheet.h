#ifndef HARVOLIN_TESTS_SUPPORT_EXPECTED_SHEET_H_
#define HARVOLIN_TESTS_SUPPORT_EXPECTED_SHEET_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "simulation/cycle_tally.h"
#include "simulation/random_engine.h"
#include "support/wide_decimal.h"
#include "support/xlsx_reader.h"

namespace harvolin::test {

/// A cell the tests expect in the result sheet: a text, or a whole number in
/// the default font or in red.
struct ExpectedCell {
  bool is_text = false;
  std::string text;  ///< the text of a text cell
  Wide number = 0;   ///< the value of a number cell
  bool red = false;  ///< whether the cell's font is the red one
};

/// Every cell of the sheet by its A1 reference; the sheet holds no other.
using ExpectedCells = std::map<std::string, ExpectedCell>;

/// A text cell holding `value`.
ExpectedCell expected_text(std::string value);
/// A number cell holding `value`, red or in the default font.
ExpectedCell expected_number(Wide value, bool red = false);

/// The header block of rows 1 to 15 for the inputs `cycle` and `kazu`, written
/// out here cell by cell rather than taken from the program's tables.
ExpectedCells expected_header(std::int64_t cycle, std::int64_t kazu);

/// Adds the row of cycle `i` (row 15 + i) holding `tally` to `cells`, and
/// carries `running` (the running profit of the row above, 0 before the
/// first cycle) on to this row.
void add_expected_cycle(ExpectedCells& cells, std::int64_t i, const CycleTally& tally,
                        Wide& running);

/// The whole sheet of a sheet written with `cycle`, `kazu` and these rows.
ExpectedCells expected_sheet(std::int64_t cycle, std::int64_t kazu,
                             const std::vector<CycleTally>& rows);

/// The whole sheet a run of `cycle` x `kazu` writes when it draws from
/// `engine`, which is advanced just as the run advances its own.
ExpectedCells expected_run_sheet(std::int64_t cycle, std::int64_t kazu, RandomEngine& engine);

/// Checks (GoogleTest) that the cell at `reference` of `book` holds
/// `expected`: its kind, its value with all its digits, and its font.
void expect_cell_holds(const XlsxWorkbook& book, const std::string& reference,
                       const ExpectedCell& expected);

/// Checks (GoogleTest) that `book` holds the one sheet "Result" with exactly
/// `expected`: every cell's kind, value (with all its digits) and font, and no
/// other cell.
void expect_sheet_holds(const XlsxWorkbook& book, const ExpectedCells& expected);

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_EXPECTED_SHEET_H_
