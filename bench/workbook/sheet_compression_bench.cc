// The largest run's worksheet without its draw.
//
// BM_SheetCompression: its text alone compressed by each encoder the
// program has: zlib at its fastest and its default level, and the program's
// own told no rows, so that every byte goes through its tables' search. The
// sheet is the one a run of 1,048,561 cycles of 100 tickets writes (seeded),
// handed over in the pieces WorkbookStream hands over. Counters: the
// compressed size, and whether zlib's inflate gives the sheet back byte for
// byte (checked once after the timing; 1 when it does).
//
// BM_SheetWriting: the same cycles' counts, drawn beforehand, written into
// a workbook as a run writes them: the rows' text, their deflate told the
// rows by the stream, the zip, the file. Counter: the file's size.
//
// Run last: they hold the whole sheet, some 430 MB, or the counts in memory.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run/calculation_run.h"
#include "simulation/cycle_draw.h"
#include "simulation/random_engine.h"
#include "support/fake_run_host.h"
#include "support/scratch_directory.h"
#include "support/xlsx_reader.h"
#include "deflate/record_deflate.h"
#include "workbook/result_sheet.h"
#include "workbook/workbook_package.h"
#include "workbook/zlib_deflate.h"

namespace {

using harvolin::DeflateEncoder;
using harvolin::DeflateSink;

/// How WorkbookStream hands its text to the zip.
constexpr std::size_t kPieceSize = 128 * 1024;

/// The worksheet of the largest run, written once.
const std::string& largest_sheet() {
  static const std::string sheet = [] {
    harvolin::test::ScratchDirectory directory;
    harvolin::test::FakeRunHost host("1048561", "100");
    std::ostringstream out;
    harvolin::RandomEngine engine(20261215);
    const auto path = directory.path() / "output.xlsx";
    harvolin::run_calculation(host, out, engine, path);
    return harvolin::test::read_xlsx_part(path, std::string(harvolin::kWorksheetPartName));
  }();
  return sheet;
}

/// Counts what it is given, or keeps it too.
class MeasuringSink final : public DeflateSink {
 public:
  explicit MeasuringSink(bool keep) : keep_(keep) {}
  void take(std::string_view compressed) override {
    size += compressed.size();
    if (keep_) kept.append(compressed);
  }
  std::uint64_t size = 0;
  std::string kept;

 private:
  bool keep_;
};

void compress_sheet(DeflateEncoder& encoder, const std::string& sheet, MeasuringSink& sink) {
  encoder.start(sink);
  for (std::size_t at = 0; at < sheet.size(); at += kPieceSize) {
    encoder.compress(std::string_view(sheet).substr(at, kPieceSize));
  }
  encoder.finish();
}

/// Whether `deflated` inflates to exactly `sheet`, compared as it comes.
bool inflates_to(const std::string& deflated, const std::string& sheet) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  auto out = std::make_unique<char[]>(kPieceSize);
  std::size_t compared = 0;
  bool same = true;
  int result = Z_OK;
  while (same && result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(out.get());
    stream.avail_out = kPieceSize;
    result = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = kPieceSize - stream.avail_out;
    same = compared + produced <= sheet.size() &&
           std::string_view(out.get(), produced) == std::string_view(sheet).substr(compared, produced);
    compared += produced;
  }
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0 && compared == sheet.size();
  inflateEnd(&stream);
  return same && whole;
}

/// The encoders compared: zlib's levels, then as -1 the program's own told
/// no rows (its tables' search at every step, digits alike in contexts, as
/// the sheet's encoder has them). Told the rows, as the sheet stream tells
/// them, it is measured by BM_SheetWriting.
std::unique_ptr<DeflateEncoder> make_encoder(std::int64_t level) {
  if (level < 0) return std::make_unique<harvolin::RecordDeflate>(harvolin::AlikeBytes{'0', 10});
  return std::make_unique<harvolin::ZlibDeflate>(static_cast<int>(level));
}

void BM_SheetCompression(benchmark::State& state) {
  const std::string& sheet = largest_sheet();
  const auto encoder = make_encoder(state.range(0));
  std::uint64_t compressed = 0;
  for (auto _ : state) {
    MeasuringSink sink(false);
    compress_sheet(*encoder, sheet, sink);
    compressed = sink.size;
  }
  MeasuringSink check(true);
  compress_sheet(*encoder, sheet, check);
  state.SetLabel(state.range(0) < 0 ? "RecordDeflate, no rows told" : "zlib level " + std::to_string(state.range(0)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sheet.size()));
  state.counters["file_MB"] = static_cast<double>(compressed) / 1e6;
  const bool round_trip = inflates_to(check.kept, sheet);
  state.counters["round_trip"] = round_trip ? 1 : 0;
  if (!round_trip) state.SkipWithError("the sheet does not inflate back");
}

/// The counts of the largest run's cycles, drawn once (seeded).
const std::vector<harvolin::CycleTally>& largest_run_tallies() {
  static const std::vector<harvolin::CycleTally> tallies = [] {
    constexpr std::int64_t kCycles = 1048561;
    std::vector<harvolin::CycleTally> drawn;
    drawn.reserve(kCycles);
    harvolin::CycleDraw draw(100);
    harvolin::RandomEngine engine(20261215);
    for (std::int64_t cycle = 0; cycle < kCycles; ++cycle) drawn.push_back(draw.next(engine));
    return drawn;
  }();
  return tallies;
}

void BM_SheetWriting(benchmark::State& state) {
  const std::vector<harvolin::CycleTally>& tallies = largest_run_tallies();
  harvolin::test::ScratchDirectory directory;
  const auto path = directory.path() / "output.xlsx";
  for (auto _ : state) {
    harvolin::ResultSheet sheet(path);
    sheet.write_header(static_cast<std::int64_t>(tallies.size()), 100);
    for (const harvolin::CycleTally& tally : tallies) sheet.append_cycle(tally);
    sheet.save();
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

BENCHMARK(BM_SheetWriting)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SheetCompression)->Arg(-1)->Arg(1)->Arg(6)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
