#include "workbook/row_deflate.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "deflate/record_deflate.h"
#include "simulation/cycle_draw.h"
#include "simulation/random_engine.h"
#include "support/deflate_round_trip.h"
#include "support/scratch_directory.h"
#include "workbook/result_sheet.h"
#include "workbook/workbook_package.h"
#include "workbook/zlib_deflate.h"

namespace harvolin {
namespace {

using test::CollectingSink;
using test::inflate_all;

/// `input` deflated by `encoder`, handed over in pieces of 1 to `max_piece`
/// bytes drawn from a generator seeded with `seed`.
std::string deflate_in_pieces(DeflateEncoder& encoder, const std::string& input,
                              std::size_t max_piece, std::uint64_t seed = 1) {
  CollectingSink sink;
  encoder.start(sink);
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<std::size_t> piece(1, max_piece);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t size = std::min(piece(engine), input.size() - at);
    encoder.compress(std::string_view(input).substr(at, size));
    at += size;
  }
  encoder.finish();
  return sink.bytes;
}

std::string deflate_whole(DeflateEncoder& encoder, const std::string& input) {
  return deflate_in_pieces(encoder, input, std::max<std::size_t>(input.size(), 1));
}

/// The worksheet's text as the program writes it: a ResultSheet of `cycles`
/// cycles of 100 tickets drawn from a generator seeded with `seed`, saved,
/// and its sheet entry inflated from the file.
std::string written_sheet(std::int64_t cycles, std::uint64_t seed) {
  constexpr std::int64_t kTickets = 100;
  test::ScratchDirectory directory;
  const std::filesystem::path path = directory.path() / "output.xlsx";
  {
    ResultSheet sheet(path);
    sheet.write_header(cycles, kTickets);
    CycleDraw draw(kTickets);
    RandomEngine engine(seed);
    for (std::int64_t cycle = 0; cycle < cycles; ++cycle) sheet.append_cycle(draw.next(engine));
    sheet.save();
  }
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The entry's local header: its name 30 bytes in, its data after the name
  // and the extra field, whose sizes stand 26 and 28 bytes in.
  const std::size_t name = bytes.find(kWorksheetPartName);
  if (name == std::string::npos || name < 30) throw std::runtime_error("no sheet entry");
  const std::size_t header = name - 30;
  const auto field = [&](std::size_t offset) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[header + offset])) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[header + offset + 1])) << 8;
  };
  if (bytes.compare(header, 4, "PK\x03\x04") != 0) throw std::runtime_error("no local header");
  std::size_t left = 0;  // the entry is followed by the rest of the zip
  const std::size_t data = name + field(26) + field(28);
  return test::inflate_stream(std::string_view(bytes).substr(data), left);
}

/// The part of a written sheet before its first cycle's row: the XML
/// declaration, the worksheet's start, rows 2 to 15.
std::string header_block(const std::string& sheet) {
  return sheet.substr(0, sheet.find("<row r=\"16\""));
}

std::string random_bytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(engine));
  return bytes;
}

/// One row of `cells` cells, wider than the window when there are enough.
std::string wide_row(int cells) {
  std::string row = "<row r=\"16\">";
  for (int cell = 1; cell <= cells; ++cell) {
    row += "<c r=\"" + std::to_string(cell) + "\"><v>" + std::to_string(cell * 7 % 1000) +
           "</v></c>";
  }
  return row + "</row>";
}

/// Rows of the same bytes but for the length of their filler, so that the
/// copy of each from the one before runs on over the rows' ends and its
/// length falls on every side of the longest copy deflate can tell.
std::string rows_copied_across_their_ends() {
  std::string rows;
  for (int filler = 240; filler < 270; ++filler) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      rows += "<row r=\"7\"><c r=\"A7\"><v>" + std::string(filler, '5') + "</v></c></row>";
    }
  }
  return rows;
}

struct Input {
  const char* name;
  std::string bytes;
};

/// The inputs every encoder must carry through whole.
std::vector<Input> inputs() {
  constexpr std::size_t kFirstBlock = RowDeflate::kWindowSize + RowDeflate::kBlockSize;
  // Some 420 bytes a row: more than the longest input below takes.
  const std::string rows = written_sheet(4500, 20261215);
  if (rows.size() < kFirstBlock + 2 * RowDeflate::kBlockSize + 1) {
    throw std::logic_error("the written sheet is too short for the inputs");
  }
  std::vector<Input> inputs = {
      {"empty", ""},
      {"one byte", "<"},
      {"one NUL byte", std::string(1, '\0')},
      {"a few bytes above 143, which the fixed code writes in 9 bits", "\xff\x90\xe3\x81"},
      {"the header block of a sheet", header_block(rows)},
      {"a sheet's header and rows with growing numbers", rows},
      {"a row wider than the window", wide_row(8000)},
      {"random bytes", random_bytes(600'000, 7)},
      {"a long run of one byte", std::string(700'000, 'a')},
      {"a long run of NUL bytes", std::string(300'000, '\0')},
      {"rows that begin at the first byte with digits right after their start",
       "<row 1<row 12<row A1<row 9B22<row Z<row 10"},
      {"rows copied from the row before across their ends", rows_copied_across_their_ends()},
      {"runs and rows and noise in turn",
       std::string(40'000, 'x') + rows.substr(0, 100'000) + random_bytes(50'000, 8) +
           std::string(5, 'y') + rows.substr(100'000, 70'000)},
  };
  // Ends on, just before and just after the blocks' boundaries.
  for (const std::size_t boundary :
       {RowDeflate::kBlockSize, kFirstBlock, kFirstBlock + RowDeflate::kBlockSize,
        kFirstBlock + 2 * RowDeflate::kBlockSize}) {
    for (const std::size_t size : {boundary - 1, boundary, boundary + 1}) {
      inputs.push_back({"rows ending at a block boundary, give or take a byte",
                        rows.substr(0, size)});
      inputs.push_back({"random bytes ending at a block boundary, give or take a byte",
                        random_bytes(size, size)});
    }
  }
  return inputs;
}

TEST(RowDeflate, EveryInputInflatesBackByteForByte) {
  RowDeflate encoder;
  for (const Input& input : inputs()) {
    SCOPED_TRACE(std::string(input.name) + ", " + std::to_string(input.bytes.size()) + " bytes");
    const std::string deflated = deflate_whole(encoder, input.bytes);
    EXPECT_TRUE(inflate_all(deflated) == input.bytes) << "the inflated bytes differ";
  }
}

TEST(RowDeflate, OutputDependsOnTheBytesNotOnThePiecesTheyComeIn) {
  RowDeflate whole_encoder;
  RowDeflate piece_encoder;
  for (const Input& input : inputs()) {
    SCOPED_TRACE(std::string(input.name) + ", " + std::to_string(input.bytes.size()) + " bytes");
    const std::string whole = deflate_whole(whole_encoder, input.bytes);
    for (const std::size_t max_piece : {std::size_t{1}, std::size_t{7}, std::size_t{4099},
                                        std::size_t{300'007}}) {
      if (max_piece == 1 && input.bytes.size() > 200'000) continue;  // slow, and no news
      EXPECT_TRUE(deflate_in_pieces(piece_encoder, input.bytes, max_piece, max_piece) == whole)
          << "pieces of up to " << max_piece << " bytes";
    }
  }
}

TEST(RowDeflate, EachStreamStartsAfresh) {
  // An encoder that has written streams before, or given one up halfway,
  // writes the next exactly as a new one does.
  const std::string rows = written_sheet(1000, 3);
  RowDeflate fresh;
  const std::string expected = deflate_whole(fresh, rows);

  RowDeflate used;
  deflate_whole(used, random_bytes(500'000, 4));
  CollectingSink abandoned;
  used.start(abandoned);
  used.compress(written_sheet(600, 5));
  EXPECT_TRUE(deflate_whole(used, rows) == expected);
}

TEST(RowDeflate, RandomBytesGrowByNoMoreThanTheStoredBlocksFrame) {
  // Bytes with nothing to find go out stored: 5 bytes a block of up to
  // 65,535 and the padding to a byte.
  const std::string noise = random_bytes(1'000'000, 9);
  RowDeflate encoder;
  const std::string deflated = deflate_whole(encoder, noise);
  EXPECT_LE(deflated.size(), noise.size() + 5 * (noise.size() / 65535 + 8) + 1);
}

TEST(RowDeflate, SheetRowsComeOutSmallerThanFromZlibsDefaultLevel) {
  // The copies the rows hold are found: the whole point of the encoder.
  const std::string sheet = written_sheet(10'000, 11);
  RowDeflate rows_encoder;
  ZlibDeflate zlib_encoder(6);
  const std::string by_rows = deflate_whole(rows_encoder, sheet);
  const std::string by_zlib = deflate_whole(zlib_encoder, sheet);
  EXPECT_LT(by_rows.size(), by_zlib.size());
  EXPECT_TRUE(inflate_all(by_rows) == sheet);
}

TEST(RowDeflate, TheRowWalkCoversASheetsRowsAndSavesTheirSearches) {
  // What the walk buys is speed: searches it need not make. A walk that
  // never finds a row, or stops at every row's start, still writes a
  // correct stream of nearly the same size, so only its counts tell.
  const std::string sheet = written_sheet(5000, 13);
  RowDeflate rows_encoder;
  RecordDeflate searching_encoder(
      std::make_unique<test::NoRecordRule>(SheetRowRule().alike_in_context()));
  deflate_whole(rows_encoder, sheet);
  deflate_whole(searching_encoder, sheet);
  const RecordDeflateStatistics& walked = rows_encoder.statistics();
  const RecordDeflateStatistics& searched = searching_encoder.statistics();
  ASSERT_EQ(walked.bytes, sheet.size());
  // Every row after the first is walked beside the one before, over nearly
  // all its bytes: the header block and the sheet's end are the rest.
  EXPECT_GE(walked.records_followed, 5000u);
  EXPECT_GT(walked.bytes_followed, sheet.size() * 95 / 100);
  // It searches a few places per row, a tenth of the searches of the tables
  // alone on the same sheet.
  EXPECT_LT(walked.searches * 4, searched.searches);
  EXPECT_EQ(searched.bytes_followed, 0u);
}

TEST(RowDeflate, CompressingOutsideAStreamIsAMistake) {
  RowDeflate encoder;
  EXPECT_THROW(encoder.compress("x"), std::logic_error);
  EXPECT_THROW(encoder.finish(), std::logic_error);
  CollectingSink sink;
  encoder.start(sink);
  encoder.finish();
  EXPECT_THROW(encoder.compress("x"), std::logic_error);
  EXPECT_EQ(inflate_all(sink.bytes), "");
}

}  // namespace
}  // namespace harvolin
