#ifndef HARVOLIN_TESTS_SUPPORT_XLSX_READER_H_
#define HARVOLIN_TESTS_SUPPORT_XLSX_READER_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace harvolin::test {

/// What a cell holds.
enum class CellKind {
  kText,    ///< a string cell, inline or shared
  kNumber,  ///< a numeric cell
};

/// One non-empty cell of a worksheet as the file stores it.
struct XlsxCell {
  CellKind kind = CellKind::kText;
  /// The text of a text cell (UTF-8); the stored number's literal text
  /// (e.g. "-30000" or "-9.223372036854776E+18") for a numeric cell.
  std::string text;
  /// The value of a numeric cell; 0 for a text cell.
  double number = 0;
  /// The RGB colour of the cell's font as the file writes it, e.g.
  /// "FFFF0000" for red; empty when the cell has no style, or its font has
  /// no RGB colour (the default font uses a theme colour).
  std::string font_color;

  bool is_text() const { return kind == CellKind::kText; }
  bool is_number() const { return kind == CellKind::kNumber; }
  /// The value of a numeric cell as a whole number. Throws
  /// std::logic_error for a text cell, a fraction, or a value outside the
  /// range of int64.
  std::int64_t integer() const;
};

/// The readable part of an .xlsx file.
struct XlsxWorkbook {
  /// The worksheets' names in workbook order.
  std::vector<std::string> sheet_names;
  /// Every cell of the first worksheet that has a value, by its A1
  /// reference ("A2", "M16"). Styled cells without a value are left out.
  std::map<std::string, XlsxCell> cells;

  /// The cell at `reference`, or nullptr when it is empty.
  const XlsxCell* find(const std::string& reference) const;
  /// The cell at `reference`; throws std::out_of_range when it is empty.
  const XlsxCell& at(const std::string& reference) const;
};

/// Reads the file at `path` (a zip archive in Office Open XML form): the sheet
/// names of xl/workbook.xml and the first worksheet's cells with their fonts
/// (xl/styles.xml), resolving shared strings (xl/sharedStrings.xml) and
/// inline strings alike. Throws std::runtime_error when the file cannot be
/// opened or a part is missing or malformed.
XlsxWorkbook read_xlsx(const std::filesystem::path& path);

/// The names of every part (zip entry) of the file at `path`, in the
/// archive's order. Throws std::runtime_error when it is no zip archive.
std::vector<std::string> xlsx_part_names(const std::filesystem::path& path);

/// The bytes of the part `name` of the file at `path`, e.g. "xl/styles.xml".
/// Throws std::runtime_error when the file or the part cannot be read.
std::string read_xlsx_part(const std::filesystem::path& path, const std::string& name);

/// The bytes of the part `name` of the file at `path` as the file stores
/// them: for a deflated part, its deflate stream. Throws std::runtime_error
/// as read_xlsx_part() does.
std::string read_stored_xlsx_part(const std::filesystem::path& path, const std::string& name);

/// The A1 reference of the cell in `row` and `column`, both counted from 1:
/// cell_reference(16, 13) is "M16".
std::string cell_reference(std::int64_t row, int column);

/// The column number (from 1) and row number (from 1) of an A1 reference;
/// throws std::invalid_argument when `reference` is not one.
std::pair<int, std::int64_t> parse_cell_reference(const std::string& reference);

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_XLSX_READER_H_
