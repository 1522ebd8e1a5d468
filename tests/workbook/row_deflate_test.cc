#include "workbook/row_deflate.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/zlib_deflate.h"

namespace harvolin {
namespace {

/// Collects a stream's compressed bytes.
class CollectingSink final : public DeflateSink {
 public:
  void take(std::string_view compressed) override { bytes.append(compressed); }
  std::string bytes;
};

/// `deflated` inflated by zlib, which must find exactly one whole raw
/// deflate stream in it.
std::string inflate_all(const std::string& deflated) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
  std::string inflated;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  int result = Z_OK;
  while (result == Z_OK) {
    char out[65536];
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = sizeof out;
    result = inflate(&stream, Z_NO_FLUSH);
    inflated.append(out, sizeof out - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  const uInt left = stream.avail_in;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    throw std::runtime_error("zlib does not read the stream: " + std::to_string(result));
  }
  if (left != 0) throw std::runtime_error(std::to_string(left) + " bytes after the stream's end");
  return inflated;
}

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

/// The header block of a sheet as the program writes it: the XML
/// declaration, the worksheet's start, rows 2 to 15.
const std::string kSheetHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>"
    "<row r=\"2\">"
    "<c r=\"A2\" t=\"inlineStr\"><is><t>*****当選組/番号*****</t></is></c>"
    "<c r=\"K2\" t=\"inlineStr\"><is><t>サイクル：</t></is></c>"
    "<c r=\"M2\"><v>1048561</v></c></row>"
    "<row r=\"3\">"
    "<c r=\"A3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">1等           5億円    87組 149150番</t></is></c>"
    "<c r=\"K3\" t=\"inlineStr\"><is><t>1サイクルの枚数：</t></is></c>"
    "<c r=\"M3\"><v>100</v></c></row>"
    "<row r=\"4\">"
    "<c r=\"A4\" t=\"inlineStr\"><is><t xml:space=\"preserve\">1等の前後賞   1億円    1等の前後の番号</t></is></c>"
    "<c r=\"K4\" t=\"inlineStr\"><is><t>1サイクルの金額：</t></is></c>"
    "<c r=\"M4\"><v>30000</v></c></row>"
    "<row r=\"5\">"
    "<c r=\"A5\" t=\"inlineStr\"><is><t xml:space=\"preserve\">1等の組違い賞 10万円   1等の組違い同番号</t></is></c></row>"
    "<row r=\"6\">"
    "<c r=\"A6\" t=\"inlineStr\"><is><t xml:space=\"preserve\">2等           1000万円 34組 124909番/51組 149111番</t></is></c></row>"
    "<row r=\"7\">"
    "<c r=\"A7\" t=\"inlineStr\"><is><t xml:space=\"preserve\">3等           100万円  組下1桁:0, 164383番</t></is></c></row>"
    "<row r=\"8\">"
    "<c r=\"A8\" t=\"inlineStr\"><is><t xml:space=\"preserve\">4等           10万円   各組共通 121328番/190081番/179041番</t></is></c></row>"
    "<row r=\"9\">"
    "<c r=\"A9\" t=\"inlineStr\"><is><t xml:space=\"preserve\">5等           3000円   下2桁:83番</t></is></c></row>"
    "<row r=\"10\">"
    "<c r=\"A10\" t=\"inlineStr\"><is><t xml:space=\"preserve\">6等           300円    下1桁:8番</t></is></c></row>"
    "<row r=\"11\">"
    "<c r=\"A11\" t=\"inlineStr\"><is><t xml:space=\"preserve\">夏祭り賞      2万円    下4桁:2903/下4桁:7201</t></is></c></row>"
    "<row r=\"14\">"
    "<c r=\"B14\" t=\"inlineStr\"><is><t>*****各賞の当選数*****</t></is></c>"
    "<c r=\"K14\" t=\"inlineStr\"><is><t>*****獲得金額/損益*****</t></is></c></row>"
    "<row r=\"15\">"
    "<c r=\"A15\" t=\"inlineStr\"><is><t>Cycle</t></is></c>"
    "<c r=\"B15\" t=\"inlineStr\"><is><t>1等</t></is></c>"
    "<c r=\"C15\" t=\"inlineStr\"><is><t>前後賞</t></is></c>"
    "<c r=\"D15\" t=\"inlineStr\"><is><t>組違い賞</t></is></c>"
    "<c r=\"E15\" t=\"inlineStr\"><is><t>2等</t></is></c>"
    "<c r=\"F15\" t=\"inlineStr\"><is><t>3等</t></is></c>"
    "<c r=\"G15\" t=\"inlineStr\"><is><t>4等</t></is></c>"
    "<c r=\"H15\" t=\"inlineStr\"><is><t>5等</t></is></c>"
    "<c r=\"I15\" t=\"inlineStr\"><is><t>6等</t></is></c>"
    "<c r=\"J15\" t=\"inlineStr\"><is><t>夏祭り賞</t></is></c>"
    "<c r=\"K15\" t=\"inlineStr\"><is><t>獲得金額</t></is></c>"
    "<c r=\"L15\" t=\"inlineStr\"><is><t>単独損益</t></is></c>"
    "<c r=\"M15\" t=\"inlineStr\"><is><t>累積損益</t></is></c></row>";

/// Rows as a run writes them, from row 16 on, until the text has `size`
/// bytes or more: growing row numbers and cycle numbers, small counts,
/// winnings, and a running total in red when it is negative.
std::string sheet_rows(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::poisson_distribution<int> fifth(1.0);
  std::poisson_distribution<int> sixth(10.0);
  std::string rows;
  std::int64_t total = 0;
  for (std::int64_t row = 16; rows.size() < size; ++row) {
    const std::string n = std::to_string(row);
    const std::int64_t counts[] = {0, 0, 0, 0, 0, 0, fifth(engine), sixth(engine), 0};
    const std::int64_t won = counts[6] * 3000 + counts[7] * 300;
    const std::int64_t profit = won - 30000;
    total += profit;
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(row - 15) + "</v></c>";
    for (int column = 0; column < 9; ++column) {
      rows += "<c r=\"" + std::string(1, static_cast<char>('B' + column)) + n + "\"><v>" +
              std::to_string(counts[column]) + "</v></c>";
    }
    rows += "<c r=\"K" + n + "\"><v>" + std::to_string(won) + "</v></c>";
    rows += "<c r=\"L" + n + "\"" + (profit < 0 ? " s=\"1\"" : "") + "><v>" +
            std::to_string(profit) + "</v></c>";
    rows += "<c r=\"M" + n + "\"" + (total < 0 ? " s=\"1\"" : "") + "><v>" +
            std::to_string(total) + "</v></c></row>";
  }
  return rows;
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
  const std::string rows = sheet_rows(3 * kFirstBlock, 20261215);
  std::vector<Input> inputs = {
      {"empty", ""},
      {"one byte", "<"},
      {"one NUL byte", std::string(1, '\0')},
      {"a few bytes above 143, which the fixed code writes in 9 bits", "\xff\x90\xe3\x81"},
      {"the header block of a sheet", kSheetHeader},
      {"a sheet's header and rows with growing numbers", kSheetHeader + rows},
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
  const std::string rows = kSheetHeader + sheet_rows(400'000, 3);
  RowDeflate fresh;
  const std::string expected = deflate_whole(fresh, rows);

  RowDeflate used;
  deflate_whole(used, random_bytes(500'000, 4));
  CollectingSink abandoned;
  used.start(abandoned);
  used.compress(sheet_rows(250'000, 5));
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
  const std::string sheet = kSheetHeader + sheet_rows(4'000'000, 11);
  RowDeflate rows_encoder;
  ZlibDeflate zlib_encoder(6);
  const std::string by_rows = deflate_whole(rows_encoder, sheet);
  const std::string by_zlib = deflate_whole(zlib_encoder, sheet);
  EXPECT_LT(by_rows.size(), by_zlib.size());
  EXPECT_TRUE(inflate_all(by_rows) == sheet);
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
