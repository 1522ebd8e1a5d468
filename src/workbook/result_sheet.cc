#include "workbook/result_sheet.h"

#include <string>
#include <string_view>
#include <utility>

#include "saving/replacement_file.h"
#include "simulation/prize_table.h"
#include "simulation/run_size.h"
#include "workbook/workbook_stream.h"

namespace harvolin {
namespace {

constexpr std::string_view kSheetTitle = "Result";

/// zlib's level for the package's fixed parts, a few kilobytes: its fastest.
constexpr int kCompressionLevel = 1;
/// What deflates the rows. Measured on the largest sheet (1,048,561 x 100,
/// CPU time): zlib level 1 takes 1.4 s for 65.2 MB of the text alone, level
/// 6 6.8 s for 49.0 MB (BM_SheetCompression); the rows' encoder, told the
/// rows by the stream, 0.8 to 0.9 s for 48.2 MB with the text written, the
/// zip and the file (BM_SheetWriting).
constexpr WorkbookStream::SheetEncoder kSheetEncoder = WorkbookStream::SheetEncoder::kRows;

// Rows and columns as the sheet counts them, from 1.
constexpr int kColumnA = 1;
constexpr int kColumnB = 2;
constexpr int kColumnK = 11;
constexpr int kColumnL = 12;
constexpr int kColumnM = 13;
constexpr std::int64_t kFirstBoardRow = 2;
constexpr std::int64_t kSectionRow = 14;
constexpr std::int64_t kColumnHeaderRow = 15;
static_assert(kColumnHeaderRow + kMaxCycles == WorkbookStream::kMaxRow,
              "a run's cycles fill the sheet from below its header to the worksheet's last row");

/// The labels of K2:K4 beside the run's inputs in M2:M4.
constexpr std::string_view kInputLabels[] = {"サイクル：", "1サイクルの枚数：",
                                             "1サイクルの金額："};

WorkbookStream::Font font_of(WideInteger profit) {
  return profit < 0 ? WorkbookStream::Font::kRed : WorkbookStream::Font::kDefault;
}

}  // namespace

class ResultSheet::Impl {
 public:
  explicit Impl(std::filesystem::path target)
      : file_(std::move(target)),
        stream_(file_, kSheetTitle, kCompressionLevel, kSheetEncoder) {}

  void write_header(std::int64_t cycle, std::int64_t kazu) {
    const Yen cost = cycle_cost(kazu);
    const std::int64_t inputs[] = {cycle, kazu, cost};
    const auto& board = winning_board();
    for (std::size_t line = 0; line < board.size(); ++line) {
      stream_.begin_row(kFirstBoardRow + static_cast<std::int64_t>(line));
      stream_.text_cell(kColumnA, board[line]);
      if (line < std::size(inputs)) {
        stream_.text_cell(kColumnK, kInputLabels[line]);
        stream_.number_cell(kColumnM, inputs[line]);
      }
      stream_.end_row();
    }
    stream_.begin_row(kSectionRow);
    stream_.text_cell(kColumnB, "*****各賞の当選数*****");
    stream_.text_cell(kColumnK, "*****獲得金額/損益*****");
    stream_.end_row();
    stream_.begin_row(kColumnHeaderRow);
    stream_.text_cell(kColumnA, "Cycle");
    int column = kColumnB;
    for (const PrizeInfo& prize : prize_table()) stream_.text_cell(column++, prize.header);
    stream_.text_cell(kColumnK, "獲得金額");
    stream_.text_cell(kColumnL, "単独損益");
    stream_.text_cell(kColumnM, "累積損益");
    stream_.end_row();
  }

  void append_cycle(const CycleTally& tally) {
    const std::int64_t i = cycles_written_ + 1;
    const WideInteger running_profit = running_profit_ + tally.profit;
    stream_.begin_row(kColumnHeaderRow + i);
    stream_.number_cell(kColumnA, i);
    int column = kColumnB;
    for (const std::int64_t count : tally.counts) stream_.number_cell(column++, count);
    stream_.number_cell(kColumnK, tally.sumc);
    stream_.number_cell(kColumnL, tally.profit, font_of(tally.profit));
    stream_.number_cell(kColumnM, running_profit, font_of(running_profit));
    stream_.end_row();
    running_profit_ = running_profit;
    cycles_written_ = i;
  }

  void save() {
    stream_.finish();
    file_.commit();
  }

  bool overwrites_in_place() const { return file_.route() == ReplacementFile::Route::kInPlace; }

 private:
  ReplacementFile file_;
  WorkbookStream stream_;
  std::int64_t cycles_written_ = 0;
  /// The running profit of the last cycle row; the first row starts from 0.
  /// Wide enough for any sum of kMaxCycles 64-bit profits.
  WideInteger running_profit_ = 0;
};

ResultSheet::ResultSheet(std::filesystem::path target)
    : impl_(std::make_unique<Impl>(std::move(target))) {}

ResultSheet::~ResultSheet() = default;

void ResultSheet::write_header(std::int64_t cycle, std::int64_t kazu) {
  impl_->write_header(cycle, kazu);
}

void ResultSheet::append_cycle(const CycleTally& tally) { impl_->append_cycle(tally); }

void ResultSheet::save() { impl_->save(); }

bool ResultSheet::overwrites_in_place() const { return impl_->overwrites_in_place(); }

}  // namespace harvolin
