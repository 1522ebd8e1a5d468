/*
 * Holds the fixed XML of a one-sheet workbook package and builds from it the parts that go into
 * the zip beside the worksheet. The parts refer to one another by path and relationship id, so a
 * name changed in one place must be changed in the others. Only the workbook part varies, as it
 * carries the sheet title, which check_sheet_title() has to accept beforehand.
 */
#include "workbook/workbook_package.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>

#include "text/utf8_text.h"
#include "workbook/xml_escape.h"

namespace harvolin {
namespace {

// The defaults go by file extension and would make a .xml part plain XML, so the workbook,
// worksheet and styles parts are each overridden by full name. The worksheet's path here must
// equal kWorksheetPartName.
constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

constexpr std::string_view kPackageRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
    "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// Targets are relative to the folder of the workbook part: worksheets/sheet1.xml means
// xl/worksheets/sheet1.xml. Ids count per relationships part, so this rId1 is unrelated to the
// package's rId1.
constexpr std::string_view kWorkbookRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
    "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
    "2006/relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";

/// Font 0 is the default, font 1 the red one that cell format 1 applies.
constexpr std::string_view kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"2\">"
    "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><color rgb=\"FFFF0000\"/></font>"
    "</fonts>"
    "<fills count=\"2\">"
    "<fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill>"
    "</fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs>"
    "<cellXfs count=\"2\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

/// `part` with the XML declaration before it.
std::string with_declaration(std::string_view part) {
  std::string text(kXmlDeclaration);
  text += part;
  return text;
}

std::string workbook_part(std::string_view sheet_title) {
  std::string part(kXmlDeclaration);
  part +=
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<bookViews><workbookView/></bookViews><sheets><sheet name=\"";
  // A title may pass the check with &, < or a double quote in it, as "R&D" does; unescaped, these
  // would break the attribute.
  append_xml_escaped(sheet_title, [&part](std::string_view piece) { part += piece; });
  // The r:id must match the worksheet's Id in kWorkbookRelationships.
  part += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  return part;
}

}  // namespace

void check_sheet_title(std::string_view title) {
  std::string quoted = "\"";
  quoted.append(title);
  quoted += '"';
  // Excel counts the characters of a title in UTF-16 units.
  const std::optional<std::size_t> units = utf16_length(title);
  if (!units) throw std::invalid_argument("A sheet title is UTF-8 text, not " + quoted);
  // A character beyond U+FFFF takes two units: 15 emoji of that kind make 30 and pass, 16 make 32
  // and fail. Refusing the empty title here also lets front() and back() be called below.
  if (*units == 0 || *units > 31) {
    throw std::invalid_argument("A sheet title has 1 to 31 characters, not " + quoted);
  }
  // Where char is signed, the bytes of a non-ASCII character are negative and would count as
  // control characters without the cast.
  const bool has_control = std::any_of(title.begin(), title.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20;
  });
  // An apostrophe is refused only at the ends: "Bob's" passes, "'Bob" does not.
  if (has_control || title.find_first_of(":\\/?*[]") != std::string_view::npos ||
      title.front() == '\'' || title.back() == '\'') {
    throw std::invalid_argument(
        "A sheet title has none of : \\ / ? * [ ], no control character and no "
        "apostrophe at either end: " + quoted);
  }
}

// The part names are views of string literals, so they outlive the returned vector.
std::vector<PackagePart> fixed_package_parts(std::string_view sheet_title) {
  std::vector<PackagePart> parts;
  parts.push_back({"[Content_Types].xml", with_declaration(kContentTypes)});
  parts.push_back({"_rels/.rels", with_declaration(kPackageRelationships)});
  parts.push_back({"xl/workbook.xml", workbook_part(sheet_title)});
  parts.push_back({"xl/_rels/workbook.xml.rels", with_declaration(kWorkbookRelationships)});
  parts.push_back({"xl/styles.xml", with_declaration(kStyles)});
  return parts;
}

}  // namespace harvolin
