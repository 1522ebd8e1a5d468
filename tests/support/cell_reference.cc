// A1 references of cells, apart from the reader, for the tests that describe
// sheets without reading any.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/xlsx_reader.h"

namespace harvolin::test {

std::string cell_reference(std::int64_t row, int column) {
  if (row < 1 || column < 1) throw std::invalid_argument("Rows and columns count from 1");
  std::string letters;
  // Letters count from 1 with no zero digit, hence the - 1 in both places. Column 28 gives 27 % 26
  // = 1, so B, then 27 / 26 = 1, so A in front: AB.
  for (int rest = column; rest > 0; rest = (rest - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (rest - 1) % 26));
  }
  return letters + std::to_string(row);
}

std::pair<int, std::int64_t> parse_cell_reference(const std::string& reference) {
  std::size_t position = 0;
  int column = 0;
  // A fourth letter stays unread, so the check at the end refuses it; the cap on digits below
  // works alike and keeps the numbers small.
  while (position < reference.size() && reference[position] >= 'A' &&
         reference[position] <= 'Z' && position < 3) {
    column = column * 26 + (reference[position] - 'A' + 1);
    ++position;
  }
  std::int64_t row = 0;
  const std::size_t digits_start = position;
  while (position < reference.size() && reference[position] >= '0' &&
         reference[position] <= '9' && position - digits_start < 7) {
    row = row * 10 + (reference[position] - '0');
    ++position;
  }
  if (column == 0 || position == digits_start || position != reference.size() || row < 1) {
    throw std::invalid_argument("\"" + reference + "\" is no A1 cell reference");
  }
  // Column first, the reverse of cell_reference's parameters.
  return {column, row};
}

}  // namespace harvolin::test
