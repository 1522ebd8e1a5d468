// The checks of a workbook read back against the expected sheet; they need
// the .xlsx reader, which only the build machine's tests have.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_sheet.h"

namespace harvolin::test {
namespace {

const std::string kRed = "FFFF0000";

void expect_cell(const XlsxCell& cell, const ExpectedCell& expected) {
  if (expected.is_text) {
    ASSERT_TRUE(cell.is_text()) << cell.text;
    EXPECT_EQ(cell.text, expected.text);
  } else {
    ASSERT_TRUE(cell.is_number()) << cell.text;
    // All the digits, also beyond 2^53 where a double would round them.
    EXPECT_EQ(cell.text, decimal(expected.number));
    EXPECT_EQ(cell.number, static_cast<double>(expected.number)) << cell.text;
  }
  EXPECT_EQ(cell.font_color, expected.red ? kRed : "");
}

}  // namespace

void expect_cell_holds(const XlsxWorkbook& book, const std::string& reference,
                       const ExpectedCell& expected) {
  SCOPED_TRACE("cell " + reference);
  const XlsxCell* written = book.find(reference);
  ASSERT_NE(written, nullptr) << "empty";
  expect_cell(*written, expected);
}

void expect_sheet_holds(const XlsxWorkbook& book, const ExpectedCells& expected) {
  EXPECT_EQ(book.sheet_names, std::vector<std::string>{"Result"});
  for (const auto& [reference, cell] : expected) expect_cell_holds(book, reference, cell);
  for (const auto& [reference, cell] : book.cells) {
    EXPECT_TRUE(expected.count(reference)) << "unexpected cell " << reference << ": " << cell.text;
  }
}

}  // namespace harvolin::test
