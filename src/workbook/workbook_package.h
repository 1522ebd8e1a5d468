#ifndef HARVOLIN_WORKBOOK_WORKBOOK_PACKAGE_H_
#define HARVOLIN_WORKBOOK_WORKBOOK_PACKAGE_H_

#include <string>
#include <string_view>
#include <vector>

namespace harvolin {

/// One part of the workbook's package: its name in the zip and its bytes.
struct PackagePart {
  std::string_view name;
  std::string content;
};

/// The worksheet's part, the only one written as the rows come.
inline constexpr std::string_view kWorksheetPartName = "xl/worksheets/sheet1.xml";

/// The XML declaration every part begins with.
inline constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

/// What the worksheet part holds after its declaration and before its first
/// row: the opening of the worksheet and of its sheet data.
inline constexpr std::string_view kWorksheetStart =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheetData>";

/// What closes the worksheet part after its last row.
inline constexpr std::string_view kWorksheetEnd = "</sheetData></worksheet>";

/// Throws std::invalid_argument unless Excel accepts `title` as a sheet name:
/// well-formed UTF-8 of 1 to 31 characters (UTF-16 units), none of : \ / ? * [ ] or a control
/// character, and no apostrophe at either end.
void check_sheet_title(std::string_view title);

/// The parts of a workbook of one worksheet named `sheet_title` other than
/// the worksheet itself, in the order they go into the zip: content types,
/// relationships, the workbook, and the styles (cell format 0 the default,
/// cell format 1 a red font). `sheet_title` must have passed
/// check_sheet_title().
std::vector<PackagePart> fixed_package_parts(std::string_view sheet_title);

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_WORKBOOK_PACKAGE_H_
