#include "workbook/row_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "workbook/row_deflate.h"

namespace harvolin::row_bytes {
namespace {

/// `text` with eight NUL bytes after it, as the functions that read whole
/// words may read past what they look at.
std::vector<std::uint8_t> padded(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.resize(text.size() + 8, 0);
  return bytes;
}

/// The little-endian word of the eight bytes of `text`.
std::uint64_t word_of(const std::string& text) { return load64(padded(text).data()); }

TEST(RowBytes, TheRowRuleFoldsDigitsInContextsAndNothingElse) {
  const struct {
    const char* text;  // eight bytes
    const char* folded;
  } cases[] = {
      {"A17\"><v>", "A00\"><v>"},
      {"12345678", "00000000"},
      {"r=\"M1048", "r=\"M0000"},
      // The bytes on either side of the digits, and those with the high bit
      // set whose low bits look like digits, stay.
      {"/:0 9\xb0\xb9\xff", "/:0 0\xb0\xb9\xff"},
      {"</c><c r", "</c><c r"},
  };
  const ContextFold fold(SheetRowRule().alike_in_context());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(std::strlen(c.text), 8u);
    EXPECT_EQ(fold(word_of(c.text)), word_of(c.folded));
  }
}

TEST(RowBytes, DigitRunCountsTheDigitsAtTheStart) {
  const struct {
    const char* text;
    std::size_t limit;
    std::size_t run;
  } cases[] = {
      {"", 0, 0},          {"<v>", 3, 0},        {"7<", 2, 1},
      {"1048576\"", 8, 7}, {"12345678<", 9, 8},  {"1234567890123</v>", 17, 13},
      {"123456", 4, 4},    {"99999999999", 11, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(digit_run(padded(c.text).data(), c.limit), c.run);
  }
}

TEST(RowBytes, ReferenceColumnIsTheLetterBeforeTheRowNumber) {
  const struct {
    const char* text;
    std::size_t at;  // just after the row number's digits
    std::uint8_t column;
  } cases[] = {
      {"<c r=\"A17\"", 9, 1},
      {"<c r=\"M1048576\"", 14, 13},
      {"<c r=\"Z9\"", 8, 26},
      {"B5", 2, 2},                // fewer than eight bytes before it
      {"r=\"L123", 7, 12},         // exactly seven bytes before
      {"<v>1234</v>", 7, 0},       // a value, after no capital letter
      {"<c r=\"a17\"", 9, 0},      // no capital letter
      {"xA123456789", 11, 0},      // more digits than a row number has
      {"17", 2, 0},                // digits from the first byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reference_column(padded(c.text).data(), c.at), c.column);
  }
}

TEST(RowBytes, NextRowStartFindsTheRowTagOnly) {
  const std::string sheet = "<sheetData><row r=\"1\"><c r=\"A1\"><v>w</v></c></row><row r=\"2\">";
  const std::size_t first = sheet.find("<row ");
  const std::size_t second = sheet.find("<row ", first + 1);
  const struct {
    const char* name;
    std::string text;
    std::size_t from;
    std::size_t expected;
  } cases[] = {
      {"the first row", sheet, 0, first},
      {"from the first row's start", sheet, first, first},
      {"past the first row's start", sheet, first + 1, second},
      {"no row", "<c r=\"A1\"><v>www</v></c></rows>", 0, 31},
      {"a row's start cut by the end", "<v>1</v><row", 0, 12},
      {"at the first byte", "<row r=\"9\">", 0, 0},
      {"'w' alone, and 'row ' without '<'", "w arrow row <rows <row ", 0, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = padded(c.text);
    EXPECT_EQ(next_row_start(bytes.data(), c.from, c.text.size()), c.expected);
  }
}

TEST(RowBytes, ByteRunBeforeStopsAtTheFirstStopByte) {
  const struct {
    const char* text;
    std::size_t limit;
    std::size_t run;
  } cases[] = {
      {"abc<d", 5, 3}, {"<", 1, 0}, {"abcd", 4, 4}, {"abcd<", 3, 3}, {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(byte_run_before(padded(c.text).data(), c.limit, '<'), c.run);
  }
}

}  // namespace
}  // namespace harvolin::row_bytes
