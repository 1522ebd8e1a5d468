/*
 * Writes small and large workbooks through WorkbookStream and checks what comes back, with the
 * xlsx reader, with pugixml on single parts and once with openpyxl. Most tests hand a callback to
 * write_workbook, which opens kPath, lets the callback add rows and finishes the stream; the
 * readers then open the same relative path, so a ScratchDirectory has to exist first. Tests of
 * failures and of unfinished streams drive the stream themselves, since they look at the file
 * between calls. The order the stream demands is begin_row with rising rows, cells with rising
 * columns, end_row, and one finish at the end.
 */
#include "workbook/workbook_stream.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support/scratch_directory.h"
#include "support/scratch_output_file.h"
#include "support/xlsx_reader.h"
#include "support/zip_layout.h"

namespace harvolin {
namespace {

using test::cell_reference;
using test::read_xlsx;
using test::read_xlsx_part;
using test::ScratchDirectory;
using test::ScratchOutputFile;
using test::xlsx_part_names;
using test::XlsxWorkbook;
using Font = WorkbookStream::Font;

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// Ten to the 18th, held in 128 bits so that kE18 * kE18, which is far beyond 64 bits, does not
// overflow.
constexpr WideInteger kE18 = 1000000000000000000;
const std::string kRed = "FFFF0000";
const std::filesystem::path kPath = "output.xlsx";
const std::string kSheetPart = "xl/worksheets/sheet1.xml";
const std::string kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

using SheetEncoder = WorkbookStream::SheetEncoder;

/// Writes kPath: a workbook of one sheet `title` filled by `fill`, finished.
void write_workbook(const std::function<void(WorkbookStream&)>& fill, int level = 6,
                    std::string_view title = "Result",
                    SheetEncoder sheet_encoder = SheetEncoder::kZlib) {
  // Declared before the stream, so it outlives it, and it is gone on return, before a test reads
  // kPath.
  ScratchOutputFile file(kPath);
  WorkbookStream stream(file, title, level, sheet_encoder);
  fill(stream);
  stream.finish();
}

/// Throws unless every & of `content` starts a character reference or one of
/// XML's five entities (pugixml lets a bare & pass; Excel does not).
void check_references(const std::string& content, const std::string& name) {
  for (std::size_t at = content.find('&'); at != std::string::npos;
       at = content.find('&', at + 1)) {
    // The nearest semicolon may belong to later text: "& B;" is then taken as a whole, matches no
    // entity and is reported.
    const std::size_t end = content.find(';', at);
    // The length counts the semicolon: an & at 10 with its semicolon at 14 gives the 5 characters
    // "&amp;". With no semicolon the rest of the content is taken.
    const std::string reference =
        content.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    static const std::set<std::string> entities = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    // rfind from position 0 can match at the very start only, so this is a prefix test. What
    // follows "&#" is left to the parser.
    if (!entities.count(reference) && reference.rfind("&#", 0) != 0) {
      throw std::runtime_error(name + " holds a bare & at " + std::to_string(at));
    }
  }
}

/// The part `name` of kPath, parsed; throws when it is no well-formed XML.
pugi::xml_document parse_part(const std::string& name,
                              unsigned options = pugi::parse_default) {
  const std::string content = read_xlsx_part(kPath, name);
  check_references(content, name);
  pugi::xml_document document;
  // load_buffer works on its own copy, so the document stays valid after content is gone.
  const pugi::xml_parse_result result =
      document.load_buffer(content.data(), content.size(), options);
  if (!result) {
    throw std::runtime_error(name + " is no well-formed XML: " + result.description());
  }
  return document;
}

/// What a cell should read back as.
struct Expected {
  // Chooses which of the next two fields counts; the other one is not compared.
  bool is_text = false;
  std::string text;
  // 64 bits are enough for these tests; wider values are compared digit by digit in
  // WholeNumbersKeepEveryDigit.
  std::int64_t number = 0;
  bool red = false;
};

/// Checks that `workbook` holds exactly the cells of `expected`.
void expect_cells(const XlsxWorkbook& workbook, const std::map<std::string, Expected>& expected) {
  // The loop finds missing and wrong cells only; the equal count is what rules out surplus ones.
  EXPECT_EQ(workbook.cells.size(), expected.size());
  for (const auto& [reference, want] : expected) {
    const test::XlsxCell* cell = workbook.find(reference);
    // Ends this helper and not the calling test, so the remaining cells go unchecked but the test
    // goes on.
    ASSERT_NE(cell, nullptr) << reference;
    if (want.is_text) {
      EXPECT_TRUE(cell->is_text()) << reference;
      EXPECT_EQ(cell->text, want.text) << reference;
    } else {
      ASSERT_TRUE(cell->is_number()) << reference;
      EXPECT_EQ(cell->integer(), want.number) << reference;
    }
    // A cell in the default font reads back with an empty colour.
    EXPECT_EQ(cell->font_color, want.red ? kRed : "") << reference;
  }
}

/// A text of 1 to `max_size` bytes drawn from Japanese, ASCII, markup
/// characters and spaces; it starts with a letter, so it is never white space
/// alone.
std::string random_text(std::mt19937_64& engine, std::size_t max_size) {
  static const std::vector<std::string> pieces = {"当", "せん", "金額", "a",  "Z",  " ",
                                                  "  ", "&",    "<",    ">",  "\"", "'",
                                                  "1等", "9",   "　",   "円", ";"};
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<std::size_t> size(1, max_size);
  std::string text = "x";
  // The target is drawn once and whole pieces are added until it is reached, so no character is
  // ever cut: at 39 bytes of 40, the 6 bytes of 金額 still go in and make 45.
  for (std::size_t target = size(engine); text.size() < target;) text += pieces[piece(engine)];
  return text;
}

/// A zlib level for the fixed parts, and what deflates the sheet.
class WorkbookStreamLevelTest
    : public testing::TestWithParam<std::tuple<int, SheetEncoder>> {};

TEST_P(WorkbookStreamLevelTest, EveryCellReadsBackWithItsValueTypeAndFont) {
  ScratchDirectory scratch;
  const auto [level, sheet_encoder] = GetParam();
  // The seed depends on the level alone, so at each level both sheet encoders are given the same
  // cells.
  std::mt19937_64 engine(20240611 + level);
  std::map<std::string, Expected> expected;
  std::uniform_int_distribution<int> percent(0, 99);
  // Counts repeat all the time while amounts have up to 13 digits, so the encoders meet both very
  // repetitive and hardly repetitive columns.
  std::uniform_int_distribution<std::int64_t> count(0, 3);
  std::uniform_int_distribution<std::int64_t> amount(-3'000'000'000'000, 3'000'000'000'000);
  write_workbook(
      [&](WorkbookStream& stream) {
        std::int64_t row = 1;
        // Enough rows to fill the sheet's buffer and the zip's many times over.
        for (int written = 0; written < 3000; ++written) {
          // One row in ten moves on by 1 to 100 rows, leaving gaps. Even 3,000 such steps end at
          // row 300,001, well inside the sheet.
          row += percent(engine) < 10 ? 1 + percent(engine) : 1;
          stream.begin_row(row);
          for (int column = 1; column <= 13; ++column) {
            if (percent(engine) < 15) continue;  // an empty cell
            Expected cell;
            if (percent(engine) < 10) {
              cell.is_text = true;
              // A few texts are drawn up to about 3,000 bytes, far longer than the cells around
              // them.
              cell.text = random_text(engine, percent(engine) < 5 ? 3000 : 40);
              stream.text_cell(column, cell.text);
            } else {
              cell.number = column <= 10 ? count(engine) : amount(engine);
              // Red is asked for in columns 12 and 13 only. A negative amount in column 11 keeps
              // the default font, which shows that the stream takes the font from the caller and
              // not from the sign.
              cell.red = column >= 12 && cell.number < 0;
              stream.number_cell(column, cell.number, cell.red ? Font::kRed : Font::kDefault);
            }
            // Keyed by reference, so the order of writing plays no part in the comparison.
            expected[cell_reference(row, column)] = cell;
          }
          stream.end_row();
        }
      },
      level, "Result", sheet_encoder);
  expect_cells(read_xlsx(kPath), expected);
  EXPECT_NO_THROW(parse_part(kSheetPart));
  test::expect_exact_zip_layout(kPath);
}

// Level 0 stores without compressing and 9 is zlib's highest; with the two encoders this makes
// eight runs.
INSTANTIATE_TEST_SUITE_P(CompressionLevels, WorkbookStreamLevelTest,
                         testing::Combine(testing::Values(0, 1, 6, 9),
                                          testing::Values(SheetEncoder::kZlib,
                                                          SheetEncoder::kRows)));

TEST(WorkbookStreamTest, WholeNumbersKeepEveryDigit) {
  ScratchDirectory scratch;
  __extension__ typedef unsigned __int128 WideUnsigned;
  // All 128 bits set, shifted right by one, give 2^127 - 1. C++ has no integer literal this wide,
  // and the smallest value has to be built as -wide_max - 1 because its positive counterpart does
  // not exist.
  const WideInteger wide_max = static_cast<WideInteger>(~WideUnsigned{0} >> 1);
  // Several values have long runs of zeros inside: 123 * kE18 + 45 has 16 of them between 123 and
  // 45. A conversion done in chunks loses them if it does not pad each lower chunk.
  const struct {
    WideInteger value;
    std::string literal;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},
      {-25'000'000'000, "-25000000000"},
      {9'007'199'254'740'993, "9007199254740993"},  // 2^53 + 1, no double
      {30'744'573'456'182'586, "30744573456182586"},
      {kInt64Max, "9223372036854775807"},
      {kInt64Min, "-9223372036854775808"},
      {WideInteger{kInt64Max} + 1, "9223372036854775808"},
      {WideInteger{kInt64Min} - 1, "-9223372036854775809"},
      {-46 * kE18, "-46000000000000000000"},
      {123 * kE18 + 45, "123000000000000000045"},
      {kE18 * kE18, "1000000000000000000000000000000000000"},
      {kE18 * kE18 + 5, "1000000000000000000000000000000000005"},
      {kE18 * kE18 - 1, "999999999999999999999999999999999999"},
      {-(7 * kE18 * kE18 + 3 * kE18), "-7000000000000000003000000000000000000"},
      {wide_max, "170141183460469231731687303715884105727"},
      {-wide_max - 1, "-170141183460469231731687303715884105728"},
  };
  write_workbook([&](WorkbookStream& stream) {
    std::int64_t row = 1;
    for (const auto& c : cases) {
      stream.begin_row(row++);
      stream.number_cell(2, c.value, c.value < 0 ? Font::kRed : Font::kDefault);
      stream.end_row();
    }
  });
  const XlsxWorkbook workbook = read_xlsx(kPath);
  std::int64_t row = 1;
  for (const auto& c : cases) {
    const test::XlsxCell& cell = workbook.at(cell_reference(row++, 2));
    EXPECT_TRUE(cell.is_number()) << c.literal;
    // Compared as text: through a double, 9007199254740993 would turn into 9007199254740992 and
    // the lost digit could go unnoticed.
    EXPECT_EQ(cell.text, c.literal);
    EXPECT_EQ(cell.font_color, c.value < 0 ? kRed : "") << c.literal;
  }
}

TEST(WorkbookStreamTest, TextsKeepTheirCharactersAndWhiteSpace) {
  ScratchDirectory scratch;
  // The attribute is expected for a space at either end, two spaces in a row, a tab or a line
  // feed. Single spaces between words and the full-width space need none.
  const struct {
    std::string text;
    bool preserve;  ///< needs xml:space="preserve"
  } cases[] = {
      {"当せん金額一覧", false},
      {"1等  7億円", true},
      {"  leading", true},
      {"trailing ", true},
      {"   ", true},
      {"one two", false},
      {"A & B <C> D && >>", false},
      {"\"quoted\" 'single'", false},
      {"tab\there", true},
      {"line\nbreak", true},
      {"全角　空白", false},
      {"", false},
  };
  write_workbook([&](WorkbookStream& stream) {
    std::int64_t row = 1;
    for (const auto& c : cases) {
      stream.begin_row(row++);
      stream.text_cell(1, c.text);
      stream.end_row();
    }
  });
  // White space alone is text too: keep it when parsing.
  const pugi::xml_document sheet =
      parse_part(kSheetPart, pugi::parse_default | pugi::parse_ws_pcdata);
  // The nodes are handles into sheet, which therefore has to outlive this map.
  std::map<std::string, pugi::xml_node> cells;
  for (const pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row")) {
    for (const pugi::xml_node cell : row.children("c")) cells[cell.attribute("r").value()] = cell;
  }
  // The empty text counts as well: it is written as a cell of its own and not left out.
  ASSERT_EQ(cells.size(), std::size(cases));
  std::int64_t row = 1;
  for (const auto& c : cases) {
    const pugi::xml_node cell = cells[cell_reference(row++, 1)];
    EXPECT_STREQ(cell.attribute("t").value(), "inlineStr") << c.text;
    const pugi::xml_node text = cell.child("is").child("t");
    // Checked apart from the content, because a missing element would also read as an empty text.
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(text.text().get(), c.text);
    EXPECT_EQ(std::string(text.attribute("xml:space").value()), c.preserve ? "preserve" : "")
        << c.text;
  }
}

TEST(WorkbookStreamTest, CellReferencesReachTheLastColumnAndRow) {
  ScratchDirectory scratch;
  // Letters count in base 26 without a zero, so the pairs sit on each side of a carry: 702 is 26 *
  // 26 + 26, ZZ, and 703 starts AAA. The last column is 24 * 676 + 6 * 26 + 4 = 16384, XFD.
  const struct {
    int column;
    std::string letters;
  } columns[] = {{1, "A"},     {26, "Z"},     {27, "AA"},     {52, "AZ"},   {53, "BA"},
                 {702, "ZZ"},  {703, "AAA"},  {728, "AAZ"},   {729, "ABA"}, {16384, "XFD"}};
  constexpr std::int64_t kLastRow = WorkbookStream::kMaxRow;
  write_workbook([&](WorkbookStream& stream) {
    for (const std::int64_t row : {std::int64_t{1}, std::int64_t{999999}, kLastRow}) {
      stream.begin_row(row);
      for (const auto& c : columns) stream.number_cell(c.column, c.column);
      stream.end_row();
    }
  });
  const XlsxWorkbook workbook = read_xlsx(kPath);
  EXPECT_EQ(workbook.cells.size(), 3 * std::size(columns));
  // The rows are spelled out, so the last one also pins kMaxRow to 1048576.
  for (const std::string row : {"1", "999999", "1048576"}) {
    for (const auto& c : columns) {
      const test::XlsxCell* cell = workbook.find(c.letters + row);
      ASSERT_NE(cell, nullptr) << c.letters << row;
      EXPECT_EQ(cell->integer(), c.column) << c.letters << row;
    }
  }
}

TEST(WorkbookStreamTest, SheetWithoutRowsOrCellsIsAWholeWorkbook) {
  ScratchDirectory scratch;
  write_workbook([](WorkbookStream&) {});
  XlsxWorkbook workbook = read_xlsx(kPath);
  EXPECT_EQ(workbook.sheet_names, std::vector<std::string>{"Result"});
  EXPECT_TRUE(workbook.cells.empty());
  const pugi::xml_document empty_sheet = parse_part(kSheetPart);
  // The format requires this element even when there is no row to put in it.
  EXPECT_TRUE(empty_sheet.child("worksheet").child("sheetData"));
  test::expect_exact_zip_layout(kPath);

  // Writes the same path anew. A row without cells is still kept as a row element with its number,
  // though it adds no cell.
  write_workbook([](WorkbookStream& stream) {
    stream.begin_row(3);
    stream.end_row();
  });
  workbook = read_xlsx(kPath);
  EXPECT_TRUE(workbook.cells.empty());
  const pugi::xml_document sheet = parse_part(kSheetPart);
  const pugi::xml_node row = sheet.child("worksheet").child("sheetData").child("row");
  EXPECT_STREQ(row.attribute("r").value(), "3");
}

/// The content type [Content_Types].xml gives the part `name`.
std::string content_type(const pugi::xml_document& types, const std::string& name) {
  // An Override for the exact part wins over a Default for its extension, so the overrides are
  // searched first.
  const pugi::xml_node root = types.child("Types");
  // Overrides name parts with a leading slash, zip entries have none.
  const std::string part_name = "/" + name;
  for (const pugi::xml_node entry : root.children("Override")) {
    if (part_name == entry.attribute("PartName").value()) {
      return entry.attribute("ContentType").value();
    }
  }
  // For "_rels/.rels" this gives "rels", the text after the last dot.
  const std::string extension = name.substr(name.rfind('.') + 1);
  for (const pugi::xml_node entry : root.children("Default")) {
    if (extension == entry.attribute("Extension").value()) {
      return entry.attribute("ContentType").value();
    }
  }
  // Empty means that neither list covers the part.
  return "";
}

/// The part a relationship of `rels_part` ("a/_rels/b.xml.rels") points to
/// with the relative `target`.
std::string resolve_target(const std::string& rels_part, const std::string& target) {
  // A target is relative to the folder above _rels: "xl/_rels/workbook.xml.rels" gives "xl/", so
  // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml". For "_rels/.rels" the folder is
  // empty, the package's root.
  const std::string directory = rels_part.substr(0, rels_part.find("_rels/"));
  // Works on the text alone and never looks at the disk, where these parts do not exist as files.
  return (std::filesystem::path(directory) / target).lexically_normal().string();
}

TEST(WorkbookStreamTest, PartsFormOneConsistentPackage) {
  ScratchDirectory scratch;
  // Every character here is allowed in a sheet title, but several must be escaped inside the XML
  // attribute that holds it.
  const std::string title = "損益 & \"R<1>\"";
  write_workbook(
      [](WorkbookStream& stream) {
        stream.begin_row(1);
        stream.number_cell(1, -1, Font::kRed);
        stream.end_row();
      },
      6, title);
  EXPECT_EQ(read_xlsx(kPath).sheet_names, std::vector<std::string>{title});
  test::expect_exact_zip_layout(kPath);

  const std::vector<std::string> parts = xlsx_part_names(kPath);
  const std::set<std::string> part_set(parts.begin(), parts.end());
  // The set drops repeated names, so a smaller size betrays a part stored twice.
  EXPECT_EQ(part_set.size(), parts.size()) << "a part is stored twice";
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts.front(), "[Content_Types].xml");
  for (const std::string& part : parts) {
    const std::string content = read_xlsx_part(kPath, part);
    // The declaration must be the very first bytes of each part; even white space before it would
    // make the XML ill-formed.
    EXPECT_EQ(content.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u)
        << part;
    EXPECT_NO_THROW(parse_part(part)) << part;
  }

  const pugi::xml_document types = parse_part("[Content_Types].xml");
  const std::string prefix = "application/vnd.openxmlformats-";
  // These types are compared in full. The loop after it asks of the remaining parts only that they
  // have some type.
  const std::map<std::string, std::string> must_have = {
      {"_rels/.rels", prefix + "package.relationships+xml"},
      {"xl/_rels/workbook.xml.rels", prefix + "package.relationships+xml"},
      {"xl/workbook.xml", prefix + "officedocument.spreadsheetml.sheet.main+xml"},
      {kSheetPart, prefix + "officedocument.spreadsheetml.worksheet+xml"},
      {"xl/styles.xml", prefix + "officedocument.spreadsheetml.styles+xml"},
  };
  for (const auto& [part, type] : must_have) {
    EXPECT_TRUE(part_set.count(part)) << part;
    EXPECT_EQ(content_type(types, part), type) << part;
  }
  for (const std::string& part : parts) {
    // This part lists the types of the others and needs no entry for itself.
    if (part == "[Content_Types].xml") continue;
    EXPECT_NE(content_type(types, part), "") << part;
  }

  // Every relationship points to a part that is there, with the right type.
  const std::string relationship =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::map<std::string, std::string> target_types;
  for (const std::string& part : parts) {
    if (!part.ends_with(".rels")) continue;
    const pugi::xml_document rels = parse_part(part);
    for (const pugi::xml_node rel : rels.child("Relationships").children("Relationship")) {
      const std::string target = resolve_target(part, rel.attribute("Target").value());
      EXPECT_TRUE(part_set.count(target)) << part << " -> " << target;
      // Collected by resolved target, so the checks below do not depend on which relationship part
      // holds the link or in what order.
      target_types[target] = rel.attribute("Type").value();
    }
  }
  // A target that no relationship names yields an empty string here, so the comparison fails
  // instead of throwing.
  EXPECT_EQ(target_types["xl/workbook.xml"], relationship + "officeDocument");
  EXPECT_EQ(target_types[kSheetPart], relationship + "worksheet");
  EXPECT_EQ(target_types["xl/styles.xml"], relationship + "styles");

  const pugi::xml_document workbook = parse_part("xl/workbook.xml");
  const pugi::xml_node sheet = workbook.child("workbook").child("sheets").child("sheet");
  EXPECT_STREQ(workbook.child("workbook").attribute("xmlns").value(), kMainNamespace.c_str());
  EXPECT_STREQ(sheet.attribute("sheetId").value(), "1");
  const pugi::xml_document worksheet = parse_part(kSheetPart);
  EXPECT_STREQ(worksheet.child("worksheet").attribute("xmlns").value(), kMainNamespace.c_str());
  EXPECT_STREQ(worksheet.child("worksheet").attribute("xmlns:r").value(),
               "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
}

TEST(WorkbookStreamTest, StylesHoldTheDefaultsAndARedFontAlone) {
  ScratchDirectory scratch;
  write_workbook([](WorkbookStream&) {});
  const pugi::xml_document document = parse_part("xl/styles.xml");
  const pugi::xml_node styles = document.child("styleSheet");
  EXPECT_STREQ(styles.attribute("xmlns").value(), kMainNamespace.c_str());

  // Each list's count says how many entries it has.
  const auto entries = [&](const char* list, const char* entry) {
    // The returned nodes point into document, which lives to the end of the test.
    const pugi::xml_node node = styles.child(list);
    const auto children = node.children(entry);
    const auto size = static_cast<unsigned>(std::distance(children.begin(), children.end()));
    EXPECT_EQ(node.attribute("count").as_uint(), size) << list;
    return std::vector<pugi::xml_node>(children.begin(), children.end());
  };
  const std::vector<pugi::xml_node> fills = entries("fills", "fill");
  // Spreadsheet programs reserve the first two fills for none and gray125, so both must be present
  // and in this order even though no cell uses them.
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_STREQ(fills[0].child("patternFill").attribute("patternType").value(), "none");
  EXPECT_STREQ(fills[1].child("patternFill").attribute("patternType").value(), "gray125");
  EXPECT_EQ(entries("borders", "border").size(), 1u);
  EXPECT_EQ(entries("cellStyleXfs", "xf").size(), 1u);
  const std::vector<pugi::xml_node> formats = entries("cellXfs", "xf");
  ASSERT_EQ(formats.size(), 2u);
  const std::vector<pugi::xml_node> fonts = entries("fonts", "font");
  const std::vector<pugi::xml_node> cell_styles = entries("cellStyles", "cellStyle");
  ASSERT_EQ(cell_styles.size(), 1u);
  EXPECT_STREQ(cell_styles[0].attribute("name").value(), "Normal");

  for (const pugi::xml_node format : formats) {
    // The ids are positions in the lists, so one equal to a list's size would already point past
    // its end.
    EXPECT_LT(format.attribute("fontId").as_uint(), fonts.size());
    EXPECT_LT(format.attribute("fillId").as_uint(), fills.size());
    // There is a single cell style format, so 0 is the only valid position.
    EXPECT_EQ(format.attribute("xfId").as_uint(), 0u);
  }
  // Format 0 keeps the default font; format 1 applies a font that is red and
  // nothing else.
  EXPECT_EQ(formats[0].attribute("fontId").as_uint(), 0u);
  EXPECT_STREQ(formats[1].attribute("applyFont").value(), "1");
  const pugi::xml_node red = fonts.at(formats[1].attribute("fontId").as_uint());
  EXPECT_FALSE(red.first_attribute());
  const auto children = red.children();
  // A size or name in the red font would make red cells look different from their neighbours in
  // more than colour.
  ASSERT_EQ(std::distance(children.begin(), children.end()), 1);
  const pugi::xml_node color = red.first_child();
  EXPECT_STREQ(color.name(), "color");
  EXPECT_STREQ(color.attribute("rgb").value(), kRed.c_str());
  // The colour is given by rgb alone, with no further attribute that could alter it.
  EXPECT_FALSE(color.attribute("rgb").next_attribute());
}

/// A correct beginning of a sheet: what it writes and leaves.
struct Start {
  std::function<void(WorkbookStream&)> write;
  // Tells the test to close the row after the misuse, since finish refuses an open one.
  bool row_open;
  std::map<std::string, Expected> cells;
};

TEST(WorkbookStreamTest, MisuseThrowsLogicErrorAndWritesNothing) {
  // The starts are named objects because the table below holds references to them.
  const Start empty{[](WorkbookStream&) {}, false, {}};
  const Start after_row_7{[](WorkbookStream& stream) {
                            stream.begin_row(7);
                            stream.number_cell(1, 70);
                            stream.end_row();
                          },
                          false,
                          {{"A7", {false, "", 70}}}};
  const Start in_row_2{[](WorkbookStream& stream) {
                         stream.begin_row(2);
                         stream.number_cell(3, 23);
                       },
                       true,
                       {{"C2", {false, "", 23}}}};
  using S = WorkbookStream;
  // The limits are tested one step outside: row 1048577 and column 16385. U+0001 is a character
  // XML 1.0 cannot carry even as a reference. In "a\x01z" the z ends the hex escape, where a
  // letter from a to f would have been read as part of it.
  const struct {
    const char* what;
    const Start& start;
    std::function<void(WorkbookStream&)> misuse;
  } cases[] = {
      {"number cell outside a row", empty, [](S& s) { s.number_cell(1, 1); }},
      {"text cell outside a row", empty, [](S& s) { s.text_cell(1, "x"); }},
      {"end of no row", empty, [](S& s) { s.end_row(); }},
      {"row 0", empty, [](S& s) { s.begin_row(0); }},
      {"row below the sheet", empty, [](S& s) { s.begin_row(1048577); }},
      {"row repeated", after_row_7, [](S& s) { s.begin_row(7); }},
      {"row going back", after_row_7, [](S& s) { s.begin_row(6); }},
      {"row inside a row", in_row_2, [](S& s) { s.begin_row(3); }},
      {"column repeated", in_row_2, [](S& s) { s.number_cell(3, 1); }},
      {"column going back", in_row_2, [](S& s) { s.text_cell(2, "x"); }},
      {"column 0", in_row_2, [](S& s) { s.number_cell(0, 1); }},
      {"column beyond XFD", in_row_2, [](S& s) { s.number_cell(16385, 1); }},
      {"control character", in_row_2, [](S& s) { s.text_cell(4, "a\x01z"); }},
      {"finish inside a row", in_row_2, [](S& s) { s.finish(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    write_workbook([&](WorkbookStream& stream) {
      c.start.write(stream);
      EXPECT_THROW(c.misuse(stream), std::logic_error);
      // The stream must stay usable after the refused call: this end_row and the finish in
      // write_workbook have to succeed.
      if (c.start.row_open) stream.end_row();
    });
    // Besides the missing cells of the misuse, this shows that the file is still a readable
    // workbook.
    expect_cells(read_xlsx(kPath), c.start.cells);
  }
}

TEST(WorkbookStreamTest, NothingGoesAfterFinish) {
  ScratchDirectory scratch;
  ScratchOutputFile file(kPath);
  WorkbookStream stream(file, "Result", 6);
  stream.begin_row(1);
  stream.text_cell(1, "kept");
  stream.end_row();
  stream.finish();
  // Taken once the workbook is complete; the refused calls below must not add a byte to it.
  const std::uint64_t size = file.size();
  EXPECT_THROW(stream.begin_row(2), std::logic_error);
  EXPECT_THROW(stream.number_cell(1, 1), std::logic_error);
  EXPECT_THROW(stream.text_cell(1, "x"), std::logic_error);
  EXPECT_THROW(stream.end_row(), std::logic_error);
  EXPECT_THROW(stream.finish(), std::logic_error);
  EXPECT_EQ(file.size(), size);
  expect_cells(read_xlsx(kPath), {{"A1", {true, "kept"}}});
}

TEST(WorkbookStreamTest, BadLevelOrTitleIsRefusedBeforeAnythingIsWritten) {
  ScratchDirectory scratch;
  // A title may have 31 UTF-16 units. Sixteen letters and eight emoji are only 24 characters but
  // 16 + 8 * 2 = 32 units, one too many, while 29 letters and one emoji make exactly 31 and pass
  // below.
  const struct {
    int level;
    std::string title;
  } cases[] = {
      {-1, "Result"},
      {10, "Result"},
      {6, ""},
      {6, std::string(32, 'x')},
      {6, "損益計算書・損益計算書・損益計算書・損益計算書・損益計算書・損益計算書"},  // 35
      {6, std::string(16, 'x') + "😀😀😀😀😀😀😀😀"},  // 16 + 8 x 2 UTF-16 units
      {6, "a/b"},
      {6, "a\\b"},
      {6, "[x]"},
      {6, "a:b"},
      {6, "what?"},
      {6, "a*"},
      {6, "'quoted'"},
      {6, "tab\there"},
      {6, "Res\xffult"},    // no UTF-8
      {6, "\xe6\x90Result"},  // a character cut short
  };
  for (const auto& c : cases) {
    ScratchOutputFile file(kPath);
    // The constructor itself has to throw, since no other call is made on the stream.
    EXPECT_THROW(WorkbookStream(file, c.title, c.level), std::invalid_argument)
        << c.level << " " << c.title;
    EXPECT_EQ(file.size(), 0u) << c.title;
  }
  // The longest titles Excel takes.
  const std::string longest[] = {std::string(31, 'x'), std::string(29, 'x') + "😀",
                                 "損益計算書・損益計算書・損益計算書・損益計算書・損益計算書・損"};
  for (const std::string& title : longest) {
    write_workbook([](WorkbookStream&) {}, 0, title);
    EXPECT_EQ(read_xlsx(kPath).sheet_names, std::vector<std::string>{title});
  }
}

TEST(WorkbookStreamTest, FullDeviceFailsWithTheSystemsReason) {
  // Linux fails each write to this device with ENOSPC, as a full disk would.
  ScratchOutputFile device("/dev/full", O_WRONLY);
  try {
    WorkbookStream stream(device, "Result", 1);
    // 1.3 million cells are more than a stream would hold back, but the error may come from a row
    // or from finish, so both are inside the try.
    for (std::int64_t row = 1; row <= 100000; ++row) {
      stream.begin_row(row);
      for (int column = 1; column <= 13; ++column) stream.number_cell(column, row * column);
      stream.end_row();
    }
    stream.finish();
    FAIL() << "a whole workbook went to /dev/full";
  } catch (const std::runtime_error& error) {
    // The text must be the system's own message and nothing around it.
    EXPECT_STREQ(error.what(), "No space left on device");
  }
  // fcntl gives -1 for a closed descriptor, so any other value shows that the file is still open.
  EXPECT_NE(::fcntl(device.fd(), F_GETFD), -1) << "the stream closed the file";
}

/// Limits the size of files this process writes to `bytes`, with SIGXFSZ
/// ignored so a write beyond the limit fails with EFBIG; undone on leaving.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0) throw std::runtime_error("getrlimit");
    // The signal's default action would end the whole test program at the first write over the
    // limit.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    // Restored after the limit, so no write can meet the low limit with the signal's default
    // action back in force.
    std::signal(SIGXFSZ, previous_handler_);
  }
  // A copy would restore the old settings while the original is still meant to hold the limit.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

TEST(WorkbookStreamTest, FailureWhileRowsStreamGivesTheSystemsReasonAndStopsTheStream) {
  ScratchDirectory scratch;
  constexpr rlim_t kLimit = 512 * 1024;
  ScratchOutputFile file(kPath);
  std::int64_t rows_written = 0;
  std::string reason;
  {
    // The limit applies to every file this process writes, a redirected test log included, so it
    // is lifted at the end of this block.
    FileSizeLimit limit(kLimit);
    WorkbookStream stream(file, "Result", 0);  // stored: the file grows with the sheet
    try {
      // About 400 bytes a row: the limit is reached long before the last row.
      for (std::int64_t row = 1; row <= 100000; ++row) {
        stream.begin_row(row);
        for (int column = 1; column <= 13; ++column) stream.number_cell(column, row * column);
        stream.end_row();
        // Set after end_row, so it counts only rows that went through completely.
        rows_written = row;
      }
    } catch (const std::runtime_error& error) {
      reason = error.what();
    }
    // Ten rows on is past the row that failed, so the number itself is in order and the refusal
    // comes from the stream's state.
    EXPECT_THROW(stream.begin_row(rows_written + 10), std::logic_error);
    EXPECT_THROW(stream.finish(), std::logic_error);
  }
  EXPECT_EQ(reason, "File too large");
  // At about 400 bytes a row, 512 KiB hold some 1,300 rows, so these two bounds leave plenty of
  // room on either side.
  EXPECT_GT(rows_written, 100) << "the stream failed before the rows were written";
  EXPECT_LT(rows_written, 10000) << "the stream went on past the failure";
  EXPECT_LE(file.size(), static_cast<std::uint64_t>(kLimit));
}

TEST(WorkbookStreamTest, UnfinishedStreamWritesNothingMoreAndLeavesTheFileOpen) {
  ScratchDirectory scratch;
  ScratchOutputFile file(kPath);
  { WorkbookStream unused(file, "Result", 6); }
  // Building a stream and dropping it must not touch the file; its first bytes may only go out
  // later.
  EXPECT_EQ(file.size(), 0u) << "a stream given up at once wrote its beginning";

  std::uint64_t size = 0;
  {
    WorkbookStream stream(file, "Result", 0);
    // Rows until some of them are in the file, and more held back.
    std::int64_t row = 1;
    // Stops at the first row after which bytes have reached the file, so the stream is known to
    // have begun writing.
    for (; row <= 100000 && file.size() == 0; ++row) {
      stream.begin_row(row);
      stream.number_cell(1, row);
      stream.end_row();
    }
    // Leaves a row open with a cell in it, the state in which a destructor that tidied up would
    // have the most to write.
    stream.begin_row(row + 1000);
    stream.number_cell(2, 7);
    size = file.size();
    ASSERT_GT(size, 0);
  }
  // The same size as before the destructor ran: what was held back is dropped, not written.
  EXPECT_EQ(file.size(), size);
  EXPECT_NE(::fcntl(file.fd(), F_GETFD), -1) << "the stream closed the file";
}

TEST(WorkbookStreamTest, FinishedFileIsTheWholeWorkbookAndTheFileStaysOpen) {
  ScratchDirectory scratch;
  ScratchOutputFile file(kPath);
  {
    WorkbookStream stream(file, "Result", 6);
    stream.begin_row(1);
    stream.number_cell(1, 5);
    stream.end_row();
    stream.finish();
  }
  EXPECT_NE(::fcntl(file.fd(), F_GETFD), -1) << "the stream closed the file";
  // Read while file is still open, so finish itself must have brought every byte to the file and
  // not left some for closing.
  expect_cells(read_xlsx(kPath), {{"A1", {false, "", 5}}});
}

TEST(WorkbookStreamTest, OpenpyxlReadsTheWorkbook) {
  // The test depends on an interpreter that a machine may lack, and then counts as skipped, not
  // failed.
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  ScratchDirectory scratch;
  write_workbook([](WorkbookStream& stream) {
    stream.begin_row(2);
    stream.text_cell(1, "当せん  金額 & <円>");
    stream.number_cell(2, 30'744'573'456'182'586);
    stream.number_cell(3, -5, Font::kRed);
    stream.end_row();
    stream.begin_row(16);
    stream.number_cell(13, -25'000'000'000, Font::kRed);
    stream.end_row();
  });
  // The shell gets the script in single quotes, so the script uses double quotes only. Error
  // output joins the pipe, since the check for a missing module looks for its message there.
  const std::string command =
      "/usr/bin/python3 -c '"
      "import sys, openpyxl\n"
      "sheet = openpyxl.load_workbook(sys.argv[1])[\"Result\"]\n"
      "for name in (\"A2\", \"B2\", \"C2\", \"M16\"):\n"
      "    cell = sheet[name]\n"
      "    print(repr(cell.value), cell.font.color.rgb if cell.font.color else None)\n"
      "' " +
      (scratch.path() / kPath).string() + " </dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[256];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) {
    output.append(chunk, got);
  }
  const int status = ::pclose(pipe);
  // Looked at before the exit status, because a failed import also ends with a status other than
  // 0.
  if (output.find("No module named 'openpyxl'") != std::string::npos) {
    GTEST_SKIP() << "openpyxl is not installed";
  }
  EXPECT_EQ(status, 0) << output;
  // repr puts quotes around text and none around numbers, and shows a whole number without a
  // decimal point, so the types are checked too. Cells in the default font have no colour and
  // print None.
  EXPECT_EQ(output,
            "'当せん  金額 & <円>' None\n"
            "30744573456182586 None\n"
            "-5 FFFF0000\n"
            "-25000000000 FFFF0000\n");
}

}  // namespace
}  // namespace harvolin
