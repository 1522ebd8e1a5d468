/*
 * Reads .xlsx workbooks back for the tests, using libzip for the archive and pugixml for the parts
 * inside it. read_xlsx() first loads the shared strings and the font colour of each cell format
 * into vectors, then walks the first sheet's cells and resolves their indices against those
 * vectors. An index outside them, a repeated reference or an unknown cell type throws instead of
 * yielding a partial workbook. Each public reading function opens the archive for itself and
 * closes it on return, so no state is shared between calls.
 */
#include "support/xlsx_reader.h"

#include <zip.h>

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace harvolin::test {
namespace {

// zip_discard() closes the archive without writing anything back, which fits one opened with
// ZIP_RDONLY.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// read_entry() keeps the entry in a local while its caller owns the archive, so the entry is
// closed before the archive is discarded.
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Returns an owning handle that is never null; a failed open throws with libzip's reason.
Archive open_archive(const std::filesystem::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_error_t zip_error;
    zip_error_init_with_code(&zip_error, error);
    // The text belongs to zip_error, so it is copied before zip_error_fini() releases it.
    const std::string reason = zip_error_strerror(&zip_error);
    zip_error_fini(&zip_error);
    throw std::runtime_error("Cannot open \"" + path.string() + "\" as a zip archive: " +
                             reason);
  }
  return Archive(archive);
}

// Index 0 is a valid entry and a missing name gives -1, hence the comparison with >= 0.
bool has_entry(zip_t* archive, const std::string& name) {
  return zip_name_locate(archive, name.c_str(), 0) >= 0;
}

/// The bytes of the entry `name`: as they read back, or with
/// ZIP_FL_COMPRESSED in `flags` as the archive stores them.
std::string read_entry(zip_t* archive, const std::string& name, zip_flags_t flags = 0) {
  const bool compressed = (flags & ZIP_FL_COMPRESSED) != 0;
  // stat.valid has one bit for each field libzip could fill in, so the bit to test depends on
  // which of the two sizes is wanted.
  const zip_uint64_t size_known = compressed ? ZIP_STAT_COMP_SIZE : ZIP_STAT_SIZE;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive, name.c_str(), 0, &stat) != 0 || !(stat.valid & size_known)) {
    throw std::runtime_error("The workbook has no part \"" + name + "\"");
  }
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen(archive, name.c_str(), flags));
  if (!entry) throw std::runtime_error("Cannot open the part \"" + name + "\"");
  const zip_uint64_t size = compressed ? stat.comp_size : stat.size;
  std::string content(size, '\0');
  zip_uint64_t done = 0;
  // zip_fread() may deliver less than was asked for, so reading goes on from `done`. An end (0) or
  // an error (-1) before `size` bytes throws, so a returned string is complete; an empty entry
  // skips the loop.
  while (done < size) {
    const zip_int64_t got = zip_fread(entry.get(), content.data() + done, size - done);
    if (got <= 0) throw std::runtime_error("Cannot read the part \"" + name + "\"");
    done += static_cast<zip_uint64_t>(got);
  }
  return content;
}

pugi::xml_document parse_entry(zip_t* archive, const std::string& name) {
  const std::string content = read_entry(archive, name);
  pugi::xml_document document;
  // load_buffer() parses a copy of its own, so the document stays valid after `content` is gone.
  const pugi::xml_parse_result result =
      document.load_buffer(content.data(), content.size(), pugi::parse_default);
  if (!result) {
    throw std::runtime_error("The part \"" + name + "\" is no well-formed XML: " +
                             result.description());
  }
  return document;
}

/// The text of a string item (<si> or <is>): its <t>, or the <t> of each
/// rich-text run in turn.
std::string string_item_text(const pugi::xml_node& item) {
  // A missing child in pugixml is a null node with empty text, so an item with neither <t> nor <r>
  // gives an empty string.
  if (const pugi::xml_node plain = item.child("t")) return plain.text().get();
  std::string text;
  for (const pugi::xml_node run : item.children("r")) text += run.child("t").text().get();
  return text;
}

// The position in the result is the index that cells of type "s" name. The part is optional:
// without it the list is empty, and a cell that names a shared string then throws in read_xlsx().
std::vector<std::string> read_shared_strings(zip_t* archive) {
  std::vector<std::string> strings;
  const std::string name = "xl/sharedStrings.xml";
  if (!has_entry(archive, name)) return strings;
  const pugi::xml_document document = parse_entry(archive, name);
  for (const pugi::xml_node item : document.child("sst").children("si")) {
    strings.push_back(string_item_text(item));
  }
  return strings;
}

/// The font colour of each cell format (cellXfs), by format index.
std::vector<std::string> read_format_colors(zip_t* archive) {
  const pugi::xml_document document = parse_entry(archive, "xl/styles.xml");
  const pugi::xml_node sheet = document.child("styleSheet");
  std::vector<std::string> font_colors;
  for (const pugi::xml_node font : sheet.child("fonts").children("font")) {
    // A font without an rgb colour still adds an empty string, since skipping it would shift the
    // index of each font after it.
    font_colors.emplace_back(font.child("color").attribute("rgb").value());
  }
  std::vector<std::string> format_colors;
  for (const pugi::xml_node format : sheet.child("cellXfs").children("xf")) {
    // A format without a fontId takes font 0. If format 2 has fontId 1 and font 1 is "FFFF0000",
    // element 2 of the result is "FFFF0000".
    const unsigned font_id = format.attribute("fontId").as_uint(0);
    if (font_id >= font_colors.size()) {
      throw std::runtime_error("A cell format names the missing font " +
                               std::to_string(font_id));
    }
    format_colors.push_back(font_colors[font_id]);
  }
  return format_colors;
}

/// The part name of the first worksheet, through the workbook's relationships.
std::string first_sheet_part(zip_t* archive, const pugi::xml_document& workbook) {
  // pugixml does not resolve namespaces, so the attribute is found by its literal name, prefix
  // included.
  const std::string id =
      workbook.child("workbook").child("sheets").child("sheet").attribute("r:id").value();
  const std::string rels_name = "xl/_rels/workbook.xml.rels";
  if (!id.empty() && has_entry(archive, rels_name)) {
    const pugi::xml_document rels = parse_entry(archive, rels_name);
    for (const pugi::xml_node rel : rels.child("Relationships").children("Relationship")) {
      if (id != rel.attribute("Id").value()) continue;
      std::string target = rel.attribute("Target").value();
      // A leading slash means a path from the package root, and zip entry names carry none:
      // "/xl/worksheets/sheet1.xml" loses its slash. Other targets are relative to the workbook's
      // folder, so "worksheets/sheet1.xml" gets "xl/" in front.
      if (!target.empty() && target.front() == '/') return target.substr(1);
      return "xl/" + target;
    }
  }
  // Reached when the sheet has no id, the relationships part is absent or no relationship matches;
  // if this part is absent too, reading it throws.
  return "xl/worksheets/sheet1.xml";
}

double parse_number(const std::string& literal, const std::string& reference) {
  char* end = nullptr;
  const double value = std::strtod(literal.c_str(), &end);
  // strtod() stops at the first character it cannot use, so "12x" leaves `end` short of the end.
  // An empty literal needs its own test because there `end` equals both start and end.
  if (literal.empty() || end != literal.c_str() + literal.size()) {
    throw std::runtime_error("Cell " + reference + " holds no number: \"" + literal + "\"");
  }
  return value;
}

}  // namespace

std::int64_t XlsxCell::integer() const {
  if (!is_number()) throw std::logic_error("The cell holds text, not a number: " + text);
  // 2^63 is exact as a double; the int64 range is [-2^63, 2^63).
  constexpr double kLimit = 9223372036854775808.0;
  // These tests must precede the cast, which is undefined for a double out of range. NaN fails the
  // first one, as it differs from itself, and the infinities fail the limits.
  if (number != std::trunc(number) || number < -kLimit || number >= kLimit) {
    throw std::logic_error("The cell's number is no 64-bit whole number: " + text);
  }
  return static_cast<std::int64_t>(number);
}

// The pointer refers into `cells`, so it is valid while the workbook lives and that cell is not
// erased.
const XlsxCell* XlsxWorkbook::find(const std::string& reference) const {
  const auto found = cells.find(reference);
  return found == cells.end() ? nullptr : &found->second;
}

const XlsxCell& XlsxWorkbook::at(const std::string& reference) const {
  const XlsxCell* cell = find(reference);
  if (cell == nullptr) throw std::out_of_range("Cell " + reference + " is empty");
  return *cell;
}

XlsxWorkbook read_xlsx(const std::filesystem::path& path) {
  const Archive archive = open_archive(path);
  XlsxWorkbook result;
  const pugi::xml_document workbook = parse_entry(archive.get(), "xl/workbook.xml");
  // Every sheet's name is collected, although cells are read from the first sheet alone.
  for (const pugi::xml_node sheet : workbook.child("workbook").child("sheets").children("sheet")) {
    result.sheet_names.emplace_back(sheet.attribute("name").value());
  }
  const std::vector<std::string> shared_strings = read_shared_strings(archive.get());
  const std::vector<std::string> format_colors = read_format_colors(archive.get());
  const std::string sheet_name = first_sheet_part(archive.get(), workbook);
  const pugi::xml_document sheet = parse_entry(archive.get(), sheet_name);

  for (const pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row")) {
    for (const pugi::xml_node cell_node : row.children("c")) {
      const std::string reference = cell_node.attribute("r").value();
      if (reference.empty()) {
        throw std::runtime_error("A cell of " + sheet_name + " has no reference");
      }
      parse_cell_reference(reference);  // throws on a malformed reference
      const std::string type = cell_node.attribute("t").value();
      XlsxCell cell;
      if (type == "inlineStr") {
        cell.kind = CellKind::kText;
        cell.text = string_item_text(cell_node.child("is"));
      } else if (type == "s") {
        const unsigned long index = std::stoul(cell_node.child("v").text().get());
        if (index >= shared_strings.size()) {
          throw std::runtime_error("Cell " + reference + " names a missing shared string");
        }
        cell.kind = CellKind::kText;
        cell.text = shared_strings[index];
      } else if (type == "str") {
        cell.kind = CellKind::kText;
        cell.text = cell_node.child("v").text().get();
      } else if (type.empty() || type == "n") {
        const pugi::xml_node value = cell_node.child("v");
        // Skipping here leaves the cell out of the map, so find() returns nullptr for it.
        if (!value) continue;  // a styled cell without a value
        cell.kind = CellKind::kNumber;
        // The literal is kept beside the double because it can hold more digits: 9007199254740993
        // becomes 9007199254740992 as a double.
        cell.text = value.text().get();
        cell.number = parse_number(cell.text, reference);
      } else {
        throw std::runtime_error("Cell " + reference + " has the unsupported type \"" +
                                 type + "\"");
      }
      // Without a style attribute the colour stays empty; format 0 is not assumed.
      if (const pugi::xml_attribute style = cell_node.attribute("s")) {
        const unsigned index = style.as_uint();
        if (index >= format_colors.size()) {
          throw std::runtime_error("Cell " + reference + " names a missing cell format");
        }
        cell.font_color = format_colors[index];
      }
      // emplace() keeps the first cell and reports false for a second one with the same reference.
      if (!result.cells.emplace(reference, std::move(cell)).second) {
        throw std::runtime_error("Cell " + reference + " appears twice");
      }
    }
  }
  return result;
}

// The names are copied, as libzip's pointers end with the archive.
std::vector<std::string> xlsx_part_names(const std::filesystem::path& path) {
  const Archive archive = open_archive(path);
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<std::string> names;
  for (zip_int64_t index = 0; index < count; ++index) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), 0);
    if (name == nullptr) {
      throw std::runtime_error("An entry of \"" + path.string() + "\" has no name");
    }
    names.emplace_back(name);
  }
  return names;
}

std::string read_xlsx_part(const std::filesystem::path& path, const std::string& name) {
  const Archive archive = open_archive(path);
  return read_entry(archive.get(), name);
}

// With this flag libzip skips decompression, and read_entry() takes the length from the compressed
// size.
std::string read_stored_xlsx_part(const std::filesystem::path& path, const std::string& name) {
  const Archive archive = open_archive(path);
  return read_entry(archive.get(), name, ZIP_FL_COMPRESSED);
}

}  // namespace harvolin::test
