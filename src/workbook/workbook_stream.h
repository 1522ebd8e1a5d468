#ifndef HARVOLIN_WORKBOOK_WORKBOOK_STREAM_H_
#define HARVOLIN_WORKBOOK_WORKBOOK_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "deflate/record_mark.h"
#include "saving/output_file.h"

namespace harvolin {

class RecordDeflate;
class ZipContainer;

/// Wider than any running total the sheet holds.
__extension__ typedef __int128 WideInteger;

/// An .xlsx workbook of one worksheet, written to a file as the sheet is
/// filled: rows go out in order, deflated on the way, so memory stays flat
/// whatever the number of rows.
///
/// Use: construct, then for each row in ascending order begin_row(), the
/// row's cells in ascending column order, end_row(); then finish() once.
/// Misuse (a row or column out of order or out of range, a cell outside a
/// row, anything after finish()) throws std::logic_error and writes nothing.
/// A failed write throws the file's std::runtime_error (OutputFile), which
/// names the file and the system's reason; the stream is then dead.
class WorkbookStream {
 public:
  /// The fonts a number cell can have.
  enum class Font : std::uint8_t { kDefault, kRed };

  /// What deflates the worksheet's rows.
  enum class SheetEncoder : std::uint8_t {
    kZlib,  ///< zlib at the stream's level, as every other part
    /// RecordDeflate, told each row as a record and where its cells'
    /// values end, so that it copies what repeats the row before without
    /// searching for it.
    kRows,
  };

  /// The last row and column a worksheet can hold (row 1,048,576, column XFD).
  static constexpr std::int64_t kMaxRow = 1048576;
  static constexpr int kMaxColumn = 16384;

  /// Starts a zip container in `file` (an empty file; written from offset 0;
  /// not owned, never closed), puts in the fixed parts, deflated by zlib at
  /// `compression_level` (0-9), and opens the worksheet named `sheet_title`,
  /// deflated by `sheet_encoder`.
  /// Throws std::invalid_argument for a level out of range or a title Excel
  /// does not allow, std::runtime_error when writing fails.
  WorkbookStream(OutputFile& file, std::string_view sheet_title, int compression_level,
                 SheetEncoder sheet_encoder = SheetEncoder::kZlib);
  /// Abandons an unfinished stream: writes nothing more, frees everything.
  ~WorkbookStream();
  WorkbookStream(const WorkbookStream&) = delete;
  WorkbookStream& operator=(const WorkbookStream&) = delete;

  /// Opens row `row` (1 to kMaxRow), above every row written before.
  void begin_row(std::int64_t row);
  /// Writes the text `utf8` into `column` (from 1 = A) of the open row.
  /// Throws std::invalid_argument for a control character other than tab or
  /// line feed, which XML cannot carry.
  void text_cell(int column, std::string_view utf8);
  /// Writes the whole number `value`, with all its digits, into `column`.
  void number_cell(int column, WideInteger value, Font font = Font::kDefault);
  /// Closes the open row.
  void end_row();

  /// Ends the sheet, writes its entry's end and the zip's central directory;
  /// the file then holds a complete workbook. Throws std::runtime_error when
  /// writing fails.
  void finish();

 private:
  enum class State : std::uint8_t { kBetweenRows, kInRow, kFinished };

  /// Throws std::logic_error, saying what `action` needs, unless in `wanted`
  /// and the file has not failed.
  void check_state(State wanted, const char* action) const;
  /// Checks `column` and opens the cell at it; returns where its text goes,
  /// with room for a number cell.
  char* start_cell(int column);
  /// Throws std::logic_error saying why no cell can go into `column` now.
  [[noreturn]] void reject_cell(int column) const;
  /// Appends `text` to the sheet, handing full buffers to the zip.
  void append(std::string_view text);
  /// Appends `text` escaped for XML.
  void append_escaped(std::string_view text);
  /// Makes room for `size` more bytes in the buffer.
  void reserve(std::size_t size) {
    if (buffer_size_ - used_ < size) flush();
  }
  /// Hands the buffered sheet text to the zip, and its marks to the
  /// sheet's encoder.
  void flush();
  /// Marks that a stretch of `kind` begins at the buffer's end, for the
  /// sheet's encoder, if it takes marks.
  void mark(RecordMark::Kind kind) {
    if (sheet_encoder_) marks_.push_back({used_, kind});
  }

  /// Where the zip goes; once it has failed, the stream is dead.
  const OutputFile& file_;
  /// The worksheet's encoder, unless the zip's own zlib deflates it.
  std::unique_ptr<RecordDeflate> sheet_encoder_;
  /// Where the rows and their fields begin in the buffered text: each row
  /// a record, and a field ending right after each cell's value, the part
  /// of a cell whose width may change from row to row, so that the fields
  /// of one row and the next begin alike. (The row's number differs in
  /// every cell's reference as well; its width changes only at each power
  /// of ten, and the encoder finds where it differs.)
  std::vector<RecordMark> marks_;
  std::unique_ptr<ZipContainer> zip_;
  std::unique_ptr<char[]> buffer_;  ///< sheet text not yet handed on
  std::size_t buffer_size_ = 0;
  std::size_t used_ = 0;  ///< bytes of buffer_ in use
  State state_ = State::kBetweenRows;
  std::int64_t row_ = 0;     ///< the open or the last row
  int column_ = 0;           ///< the last column of the open row
  char row_digits_[8] = {};  ///< the open row's number as text
  std::size_t row_digits_size_ = 0;
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_WORKBOOK_STREAM_H_
