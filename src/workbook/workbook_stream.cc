#include "workbook/workbook_stream.h"

#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>

namespace harvolin {
namespace {

/// The sheet text collected before it is handed to the zip (and deflated).
constexpr std::size_t kBufferSize = 128 * 1024;
/// Room enough for the longest row tag or number cell:
/// <c r="XFD1048576" s="1"><v>-170141183460469231731687303715884105728</v></c>
constexpr std::size_t kMaxCellSize = 128;

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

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

constexpr std::string_view kSheetStart =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheetData>";

constexpr std::string_view kSheetEnd = "</sheetData></worksheet>";

/// Copies the string literal `text` (without its terminating NUL) to `out`.
template <std::size_t N>
char* put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

/// Writes the letters of `column` (1 = A, 27 = AA) to `out`.
char* put_column_letters(char* out, int column) {
  if (column <= 26) {
    *out = static_cast<char>('A' + column - 1);
    return out + 1;
  }
  char letters[3];
  int count = 0;
  for (int rest = column; rest > 0; rest = (rest - 1) / 26) {
    letters[count++] = static_cast<char>('A' + (rest - 1) % 26);
  }
  while (count > 0) *out++ = letters[--count];
  return out;
}

/// Writes `value` (below 10^18) with exactly 18 digits, leading zeros kept.
char* put_eighteen_digits(char* out, std::uint64_t value) {
  for (int position = 17; position >= 0; --position) {
    out[position] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + 18;
}

/// Writes `value` in decimal with all its digits.
char* put_integer(char* out, WideInteger value) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (value >= 0 && value < 10) {  // most counts of a sheet
    *out = static_cast<char>('0' + static_cast<int>(value));
    return out + 1;
  }
  if (value >= kMin && value <= kMax) {
    return std::to_chars(out, out + 20, static_cast<std::int64_t>(value)).ptr;
  }
  // Beyond 64 bits, in three pieces of at most 18 digits: the magnitude is at
  // least 2^63 here, so the upper pieces are never both zero.
  __extension__ typedef unsigned __int128 Magnitude;
  Magnitude magnitude = static_cast<Magnitude>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = -magnitude;
  }
  constexpr std::uint64_t kPiece = 1000000000000000000u;  // 10^18
  const auto low = static_cast<std::uint64_t>(magnitude % kPiece);
  magnitude /= kPiece;
  const auto middle = static_cast<std::uint64_t>(magnitude % kPiece);
  const auto high = static_cast<std::uint64_t>(magnitude / kPiece);
  if (high != 0) {
    out = std::to_chars(out, out + 20, high).ptr;
    out = put_eighteen_digits(out, middle);
  } else {
    out = std::to_chars(out, out + 20, middle).ptr;
  }
  return put_eighteen_digits(out, low);
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

/// Whether a reader would lose some of the white space of `text` unless told
/// to preserve it: at either end, in runs, or other than plain spaces.
bool needs_space_preserved(std::string_view text) {
  if (text.empty()) return false;
  if (is_xml_space(text.front()) || is_xml_space(text.back())) return true;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (is_xml_space(text[i]) && is_xml_space(text[i - 1])) return true;
  }
  return text.find_first_of("\t\n") != std::string_view::npos;
}

/// Throws std::invalid_argument when `text` holds a control character XML
/// cannot carry (tab and line feed are fine).
void check_cell_text(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
      throw std::invalid_argument("A cell text holds the control character " +
                                  std::to_string(static_cast<int>(c)));
    }
  }
}

/// Throws std::invalid_argument unless Excel accepts `title` as a sheet name:
/// 1 to 31 characters (UTF-16 units), none of : \ / ? * [ ] or a control
/// character, and no apostrophe at either end.
void check_sheet_title(std::string_view title) {
  std::size_t units = 0;
  bool has_control = false;
  for (const char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    has_control = has_control || byte < 0x20;
  }
  std::string quoted = "\"";
  quoted.append(title);
  quoted += '"';
  if (units == 0 || units > 31) {
    throw std::invalid_argument("A sheet title has 1 to 31 characters, not " + quoted);
  }
  if (has_control || title.find_first_of(":\\/?*[]") != std::string_view::npos ||
      title.front() == '\'' || title.back() == '\'') {
    throw std::invalid_argument(
        "A sheet title has none of : \\ / ? * [ ], no control character and no "
        "apostrophe at either end: " + quoted);
  }
}

/// `text` with &, <, > and " escaped for an XML attribute value.
std::string escape_attribute(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string workbook_part(std::string_view sheet_title) {
  std::string part(kXmlDeclaration);
  part +=
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<bookViews><workbookView/></bookViews><sheets><sheet name=\"";
  part += escape_attribute(sheet_title);
  part += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  return part;
}

std::string with_declaration(std::string_view part) {
  std::string text(kXmlDeclaration);
  text += part;
  return text;
}

/// The entries' time stamp: now, in local time as zip keeps it (MS-DOS form,
/// 1980 to 2107, two-second steps).
zip_fileinfo file_info_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  zip_fileinfo info{};
  if (::localtime_r(&now, &local) == nullptr) return info;
  const int year = std::min(std::max(local.tm_year + 1900, 1980), 2107);
  info.dosDate = static_cast<uLong>(year - 1980) << 25 |
                 static_cast<uLong>(local.tm_mon + 1) << 21 |
                 static_cast<uLong>(local.tm_mday) << 16 |
                 static_cast<uLong>(local.tm_hour) << 11 |
                 static_cast<uLong>(local.tm_min) << 5 | static_cast<uLong>(local.tm_sec / 2);
  return info;
}

/// What went wrong in a zip call that returned `zip_error`, when no system
/// call failed.
std::string zip_failure_reason(int zip_error) {
  switch (zip_error) {
    case Z_MEM_ERROR: return std::strerror(ENOMEM);
    case ZIP_BADZIPFILE: return "The worksheet does not fit in 4 GiB";
    default: return "The zip library failed (error " + std::to_string(zip_error) + ")";
  }
}

}  // namespace

/// The file the zip is written to, from offset 0, as minizip's callbacks see
/// it. Small writes (headers, the central directory) collect in memory, and a
/// seek back into them patches them there: so opening an entry never touches
/// the file (minizip would lose track of the entry if that failed), and the
/// file gets few, large writes. Whatever happens, it never closes the file.
struct WorkbookStream::Output {
  static constexpr std::size_t kCapacity = 64 * 1024;

  int fd = -1;
  int error = 0;           ///< errno of the first failed system call
  bool abandoned = false;  ///< write nothing more, fail every call
  zipFile zip = nullptr;
  std::unique_ptr<char[]> pending = std::make_unique<char[]>(kCapacity);  ///< not yet written
  std::uint64_t pending_start = 0;  ///< the file offset of pending[0]
  std::size_t pending_size = 0;
  std::uint64_t position = 0;  ///< where the next write goes
  std::uint64_t end = 0;       ///< the size of the file as written

  ~Output() { abandon(); }

  /// Frees the zip without writing anything more.
  void abandon() {
    if (zip == nullptr) return;
    abandoned = true;
    zipClose(zip, nullptr);
    zip = nullptr;
  }

  /// Why the zip call that returned `zip_error` failed.
  std::string failure_reason(int zip_error) const {
    return error != 0 ? std::strerror(error) : zip_failure_reason(zip_error);
  }

  /// Writes `size` bytes at `offset` of the file; false (and `error` set)
  /// when that fails.
  bool write_at(std::uint64_t offset, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
      if (written > 0) {
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else {
        error = written < 0 ? errno : EIO;
        return false;
      }
    }
    return true;
  }

  /// Writes the pending bytes to the file.
  bool flush_pending() {
    const bool written = write_at(pending_start, pending.get(), pending_size);
    pending_start += pending_size;
    pending_size = 0;
    return written;
  }

  /// Writes `size` bytes at `position` and moves past them.
  bool put(const char* data, std::size_t size) {
    const bool joins_pending = position >= pending_start &&
                               position <= pending_start + pending_size &&
                               position + size <= pending_start + kCapacity;
    if (!joins_pending) {
      if (!flush_pending()) return false;
      pending_start = position;
      if (size >= kCapacity) {
        if (!write_at(position, data, size)) return false;
        pending_start = position += size;
        end = std::max(end, position);
        return true;
      }
    }
    const std::size_t offset = static_cast<std::size_t>(position - pending_start);
    std::memcpy(pending.get() + offset, data, size);
    pending_size = std::max(pending_size, offset + size);
    position += size;
    end = std::max(end, position);
    return true;
  }

  static Output& of(voidpf opaque) { return *static_cast<Output*>(opaque); }

  static voidpf open(voidpf opaque, const void*, int) { return opaque; }

  static uLong read(voidpf opaque, voidpf, void*, uLong) {
    Output& output = of(opaque);
    if (output.error == 0) output.error = EBADF;
    return 0;
  }

  static uLong write(voidpf opaque, voidpf, const void* data, uLong size) {
    Output& output = of(opaque);
    if (output.abandoned || output.error != 0) return 0;
    return output.put(static_cast<const char*>(data), size) ? size : 0;
  }

  static ZPOS64_T tell(voidpf opaque, voidpf) { return of(opaque).position; }

  static long seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
    Output& output = of(opaque);
    if (output.abandoned || output.error != 0) return -1;
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_SET: output.position = offset; return 0;
      case ZLIB_FILEFUNC_SEEK_CUR: output.position += offset; return 0;
      case ZLIB_FILEFUNC_SEEK_END: output.position = output.end + offset; return 0;
      default: return -1;
    }
  }

  static int close(voidpf opaque, voidpf) {
    Output& output = of(opaque);
    if (output.abandoned) return 0;
    return output.error == 0 && output.flush_pending() ? 0 : -1;
  }

  static int test_error(voidpf opaque, voidpf) { return of(opaque).error; }
};

WorkbookStream::WorkbookStream(int fd, std::string_view sheet_title, int compression_level)
    : output_(std::make_unique<Output>()) {
  if (compression_level < 0 || compression_level > 9) {
    throw std::invalid_argument("The compression level is 0 to 9, not " +
                                std::to_string(compression_level));
  }
  check_sheet_title(sheet_title);
  output_->fd = fd;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = &Output::open;
  functions.zread_file = &Output::read;
  functions.zwrite_file = &Output::write;
  functions.ztell64_file = &Output::tell;
  functions.zseek64_file = &Output::seek;
  functions.zclose_file = &Output::close;
  functions.zerror_file = &Output::test_error;
  functions.opaque = output_.get();
  output_->zip = zipOpen2_64(output_.get(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (output_->zip == nullptr) {
    throw std::runtime_error(output_->failure_reason(Z_MEM_ERROR));
  }

  const zip_fileinfo info = file_info_now();
  const auto open_entry = [&](const char* name) {
    const int result = zipOpenNewFileInZip3_64(
        output_->zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
        compression_level, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
        /*zip64=*/0);
    if (result != ZIP_OK) fail(result);
  };
  const auto write_part = [&](const char* name, const std::string& content) {
    open_entry(name);
    int result = zipWriteInFileInZip(output_->zip, content.data(),
                                      static_cast<unsigned>(content.size()));
    if (result == ZIP_OK) result = zipCloseFileInZip(output_->zip);
    if (result != ZIP_OK) fail(result);
  };
  write_part("[Content_Types].xml", with_declaration(kContentTypes));
  write_part("_rels/.rels", with_declaration(kPackageRelationships));
  write_part("xl/workbook.xml", workbook_part(sheet_title));
  write_part("xl/_rels/workbook.xml.rels", with_declaration(kWorkbookRelationships));
  write_part("xl/styles.xml", with_declaration(kStyles));
  open_entry("xl/worksheets/sheet1.xml");

  buffer_ = std::make_unique<char[]>(kBufferSize);
  buffer_size_ = kBufferSize;
  append(kXmlDeclaration);
  append(kSheetStart);
}

WorkbookStream::~WorkbookStream() = default;

void WorkbookStream::check_state(State wanted, const char* action) const {
  if (state_ == wanted) return;
  std::string reason;
  switch (state_) {
    case State::kBetweenRows: reason = "no row is open"; break;
    case State::kInRow: reason = "row " + std::to_string(row_) + " is still open"; break;
    case State::kFinished: reason = "the workbook is finished"; break;
    case State::kFailed: reason = "writing the workbook has failed"; break;
  }
  throw std::logic_error(std::string("Cannot ") + action + ": " + reason);
}

void WorkbookStream::begin_row(std::int64_t row) {
  check_state(State::kBetweenRows, "begin a row");
  if (row <= row_ || row > kMaxRow) {
    throw std::logic_error("Row " + std::to_string(row) + " is not between row " +
                           std::to_string(row_) + " and row " + std::to_string(kMaxRow + 1));
  }
  row_ = row;
  column_ = 0;
  row_digits_size_ = static_cast<std::size_t>(
      std::to_chars(row_digits_, row_digits_ + sizeof row_digits_, row).ptr - row_digits_);
  reserve(kMaxCellSize);
  char* out = buffer_.get() + used_;
  out = put(out, "<row r=\"");
  std::memcpy(out, row_digits_, row_digits_size_);
  out = put(out + row_digits_size_, "\">");
  used_ = static_cast<std::size_t>(out - buffer_.get());
  state_ = State::kInRow;
}

void WorkbookStream::reject_cell(int column) const {
  check_state(State::kInRow, "write a cell");
  throw std::logic_error("Column " + std::to_string(column) + " of row " + std::to_string(row_) +
                         " is not between column " + std::to_string(column_) + " and column " +
                         std::to_string(kMaxColumn + 1));
}

inline char* WorkbookStream::start_cell(int column) {
  if (state_ != State::kInRow || column <= column_ || column > kMaxColumn) reject_cell(column);
  column_ = column;
  reserve(kMaxCellSize);
  char* out = put(buffer_.get() + used_, "<c r=\"");
  out = put_column_letters(out, column);
  std::memcpy(out, row_digits_, sizeof row_digits_);  // the room is reserved
  out += row_digits_size_;
  *out++ = '"';
  return out;
}

void WorkbookStream::number_cell(int column, WideInteger value, Font font) {
  char* out = start_cell(column);
  if (font == Font::kRed) out = put(out, " s=\"1\"");
  out = put(out, "><v>");
  out = put_integer(out, value);
  out = put(out, "</v></c>");
  used_ = static_cast<std::size_t>(out - buffer_.get());
}

void WorkbookStream::text_cell(int column, std::string_view utf8) {
  check_cell_text(utf8);
  char* out = start_cell(column);
  out = put(out, " t=\"inlineStr\"><is><t");
  if (needs_space_preserved(utf8)) out = put(out, " xml:space=\"preserve\"");
  *out++ = '>';
  used_ = static_cast<std::size_t>(out - buffer_.get());
  append_escaped(utf8);
  append("</t></is></c>");
}

void WorkbookStream::end_row() {
  check_state(State::kInRow, "end a row");
  append("</row>");
  state_ = State::kBetweenRows;
}

void WorkbookStream::finish() {
  check_state(State::kBetweenRows, "finish the workbook");
  append(kSheetEnd);
  flush();
  int result = zipCloseFileInZip(output_->zip);
  if (result != ZIP_OK) fail(result);
  result = zipClose(output_->zip, nullptr);
  output_->zip = nullptr;  // freed, whatever the result
  if (result != ZIP_OK) fail(result);
  state_ = State::kFinished;
  buffer_.reset();
}

void WorkbookStream::append(std::string_view text) {
  while (!text.empty()) {
    if (used_ == buffer_size_) flush();
    const std::size_t size = std::min(text.size(), buffer_size_ - used_);
    std::memcpy(buffer_.get() + used_, text.data(), size);
    used_ += size;
    text.remove_prefix(size);
  }
}

void WorkbookStream::append_escaped(std::string_view text) {
  std::size_t plain_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      default: continue;
    }
    append(text.substr(plain_start, i - plain_start));
    append(entity);
    plain_start = i + 1;
  }
  append(text.substr(plain_start));
}

void WorkbookStream::flush() {
  if (used_ == 0) return;
  const int result =
      zipWriteInFileInZip(output_->zip, buffer_.get(), static_cast<unsigned>(used_));
  used_ = 0;
  if (result != ZIP_OK) fail(result);
}

void WorkbookStream::fail(int zip_error) {
  state_ = State::kFailed;
  const std::string reason = output_->failure_reason(zip_error);
  output_->abandon();
  throw std::runtime_error(reason);
}

}  // namespace harvolin
