// The largest run's worksheet, compressed as the program compresses it,
// must stay the same bytes for the same seed: a change to the sheet's
// encoder or writer that is meant to keep its output (a move, a tidying, a
// check added) shows here when it does not. The cycles' counts come from a
// generator of the test's own, so that a change to how the simulation
// draws them leaves the sheet as it is. The figures were recorded from the
// program's output for this seed; a change meant to alter the output
// records them anew, with the figures the failure reports.

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ios>
#include <random>
#include <string>

#include "simulation/cycle_tally.h"
#include "support/scratch_directory.h"
#include "support/xlsx_reader.h"
#include "workbook/result_sheet.h"
#include "workbook/workbook_package.h"

namespace harvolin {
namespace {

/// The largest run: the most cycles a sheet holds, 100 tickets each.
constexpr std::int64_t kCycles = 1048561;
constexpr std::int64_t kTickets = 100;
constexpr std::uint64_t kSeed = 20261215;

/// The CRC-32 and size of a stored entry's compressed bytes.
struct StoredEntry {
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

/// The sheet entry's compressed bytes as the program wrote them for this
/// seed when the figures were recorded.
constexpr StoredEntry kRecorded = {0xEDD3F462, 48'104'044};

/// Writes the run's workbook at `path` as a run does, with counts of about
/// the sizes 100 tickets win: mostly sixth and fifth prizes, now and then a
/// fourth, the rest rare.
void write_largest_run(const std::filesystem::path& path) {
  ResultSheet sheet(path);
  sheet.write_header(kCycles, kTickets);
  std::mt19937_64 engine(kSeed);
  std::poisson_distribution<std::int64_t> sixth(10.0);
  std::poisson_distribution<std::int64_t> fifth(1.0);
  std::bernoulli_distribution fourth(0.01);
  std::bernoulli_distribution rare(0.0001);
  // Each category's amount in yen, in board order.
  constexpr std::int64_t kAmounts[] = {500'000'000, 100'000'000, 100'000, 10'000'000,
                                       1'000'000,   100'000,     3'000,   300,     20'000};
  for (std::int64_t cycle = 0; cycle < kCycles; ++cycle) {
    CycleTally tally;
    tally.counts = {rare(engine), rare(engine), rare(engine), rare(engine), rare(engine),
                    fourth(engine), fifth(engine), sixth(engine), rare(engine)};
    for (std::size_t category = 0; category < tally.counts.size(); ++category) {
      tally.sumc += tally.counts[category] * kAmounts[category];
    }
    tally.profit = tally.sumc - kTickets * 300;
    sheet.append_cycle(tally);
  }
  sheet.save();
}

/// The CRC-32 and size of entry `name` of the zip at `path`, as stored.
StoredEntry stored_entry(const std::filesystem::path& path, const std::string& name) {
  const std::string bytes = test::read_stored_xlsx_part(path, name);
  const auto crc = crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  return {static_cast<std::uint32_t>(crc), bytes.size()};
}

TEST(LargestSheetTest, CompressesToTheSameBytesForTheSameSeed) {
  test::ScratchDirectory directory;
  const auto path = directory.path() / "output.xlsx";
  write_largest_run(path);
  const StoredEntry sheet = stored_entry(path, std::string(kWorksheetPartName));
  EXPECT_EQ(sheet.size, kRecorded.size);
  EXPECT_EQ(sheet.crc, kRecorded.crc) << std::hex << std::showbase << sheet.crc;
}

}  // namespace
}  // namespace harvolin
