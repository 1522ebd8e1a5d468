#include "workbook/result_sheet.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "saving/save_failure.h"
#include "saving/replacement_file_test_support.h"
#include "support/child_outcome_posix.h"
#include "support/expected_sheet.h"
#include "support/scratch_directory.h"
#include "simulation/prize_table.h"
#include "support/wide_decimal.h"
#include "support/xlsx_reader.h"

namespace harvolin {
namespace {

using test::cell_reference;
using test::file_content;
using test::parse_cell_reference;
using test::ScratchDirectory;
using test::write_file;
using test::XlsxCell;
using test::XlsxWorkbook;

using test::decimal;
using test::Wide;

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
const std::string kRed = "FFFF0000";
const std::filesystem::path kTarget = "./output.xlsx";

/// A tally with the given counts in board order, winnings and profit.
CycleTally make_tally(std::array<std::int64_t, 9> counts, Yen sumc, Yen profit) {
  CycleTally tally;
  tally.counts = counts;
  tally.sumc = sumc;
  tally.profit = profit;
  return tally;
}

/// A consistent tally of a cycle of `kazu` tickets with the given counts in
/// board order: winnings from the prize amounts, profit after the cost.
CycleTally tally_of(std::int64_t kazu, std::array<std::int64_t, 9> counts) {
  constexpr std::array<Yen, 9> kAmounts = {500000000, 100000000, 100000, 10000000, 1000000,
                                           100000,    3000,      300,    20000};
  Yen sumc = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) sumc += counts[k] * kAmounts[k];
  return make_tally(counts, sumc, sumc - kazu * 300);
}

/// Writes a whole sheet the way a run does and saves it to `target`.
void write_and_save(std::int64_t cycle, std::int64_t kazu,
                    const std::vector<CycleTally>& rows,
                    const std::filesystem::path& target = kTarget) {
  ResultSheet sheet(target);
  sheet.write_header(cycle, kazu);
  for (const CycleTally& row : rows) sheet.append_cycle(row);
  sheet.save();
}


/// Checks a numeric cell against a whole number: the file holds it with all
/// its digits, also beyond 2^53 where a double would round it.
void expect_whole_number(const XlsxCell& cell, Wide expected) {
  EXPECT_EQ(cell.text, decimal(expected));
  EXPECT_EQ(cell.number, static_cast<double>(expected)) << cell.text;
}

/// Checks the number cell at `reference`: its value and whether it is red.
void expect_number(const XlsxWorkbook& book, const std::string& reference, Wide value,
                   bool red = false) {
  test::expect_cell_holds(book, reference, test::expected_number(value, red));
}

/// Checks that the workbook holds exactly the header block and the given
/// cycle rows, with running profits and red fonts computed on their own.
void expect_sheet(const XlsxWorkbook& book, std::int64_t cycle, std::int64_t kazu,
                  const std::vector<CycleTally>& rows) {
  test::expect_sheet_holds(book, test::expected_sheet(cycle, kazu, rows));
}

class ResultSheetTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch_;
};

struct HeaderCase {
  const char* name;
  std::int64_t cycle;
  std::int64_t kazu;
};

class ResultSheetHeaderTest : public ::testing::TestWithParam<HeaderCase> {
 protected:
  ScratchDirectory scratch_;
};

TEST_P(ResultSheetHeaderTest, HeaderOnlySheetHoldsExactlyTheHeaderBlock) {
  const HeaderCase& c = GetParam();
  write_and_save(c.cycle, c.kazu, {});
  expect_sheet(test::read_xlsx(kTarget), c.cycle, c.kazu, {});
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ResultSheetHeaderTest,
    ::testing::Values(HeaderCase{"Defaults", 300, 100}, HeaderCase{"NoCycle", 0, 100},
                      HeaderCase{"NegativeInputs", -5, -7},
                      HeaderCase{"NoTickets", 1, 0},
                      HeaderCase{"LargestCost", -1, kInt64Max / 300},
                      HeaderCase{"LowestCost", -1, kInt64Min / 300}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST_F(ResultSheetTest, CostThatDoesNotFitIsRefusedAndNothingIsWritten) {
  for (const std::int64_t kazu : {kInt64Max / 300 + 1, kInt64Min / 300 - 1, kInt64Max}) {
    ResultSheet sheet(kTarget);
    EXPECT_THROW(sheet.write_header(1, kazu), std::overflow_error) << kazu;
  }
  EXPECT_TRUE(scratch_.entries().empty());
}

struct RowsCase {
  const char* name;
  std::int64_t kazu;
  std::vector<std::array<std::int64_t, 9>> counts;  ///< one entry per cycle
};

class ResultSheetRowsTest : public ::testing::TestWithParam<RowsCase> {
 protected:
  ScratchDirectory scratch_;
};

TEST_P(ResultSheetRowsTest, RowsCarryTheRunningProfitAndMarkLossesRed) {
  const RowsCase& c = GetParam();
  std::vector<CycleTally> rows;
  for (const auto& counts : c.counts) rows.push_back(tally_of(c.kazu, counts));
  write_and_save(static_cast<std::int64_t>(rows.size()), c.kazu, rows);
  const XlsxWorkbook book = test::read_xlsx(kTarget);
  expect_sheet(book, static_cast<std::int64_t>(rows.size()), c.kazu, rows);
  // The first row's total is its own profit; each later one adds to the above.
  EXPECT_EQ(book.at("M16").integer(), book.at("L16").integer());
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const std::int64_t row = 16 + static_cast<std::int64_t>(k);
    EXPECT_EQ(book.at(cell_reference(row, 13)).integer(),
              book.at(cell_reference(row - 1, 13)).integer() +
                  book.at(cell_reference(row, 12)).integer())
        << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, ResultSheetRowsTest,
    ::testing::Values(
        // 100 tickets, no winner: K16 0 in the default font, L16 and M16 red.
        RowsCase{"SingleLoss", 100, {{0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        // A loss, the first prize, a loss that leaves the total positive (L red,
        // M not), a cycle that breaks even (zeros, not red), every category.
        RowsCase{"LossesAndWins",
                 100,
                 {{0, 0, 0, 0, 0, 0, 2, 3, 0},
                  {1, 0, 0, 0, 0, 0, 0, 11, 0},
                  {0, 0, 0, 0, 0, 0, 0, 0, 0},
                  {0, 0, 0, 0, 0, 0, 10, 0, 0},
                  {1, 1, 1, 1, 1, 1, 1, 1, 1}}},
        // -29700, then +29700: the total comes back to exactly 0, not red.
        RowsCase{"BackToZero", 100, {{0, 0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 19, 9, 0}}},
        // No tickets: zero everywhere, nothing red.
        RowsCase{"NoTickets", 0, {{}, {}, {}}}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return info.param.name; });

TEST_F(ResultSheetTest, RunningProfitBackAtZeroAndZeroProfitsAreNotRed) {
  write_and_save(2, 100, {tally_of(100, {0, 0, 0, 0, 0, 0, 0, 1, 0}),
                          tally_of(100, {0, 0, 0, 0, 0, 0, 19, 9, 0})});
  const XlsxWorkbook book = test::read_xlsx(kTarget);
  expect_number(book, "L16", -29700, true);
  expect_number(book, "M16", -29700, true);
  expect_number(book, "L17", 29700);
  expect_number(book, "M17", 0);
}

TEST_F(ResultSheetTest, SingleLosingCycleIsRedInLAndMButNotK) {
  const std::vector<CycleTally> rows = {tally_of(100, {})};
  write_and_save(1, 100, rows);
  const XlsxWorkbook book = test::read_xlsx(kTarget);
  expect_sheet(book, 1, 100, rows);
  expect_number(book, "K16", 0);
  expect_number(book, "L16", -30000, true);
  expect_number(book, "M16", -30000, true);
}

TEST_F(ResultSheetTest, SeededRandomRowsMatchASumKeptAside) {
  std::mt19937_64 engine(20240615);
  std::uniform_int_distribution<std::int64_t> count(0, 50);
  std::uniform_int_distribution<std::int64_t> profit(-2000000000, 1000000000);
  std::vector<CycleTally> rows;
  for (int k = 0; k < 700; ++k) {
    std::array<std::int64_t, 9> counts;
    for (auto& c : counts) c = count(engine);
    const Yen own_profit = profit(engine);
    rows.push_back(make_tally(counts, own_profit + 30000, own_profit));
  }
  write_and_save(700, 100, rows);
  expect_sheet(test::read_xlsx(kTarget), 700, 100, rows);
}

TEST_F(ResultSheetTest, RunningProfitBeyond64BitsDoesNotWrap) {
  constexpr int kRows = 5;
  std::vector<CycleTally> rows;
  for (int k = 0; k < kRows; ++k) rows.push_back(make_tally({}, 0, kInt64Min));
  rows.push_back(make_tally({}, kInt64Max, kInt64Max));
  write_and_save(kRows + 1, 1, rows);
  const XlsxWorkbook book = test::read_xlsx(kTarget);
  expect_sheet(book, kRows + 1, 1, rows);

  Wide running = 0;
  for (int k = 0; k < kRows + 1; ++k) {
    const std::int64_t row = 16 + k;
    SCOPED_TRACE("row " + std::to_string(row));
    running += rows[k].profit;
    const XlsxCell& own = book.at(cell_reference(row, 12));
    const XlsxCell& total = book.at(cell_reference(row, 13));
    ASSERT_TRUE(own.is_number());
    expect_whole_number(own, rows[k].profit);
    EXPECT_EQ(own.font_color, rows[k].profit < 0 ? kRed : "");
    ASSERT_TRUE(total.is_number());
    expect_whole_number(total, running);
    EXPECT_LT(total.number, 0.0);
    EXPECT_EQ(total.font_color, kRed);
  }
  // From the second row on the total lies below the 64-bit range.
  EXPECT_LT(book.at("M17").number, -1.8e19);
  EXPECT_LT(book.at("M20").number, -4.6e19);
}

TEST_F(ResultSheetTest, NothingIsWrittenBeforeSave) {
  write_file("output.xlsx", "an earlier result");
  {
    ResultSheet sheet(kTarget);
    sheet.write_header(2, 100);
    sheet.append_cycle(make_tally({}, 0, -30000));
    EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
    sheet.append_cycle(make_tally({}, 0, -30000));
    EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
    EXPECT_EQ(file_content("output.xlsx"), "an earlier result");
  }
  // Dropped without save: the earlier file stays byte for byte.
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "an earlier result");
}

TEST_F(ResultSheetTest, DroppingAnUnsavedSheetLeavesNoFile) {
  { ResultSheet sheet(kTarget); }
  {
    ResultSheet sheet(kTarget);
    sheet.write_header(1, 100);
  }
  {
    ResultSheet sheet(kTarget);
    sheet.write_header(1, 100);
    sheet.append_cycle(make_tally({}, 0, -30000));
  }
  EXPECT_TRUE(scratch_.entries().empty());
}

TEST_F(ResultSheetTest, SaveReplacesAnEarlierFileWhole) {
  write_file("output.xlsx", std::string(3000000, 'x'));
  const std::vector<CycleTally> first = {make_tally({}, 0, -30000), make_tally({}, 0, -30000),
                                         make_tally({}, 0, -30000)};
  write_and_save(3, 100, first);
  expect_sheet(test::read_xlsx(kTarget), 3, 100, first);
  const std::vector<CycleTally> second = {make_tally({0, 0, 0, 0, 0, 0, 0, 1, 0}, 300, 0)};
  write_and_save(1, 1, second);
  expect_sheet(test::read_xlsx(kTarget), 1, 1, second);
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
}

TEST_F(ResultSheetTest, SavedFileHasTheUsualPermissions) {
  const mode_t previous_mask = ::umask(027);
  write_and_save(0, 100, {});
  ::umask(previous_mask);
  EXPECT_EQ(std::filesystem::status(kTarget).permissions(), std::filesystem::perms(0640));
}

TEST_F(ResultSheetTest, TargetThatIsADirectoryIsRefusedBeforeAnythingIsWritten) {
  std::filesystem::create_directory("output.xlsx");
  write_file("output.xlsx/inside.txt", "untouched");
  try {
    ResultSheet sheet(kTarget);
    FAIL() << "a sheet was begun for a directory";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot save \"./output.xlsx\": it is a folder, not a file");
  }
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(scratch_.entries("output.xlsx"), std::set<std::string>{"inside.txt"});
  EXPECT_EQ(file_content("output.xlsx/inside.txt"), "untouched");
}

TEST_F(ResultSheetTest, TargetInAMissingDirectoryNamesTheFileAndTheReason) {
  try {
    ResultSheet sheet("missing/output.xlsx");
    FAIL() << "a sheet was begun in a missing directory";
  } catch (const SaveFailure& error) {
    EXPECT_STREQ(error.what(),
                 "Cannot save \"missing/output.xlsx\": its folder \"missing\" does not exist");
    EXPECT_EQ(error.parts().problem, SaveProblem::kFolderGone);
  }
  EXPECT_TRUE(scratch_.entries().empty());
}

TEST_F(ResultSheetTest, ReadOnlyEarlierFileIsRefusedAndKept) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  write_file("output.xlsx", "earlier");
  std::filesystem::permissions("output.xlsx", std::filesystem::perms(0444));
  try {
    ResultSheet sheet(kTarget);
    ADD_FAILURE() << "a sheet was begun over a read-only file";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("read-only"), std::string::npos) << error.what();
  }
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
}

TEST_F(ResultSheetTest, SymlinkedTargetKeepsTheLinkAndReplacesWhatItPointsTo) {
  std::filesystem::create_directory("results");
  write_file("results/latest.xlsx", "earlier");
  std::filesystem::create_symlink("results/latest.xlsx", "output.xlsx");
  const std::vector<CycleTally> rows = {make_tally({}, 0, -30000)};
  write_and_save(1, 100, rows);
  EXPECT_TRUE(std::filesystem::is_symlink("output.xlsx"));
  EXPECT_EQ(std::filesystem::read_symlink("output.xlsx"), "results/latest.xlsx");
  expect_sheet(test::read_xlsx("results/latest.xlsx"), 1, 100, rows);
  EXPECT_EQ(scratch_.entries("results"), std::set<std::string>{"latest.xlsx"});
}

/// What saving 200,000 cycles to `target` comes to in a child process whose
/// files may not grow beyond 1 MiB, as on a disk that runs full:
/// "exception: <what()>" when the save fails, as outcome_of() tells it.
std::string save_under_file_size_limit(const std::filesystem::path& target, bool unprivileged) {
  return test::outcome_in_child(
      [target] {
        std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
        const rlimit limit{1 << 20, 1 << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit set");
        ResultSheet sheet(target);
        sheet.write_header(200000, 100);
        for (std::int64_t i = 1; i <= 200000; ++i) sheet.append_cycle(make_tally({}, 0, -30000));
        sheet.save();
        return std::string("saved");
      },
      {.unprivileged = unprivileged, .seconds = 60});
}

TEST_F(ResultSheetTest, DiskThatRunsFullWhileRowsStreamLeavesTheEarlierFile) {
  // The rows stream into the new file as the cycles are drawn; a write that
  // fails half-way must end the run, not save a truncated sheet.
  write_file("output.xlsx", "earlier");
  EXPECT_EQ(save_under_file_size_limit(kTarget, false),
            "exception: Cannot save \"./output.xlsx\": File too large");
  EXPECT_EQ(file_content("output.xlsx"), "earlier");
  EXPECT_EQ(scratch_.entries(), std::set<std::string>{"output.xlsx"});
}

TEST_F(ResultSheetTest, AFailureWhileOverwritingInPlaceSaysTheEarlierFileIsNowIncomplete) {
  // The folder takes no new file from the user who saves, so the writable
  // earlier file is overwritten in place; the file-size limit stops the run.
  ASSERT_EQ(::chmod(scratch_.path().c_str(), 0777), 0);
  std::filesystem::create_directory("locked");
  write_file("locked/output.xlsx", "earlier");
  ASSERT_EQ(::chmod("locked/output.xlsx", 0666), 0);
  ASSERT_EQ(::chmod("locked", 0555), 0);
  const std::string outcome = save_under_file_size_limit("locked/output.xlsx", true);
  ASSERT_EQ(::chmod("locked", 0755), 0);

  EXPECT_EQ(outcome,
            "exception: Cannot save \"locked/output.xlsx\": File too large; the earlier "
            "\"locked/output.xlsx\" was already overwritten in place (its folder takes no new "
            "files) and is now incomplete");
  EXPECT_EQ(scratch_.entries("locked"), std::set<std::string>{"output.xlsx"});
  EXPECT_NE(file_content("locked/output.xlsx"), "earlier");
}

}  // namespace
}  // namespace harvolin
