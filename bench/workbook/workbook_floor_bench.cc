// The floor under the result workbook's cost: what libxlsxwriter itself takes
// to stream the same cells as a run's sheet (the header texts and, per cycle,
// 13 whole numbers with the red font on the negative ones) in constant-memory
// mode and to write the file. No simulation and no sheet logic are involved,
// so the whole program can be compared against this.

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "bench_support.h"
#include "simulation/prize_table.h"
#include "support/scratch_directory.h"

namespace {


constexpr std::array<const char*, 3> kLabels = {"サイクル：", "1サイクルの枚数：",
                                                "1サイクルの金額："};

/// Streams one sheet of `cycles` rows into `path`. Returns the first failure.
lxw_error write_workbook(const std::string& path, std::int64_t cycles) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
  if (workbook == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Result");
  lxw_format* red = workbook_add_format(workbook);
  if (sheet == nullptr || red == nullptr) {
    lxw_workbook_free(workbook);
    return LXW_ERROR_MEMORY_MALLOC_FAILED;
  }
  format_set_font_color(red, 0xFF0000);

  lxw_error error = LXW_NO_ERROR;
  auto keep = [&error](lxw_error result) {
    if (error == LXW_NO_ERROR) error = result;
  };
  const std::int64_t kazu = 100;
  const auto& board = harvolin::winning_board();
  for (lxw_row_t line = 0; line < board.size(); ++line) {
    keep(worksheet_write_string(sheet, 1 + line, 0, std::string(board[line]).c_str(), nullptr));
    if (line < kLabels.size()) {
      keep(worksheet_write_string(sheet, 1 + line, 10, kLabels[line], nullptr));
      const double values[] = {static_cast<double>(cycles), static_cast<double>(kazu),
                               static_cast<double>(kazu * 300)};
      keep(worksheet_write_number(sheet, 1 + line, 12, values[line], nullptr));
    }
  }
  keep(worksheet_write_string(sheet, 13, 1, "*****各賞の当選数*****", nullptr));
  keep(worksheet_write_string(sheet, 13, 10, "*****獲得金額/損益*****", nullptr));
  keep(worksheet_write_string(sheet, 14, 0, "Cycle", nullptr));
  lxw_col_t column = 1;
  for (const harvolin::PrizeInfo& prize : harvolin::prize_table()) {
    keep(worksheet_write_string(sheet, 14, column++, std::string(prize.header).c_str(), nullptr));
  }
  keep(worksheet_write_string(sheet, 14, 10, "獲得金額", nullptr));
  keep(worksheet_write_string(sheet, 14, 11, "単独損益", nullptr));
  keep(worksheet_write_string(sheet, 14, 12, "累積損益", nullptr));

  // Whole numbers of the sizes a run of 100 tickets gives: mostly small
  // counts, winnings and losses, now and then a large prize.
  std::mt19937_64 engine(20240615);
  std::int64_t running = 0;
  for (std::int64_t i = 1; i <= cycles && error == LXW_NO_ERROR; ++i) {
    const lxw_row_t row = static_cast<lxw_row_t>(15 + i - 1);
    const std::uint64_t bits = engine();
    const std::int64_t count5 = static_cast<std::int64_t>(bits % 3);
    const std::int64_t count6 = static_cast<std::int64_t>((bits >> 8) % 16);
    const std::int64_t count4 = (bits >> 16) % 1000 == 0 ? 1 : 0;
    const std::int64_t sumc = count4 * 100000 + count5 * 3000 + count6 * 300;
    const std::int64_t profit = sumc - kazu * 300;
    running += profit;
    const std::int64_t cells[13] = {i, 0, 0, 0, 0, 0, count4, count5, count6, 0,
                                    sumc, profit, running};
    for (lxw_col_t column = 0; column < 13; ++column) {
      const bool red_font = column >= 11 && cells[column] < 0;
      keep(worksheet_write_number(sheet, row, column, static_cast<double>(cells[column]),
                                  red_font ? red : nullptr));
    }
  }
  if (error != LXW_NO_ERROR) {
    if (sheet->optimize_tmpfile != nullptr) fclose(sheet->optimize_tmpfile);
    sheet->optimize_tmpfile = nullptr;
    lxw_workbook_free(workbook);
    return error;
  }
  return workbook_close(workbook);
}

void BM_WorkbookFloor(benchmark::State& state) {
  const std::int64_t cycles = state.range(0);
  harvolin::test::ScratchDirectory directory;
  const std::string path = (directory.path() / "output.xlsx").string();
  std::uintmax_t file_size = 0;
  for (auto _ : state) {
    const lxw_error error = write_workbook(path, cycles);
    if (error != LXW_NO_ERROR) {
      state.SkipWithError(lxw_strerror(error));
      return;
    }
    state.PauseTiming();
    file_size = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * cycles);
  state.counters["file_MiB"] = static_cast<double>(file_size) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = harvolin::bench::peak_resident_mib();
}

BENCHMARK(BM_WorkbookFloor)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkbookFloor)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WorkbookFloor)->Arg(1048561)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
