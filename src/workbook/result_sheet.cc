#include "workbook/result_sheet.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "simulation/prize_table.h"
#include "workbook/replacement_file.h"

namespace harvolin {
namespace {

/// Wide enough for any running profit: at most kMaxCycles rows of 64-bit
/// profits are added up, far below 2^127.
__extension__ typedef __int128 RunningProfit;

constexpr const char* kSheetTitle = "Result";

// Rows and columns as libxlsxwriter counts them, from 0.
constexpr lxw_col_t kColumnA = 0;
constexpr lxw_col_t kColumnB = 1;
constexpr lxw_col_t kColumnK = 10;
constexpr lxw_col_t kColumnL = 11;
constexpr lxw_col_t kColumnM = 12;
constexpr lxw_row_t kFirstBoardRow = 1;    // row 2
constexpr lxw_row_t kCycleLabelRow = 1;    // row 2
constexpr lxw_row_t kSectionRow = 13;      // row 14
constexpr lxw_row_t kColumnHeaderRow = 14; // row 15

/// The row (from 0) of cycle i, which is sheet row 15 + i.
lxw_row_t cycle_row(std::int64_t i) {
  return static_cast<lxw_row_t>(kColumnHeaderRow + i);
}

/// Throws when libxlsxwriter reports a failure of `what`.
void check(lxw_error error, std::string_view what) {
  if (error == LXW_NO_ERROR) return;
  std::string message = "Cannot ";
  message += what;
  message += ": ";
  message += lxw_strerror(error);
  throw std::runtime_error(message);
}

}  // namespace

class ResultSheet::Impl {
 public:
  explicit Impl(std::filesystem::path target);
  ~Impl();

  void write_header(std::int64_t cycle, std::int64_t kazu);
  void append_cycle(const CycleTally& tally);
  void save();

 private:
  void require_open() const;
  void write_text(lxw_row_t row, lxw_col_t column, std::string_view text);
  void write_whole_number(lxw_row_t row, lxw_col_t column, std::int64_t value,
                          lxw_format* format = nullptr);
  void write_profit(lxw_row_t row, lxw_col_t column, RunningProfit value);
  /// Runs `write`; a failure drops the workbook.
  template <typename Write>
  void guarded(Write&& write);
  void free_workbook() noexcept;
  void check_temporary_storage() const;

  std::filesystem::path target_;
  /// Where libxlsxwriter keeps the streamed rows until the workbook is saved.
  std::string temporary_directory_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* red_font_ = nullptr;
  std::int64_t cycles_written_ = 0;
  /// The running profit of the last cycle row; the first row starts from 0.
  RunningProfit running_profit_ = 0;
};

ResultSheet::Impl::Impl(std::filesystem::path target)
    : target_(std::move(target)),
      temporary_directory_(std::filesystem::temp_directory_path().string()) {
  // libxlsxwriter opens its output path only when the workbook is closed; the
  // real, unique path is set by save(). Until then the path is only a name.
  std::filesystem::path directory = target_.parent_path();
  if (directory.empty()) directory = ".";
  std::string placeholder_name = ".";
  placeholder_name += target_.filename().string();
  placeholder_name += ".unsaved";
  const std::string placeholder = (directory / placeholder_name).string();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows stream to a temporary file
  options.tmpdir = temporary_directory_.data();
  options.use_zip64 = LXW_FALSE;
  workbook_ = workbook_new_opt(placeholder.c_str(), &options);
  if (workbook_ == nullptr) {
    throw std::runtime_error("Cannot create the result workbook: out of memory");
  }
  sheet_ = workbook_add_worksheet(workbook_, kSheetTitle);
  if (sheet_ == nullptr) {
    free_workbook();
    throw std::runtime_error(
        "Cannot create the worksheet \"Result\": out of memory, or no temporary "
        "file can be made in the system's temporary directory");
  }
  red_font_ = workbook_add_format(workbook_);
  if (red_font_ == nullptr) {
    free_workbook();
    throw std::runtime_error("Cannot create the red font: out of memory");
  }
  format_set_font_color(red_font_, 0xFF0000);
}

ResultSheet::Impl::~Impl() { free_workbook(); }

void ResultSheet::Impl::free_workbook() noexcept {
  if (workbook_ == nullptr) return;
  // lxw_workbook_free() drops the workbook without writing anything, but it
  // does not close the temporary file that holds the streamed rows.
  if (sheet_ != nullptr && sheet_->optimize_tmpfile != nullptr) {
    std::fclose(sheet_->optimize_tmpfile);
    sheet_->optimize_tmpfile = nullptr;
  }
  lxw_workbook_free(workbook_);
  workbook_ = nullptr;
  sheet_ = nullptr;
  red_font_ = nullptr;
}

void ResultSheet::Impl::check_temporary_storage() const {
  // libxlsxwriter does not check its writes to the temporary file that holds
  // the streamed rows, nor to the one it copies them into while saving: a
  // temporary directory that runs full would end in a truncated sheet inside
  // a file saved as if nothing had happened. So check what it does not.
  std::FILE* rows = sheet_->optimize_tmpfile;
  if (rows == nullptr) return;
  const auto in_directory = " in the temporary directory \"" + temporary_directory_ + "\"";
  if (std::fflush(rows) != 0 || std::ferror(rows) != 0) {
    throw std::runtime_error(ReplacementFile::failure_message(
        target_, "the results could not all be written to a temporary file" + in_directory +
                     " (is the disk full?)"));
  }
  const off_t rows_size = ::ftello(rows);
  std::error_code space_error;
  const std::filesystem::space_info space =
      std::filesystem::space(temporary_directory_, space_error);
  // Saving copies the rows once more, beside a few small parts.
  constexpr std::uintmax_t kSmallPartsMargin = 1u << 20;
  const std::uintmax_t needed = static_cast<std::uintmax_t>(rows_size) + kSmallPartsMargin;
  if (!space_error && space.available < needed) {
    constexpr std::uintmax_t kMiB = 1u << 20;
    throw std::runtime_error(ReplacementFile::failure_message(
        target_, "saving needs about " + std::to_string(needed / kMiB + 1) + " MB of free space" +
                     in_directory + ", which has " + std::to_string(space.available / kMiB) +
                     " MB. Free some space there and try again."));
  }
}

void ResultSheet::Impl::require_open() const {
  if (workbook_ == nullptr) {
    throw std::logic_error("The result sheet has been saved or dropped after a failure");
  }
}

template <typename Write>
void ResultSheet::Impl::guarded(Write&& write) {
  try {
    write();
  } catch (...) {
    free_workbook();
    throw;
  }
}

void ResultSheet::Impl::write_text(lxw_row_t row, lxw_col_t column,
                                   std::string_view text) {
  const std::string value(text);
  check(worksheet_write_string(sheet_, row, column, value.c_str(), nullptr),
        "write the text \"" + value + "\" into the result sheet");
}

void ResultSheet::Impl::write_whole_number(lxw_row_t row, lxw_col_t column,
                                           std::int64_t value, lxw_format* format) {
  check(worksheet_write_number(sheet_, row, column, static_cast<double>(value), format),
        "write the number " + std::to_string(value) + " into the result sheet");
}

void ResultSheet::Impl::write_profit(lxw_row_t row, lxw_col_t column,
                                     RunningProfit value) {
  // Beyond 2^53 the cell holds the nearest double: the file stores numbers so.
  check(worksheet_write_number(sheet_, row, column, static_cast<double>(value),
                               value < 0 ? red_font_ : nullptr),
        "write a profit into the result sheet");
}

void ResultSheet::Impl::write_header(std::int64_t cycle, std::int64_t kazu) {
  require_open();
  const Yen cost = cycle_cost(kazu);
  guarded([&] {
    // With rows streamed to disk, cells must be written row by row.
    const auto& board = winning_board();
    for (std::size_t line = 0; line < board.size(); ++line) {
      const lxw_row_t row = static_cast<lxw_row_t>(kFirstBoardRow + line);
      write_text(row, kColumnA, board[line]);
      if (row == kCycleLabelRow) {
        write_text(row, kColumnK, "サイクル：");
        write_whole_number(row, kColumnM, cycle);
      } else if (row == kCycleLabelRow + 1) {
        write_text(row, kColumnK, "1サイクルの枚数：");
        write_whole_number(row, kColumnM, kazu);
      } else if (row == kCycleLabelRow + 2) {
        write_text(row, kColumnK, "1サイクルの金額：");
        write_whole_number(row, kColumnM, cost);
      }
    }
    write_text(kSectionRow, kColumnB, "*****各賞の当選数*****");
    write_text(kSectionRow, kColumnK, "*****獲得金額/損益*****");
    write_text(kColumnHeaderRow, kColumnA, "Cycle");
    lxw_col_t column = kColumnB;
    for (const PrizeInfo& prize : prize_table()) {
      write_text(kColumnHeaderRow, column++, prize.header);
    }
    write_text(kColumnHeaderRow, kColumnK, "獲得金額");
    write_text(kColumnHeaderRow, kColumnL, "単独損益");
    write_text(kColumnHeaderRow, kColumnM, "累積損益");
  });
}

void ResultSheet::Impl::append_cycle(const CycleTally& tally) {
  require_open();
  const std::int64_t i = cycles_written_ + 1;
  const RunningProfit running_profit = running_profit_ + RunningProfit{tally.profit};
  guarded([&] {
    const lxw_row_t row = cycle_row(i);
    write_whole_number(row, kColumnA, i);
    lxw_col_t column = kColumnB;
    for (const std::int64_t count : tally.counts) write_whole_number(row, column++, count);
    write_whole_number(row, kColumnK, tally.sumc);
    write_profit(row, kColumnL, tally.profit);
    write_profit(row, kColumnM, running_profit);
  });
  running_profit_ = running_profit;
  cycles_written_ = i;
}

void ResultSheet::Impl::save() {
  require_open();
  std::optional<ReplacementFile> file;
  try {
    check_temporary_storage();
    file.emplace(target_);
  } catch (...) {
    free_workbook();  // a failed save drops the results, as any failure does
    throw;
  }
  // Point the workbook at the freshly made, unique file. workbook_close()
  // writes there and frees the workbook whether it succeeds or not.
  char* path = strdup(file->path().c_str());
  if (path == nullptr) {
    free_workbook();
    throw std::runtime_error(
        ReplacementFile::failure_message(target_, "out of memory"));
  }
  std::free(workbook_->filename);
  workbook_->filename = path;
  errno = 0;
  const lxw_error error = workbook_close(workbook_);
  const int system_error = errno;
  workbook_ = nullptr;
  sheet_ = nullptr;
  red_font_ = nullptr;
  if (error != LXW_NO_ERROR) {
    // The system's reason says more to a user than the library's own.
    std::string reason = lxw_strerror(error);
    if (system_error != 0) reason = std::string(std::strerror(system_error)) + " (" + reason + ")";
    throw std::runtime_error(ReplacementFile::failure_message(target_, reason));
  }
  file->commit();
}

ResultSheet::ResultSheet(std::filesystem::path target)
    : impl_(std::make_unique<Impl>(std::move(target))) {}

ResultSheet::~ResultSheet() = default;

void ResultSheet::write_header(std::int64_t cycle, std::int64_t kazu) {
  impl_->write_header(cycle, kazu);
}

void ResultSheet::append_cycle(const CycleTally& tally) { impl_->append_cycle(tally); }

void ResultSheet::save() { impl_->save(); }

}  // namespace harvolin
