#include "workbook/workbook_stream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "deflate/record_deflate.h"
#include "workbook/local_time.h"
#include "workbook/workbook_package.h"
#include "workbook/xml_escape.h"
#include "workbook/zip_container.h"

namespace harvolin {
namespace {

/// The sheet text collected before it is handed to the zip (and deflated).
constexpr std::size_t kBufferSize = 128 * 1024;
/// The bytes the sheet's encoder takes as one in the contexts of its
/// copies: the digits, which differ from row to row in the same places.
constexpr AlikeBytes kDigits = {'0', 10};
/// Room enough for the longest row tag or number cell:
/// <c r="XFD1048576" s="1"><v>-170141183460469231731687303715884105728</v></c>
constexpr std::size_t kMaxCellSize = 128;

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
  char digits[18];
  const char* const end = std::to_chars(digits, digits + 18, value).ptr;
  const auto count = static_cast<std::size_t>(end - digits);
  std::memset(out, '0', 18 - count);
  std::memcpy(out + 18 - count, digits, count);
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

}  // namespace

WorkbookStream::WorkbookStream(OutputFile& file, std::string_view sheet_title,
                               int compression_level, SheetEncoder sheet_encoder)
    : file_(file),
      zip_(std::make_unique<ZipContainer>(file, compression_level, local_time_now())) {
  check_sheet_title(sheet_title);
  if (sheet_encoder == SheetEncoder::kRows) {
    sheet_encoder_ = std::make_unique<RecordDeflate>(kDigits);
  }
  for (const PackagePart& part : fixed_package_parts(sheet_title)) {
    zip_->begin_entry(part.name);
    zip_->write(part.content);
    zip_->end_entry();
  }
  if (sheet_encoder_) {
    zip_->begin_entry(kWorksheetPartName, *sheet_encoder_);
  } else {
    zip_->begin_entry(kWorksheetPartName);
  }
  buffer_ = std::make_unique<char[]>(kBufferSize);
  buffer_size_ = kBufferSize;
  append(kXmlDeclaration);
  append(kWorksheetStart);
}

WorkbookStream::~WorkbookStream() = default;

void WorkbookStream::check_state(State wanted, const char* action) const {
  if (state_ == wanted && !file_.failed()) return;
  std::string reason = "writing the workbook has failed";
  if (!file_.failed()) {
    switch (state_) {
      case State::kBetweenRows: reason = "no row is open"; break;
      case State::kInRow: reason = "row " + std::to_string(row_) + " is still open"; break;
      case State::kFinished: reason = "the workbook is finished"; break;
    }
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
  mark(RecordMark::Kind::kRecord);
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
  if (state_ != State::kInRow || column <= column_ || column > kMaxColumn || file_.failed()) {
    reject_cell(column);
  }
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
  used_ = static_cast<std::size_t>(out - buffer_.get());
  mark(RecordMark::Kind::kField);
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
  mark(RecordMark::Kind::kField);
  append("</t></is></c>");
}

void WorkbookStream::end_row() {
  check_state(State::kInRow, "end a row");
  append("</row>");
  state_ = State::kBetweenRows;
}

void WorkbookStream::finish() {
  check_state(State::kBetweenRows, "finish the workbook");
  mark(RecordMark::Kind::kLoose);
  append(kWorksheetEnd);
  flush();
  zip_->end_entry();
  zip_->finish();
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
  append_xml_escaped(text, [this](std::string_view piece) { append(piece); });
}

void WorkbookStream::flush() {
  if (used_ == 0) return;
  const std::string_view text(buffer_.get(), used_);
  used_ = 0;
  if (!marks_.empty()) {
    sheet_encoder_->mark(marks_);
    marks_.clear();
  }
  zip_->write(text);
}

}  // namespace harvolin
