// The worksheet as the rows' encoder deflates it: the entry a workbook stream
// writes with SheetEncoder::kRows must read back, through zlib's inflate, as
// exactly the text the same stream deflates with zlib, whatever the sheet
// holds, and come out smaller than zlib's default level makes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "deflate/record_deflate.h"
#include "simulation/cycle_draw.h"
#include "simulation/random_engine.h"
#include "support/deflate_round_trip.h"
#include "support/expected_sheet.h"
#include "support/scratch_directory.h"
#include "support/scratch_output_file.h"
#include "support/xlsx_reader.h"
#include "support/zip_layout.h"
#include "workbook/result_sheet.h"
#include "workbook/workbook_package.h"
#include "workbook/workbook_stream.h"
#include "workbook/zlib_deflate.h"

namespace harvolin {
namespace {

using test::CollectingSink;
using test::ExpectedCells;
using test::inflate_all;
using test::ScratchDirectory;
using test::ScratchOutputFile;
using Font = WorkbookStream::Font;
using SheetEncoder = WorkbookStream::SheetEncoder;

const std::filesystem::path kPath = "output.xlsx";
const std::string kSheetPart(kWorksheetPartName);
/// What the stream collects before it hands the sheet's text on: 128 KiB.
constexpr std::size_t kStreamBuffer = 128 * 1024;

/// Fills a workbook stream with rows.
using Fill = std::function<void(WorkbookStream&)>;

/// The sheet's text in the workbook at `path`: its stored bytes inflated by
/// zlib, which must find exactly one whole deflate stream in them. libzip's
/// reading, which checks the entry's CRC-32 and size, must agree.
std::string written_sheet_text(const std::filesystem::path& path) {
  const std::string text = inflate_all(test::read_stored_xlsx_part(path, kSheetPart));
  EXPECT_TRUE(test::read_xlsx_part(path, kSheetPart) == text)
      << "libzip reads another sheet than zlib";
  return text;
}

/// Writes kPath, a workbook whose sheet `fill` fills and `encoder`
/// deflates, and returns the sheet's text read back from it.
std::string write_sheet(const Fill& fill, SheetEncoder encoder) {
  {
    ScratchOutputFile file(kPath);
    WorkbookStream stream(file, "Result", 1, encoder);
    fill(stream);
    stream.finish();
  }
  return written_sheet_text(kPath);
}

/// Checks that the sheet `fill` fills reads back the same deflated by the
/// rows' encoder as by zlib, and that the file is a strict zip.
void expect_rows_write_what_zlib_writes(const Fill& fill) {
  const std::string by_zlib = write_sheet(fill, SheetEncoder::kZlib);
  const std::string by_rows = write_sheet(fill, SheetEncoder::kRows);
  test::expect_exact_zip_layout(kPath);
  ASSERT_EQ(by_rows.size(), by_zlib.size());
  const auto differ = std::mismatch(by_rows.begin(), by_rows.end(), by_zlib.begin());
  EXPECT_TRUE(differ.first == by_rows.end())
      << "the texts differ from byte " << (differ.first - by_rows.begin());
}

/// The cells of `cells` written in the order a stream takes them: row by
/// row, column by column.
Fill fill_with(const ExpectedCells& cells) {
  using Cell = std::tuple<std::int64_t, int, test::ExpectedCell>;
  auto ordered = std::make_shared<std::vector<Cell>>();
  for (const auto& [reference, cell] : cells) {
    const auto [column, row] = test::parse_cell_reference(reference);
    ordered->emplace_back(row, column, cell);
  }
  std::sort(ordered->begin(), ordered->end(), [](const Cell& a, const Cell& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  return [ordered](WorkbookStream& stream) {
    std::int64_t open_row = 0;
    for (const auto& [row, column, cell] : *ordered) {
      if (row != open_row) {
        if (open_row != 0) stream.end_row();
        stream.begin_row(row);
        open_row = row;
      }
      if (cell.is_text) {
        stream.text_cell(column, cell.text);
      } else {
        stream.number_cell(column, cell.number, cell.red ? Font::kRed : Font::kDefault);
      }
    }
    if (open_row != 0) stream.end_row();
  };
}

/// A run's cycles of `kazu` tickets each, drawn as a run draws them.
std::vector<CycleTally> draw_cycles(std::int64_t cycles, std::int64_t kazu, std::uint64_t seed) {
  CycleDraw draw(kazu);
  RandomEngine engine(seed);
  std::vector<CycleTally> tallies;
  tallies.reserve(static_cast<std::size_t>(cycles));
  for (std::int64_t cycle = 0; cycle < cycles; ++cycle) tallies.push_back(draw.next(engine));
  return tallies;
}

/// A number of `digits` digits (1 to 38) drawn from `engine`, its first
/// digit not 0 unless it has one only, negative when `negative`.
WideInteger number_of_width(std::mt19937_64& engine, int digits, bool negative) {
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> first(digits == 1 ? 0 : 1, 9);
  WideInteger value = first(engine);
  for (int i = 1; i < digits; ++i) value = value * 10 + digit(engine);
  return negative ? -value : value;
}

/// Rows whose numbers change width: the row numbers crossing 99 to 100, 999
/// to 1000 and so on up to the last row, each row's cells of widths drawn
/// anew, up to the widest values the stream writes, negative ones red.
Fill rows_of_changing_width(std::uint64_t seed) {
  return [seed](WorkbookStream& stream) {
    std::mt19937_64 engine(seed);
    std::uniform_int_distribution<int> width(1, 38);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<std::int64_t> rows;
    for (std::int64_t row = 1; row <= 12; ++row) rows.push_back(row);
    for (const std::int64_t edge : {100, 1000, 10000, 100000, 1000000}) {
      for (std::int64_t row = edge - 40; row < edge + 40; ++row) rows.push_back(row);
    }
    for (std::int64_t row = WorkbookStream::kMaxRow - 30; row <= WorkbookStream::kMaxRow; ++row) {
      rows.push_back(row);
    }
    __extension__ typedef unsigned __int128 WideUnsigned;
    constexpr WideInteger kWideMax = static_cast<WideInteger>(~WideUnsigned{0} >> 1);
    for (const std::int64_t row : rows) {
      stream.begin_row(row);
      stream.number_cell(1, row);
      for (int column = 2; column <= 13; ++column) {
        const bool negative = percent(engine) < 30;
        const WideInteger value = percent(engine) < 3 ? (negative ? -kWideMax - 1 : kWideMax)
                                                       : number_of_width(engine, width(engine),
                                                                         negative);
        stream.number_cell(column, value, value < 0 ? Font::kRed : Font::kDefault);
      }
      stream.end_row();
    }
  };
}

/// A text of about `size` bytes drawn from pieces that XML escapes, white
/// space of every kind the stream keeps, Japanese and digits; with spaces
/// at its ends when `padded`.
std::string markup_text(std::mt19937_64& engine, std::size_t size, bool padded) {
  static const std::vector<std::string> pieces = {
      "&", "<", ">", "\"", "'", "&amp;", "\t", "\n", " ", "  ", "当せん", "1等", "　",
      "0", "42", "x", "]]>", "</t>", "<row r=\"1\">"};
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::string text = padded ? " " : "";
  while (text.size() < size) text += pieces[piece(engine)];
  if (padded) text += "\t ";
  return text;
}

/// Rows of texts with XML escapes, tabs, line feeds and leading and
/// trailing spaces, alike from row to row but for a few.
Fill rows_of_escaped_texts(std::uint64_t seed) {
  return [seed](WorkbookStream& stream) {
    std::mt19937_64 engine(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<std::string> texts;
    for (int column = 0; column < 6; ++column) {
      texts.push_back(markup_text(engine, 5 + 20 * column, column % 2 == 0));
    }
    for (std::int64_t row = 1; row <= 2000; ++row) {
      stream.begin_row(row);
      for (int column = 1; column <= 6; ++column) {
        std::string& text = texts[static_cast<std::size_t>(column - 1)];
        if (percent(engine) < 20) text = markup_text(engine, 5 + 20 * column, percent(engine) < 50);
        stream.text_cell(column, text);
      }
      stream.number_cell(7, row * 37);
      stream.end_row();
    }
  };
}

/// Rows of one text cell of `size` bytes, wider than the window and than
/// the stream's buffer: the same text from row to row, but for a few ASCII
/// bytes changed at places drawn anew, and now and then a new text; every other
/// text is all escapes, which the stream writes five times as long.
Fill rows_of_long_texts(std::size_t size, std::uint64_t seed) {
  return [size, seed](WorkbookStream& stream) {
    std::mt19937_64 engine(seed);
    std::uniform_int_distribution<std::size_t> place(0, size - 1);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string text = markup_text(engine, size, true);
    for (std::int64_t row = 1; row <= 12; ++row) {
      for (int change = 0; change < 3; ++change) {
        char& byte = text[place(engine)];
        if (static_cast<unsigned char>(byte) < 0x80) byte = static_cast<char>(letter(engine));
      }
      if (row % 5 == 0) text = markup_text(engine, size, false);
      stream.begin_row(row);
      stream.number_cell(1, row);
      stream.text_cell(2, row % 2 == 0 ? text : std::string(size / 5, '&'));
      stream.text_cell(3, "end");
      stream.end_row();
    }
  };
}

/// Rows of `cells` number cells each, far wider than the window when there
/// are a few thousand: values drawn from a few widths, mostly as in the row
/// before.
Fill rows_of_many_cells(int rows, int cells, std::uint64_t seed) {
  return [rows, cells, seed](WorkbookStream& stream) {
    std::mt19937_64 engine(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::int64_t> value(-99999, 999999);
    std::vector<std::int64_t> values(static_cast<std::size_t>(cells));
    for (std::int64_t row = 1; row <= rows; ++row) {
      stream.begin_row(row);
      for (int column = 1; column <= cells; ++column) {
        std::int64_t& v = values[static_cast<std::size_t>(column - 1)];
        if (row == 1 || percent(engine) < 10) v = value(engine);
        stream.number_cell(column, v, v < 0 ? Font::kRed : Font::kDefault);
      }
      stream.end_row();
    }
  };
}

/// Rows of the same text but for its length, so that the copy of each from
/// the one before runs on over the rows' ends and its length falls on every
/// side of the longest copy deflate can tell (258).
void rows_copied_across_their_ends(WorkbookStream& stream) {
  std::int64_t row = 1;
  for (std::size_t filler = 240; filler < 270; ++filler) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      stream.begin_row(row++);
      stream.text_cell(1, std::string(filler, '5'));
      stream.end_row();
    }
  }
}

TEST(SheetDeflate, RowsEncoderWritesTheSheetZlibWrites) {
  // A run's own sheet is checked through ResultSheet below; these are the
  // other sheets a stream can be given.
  ScratchDirectory scratch;
  const struct {
    const char* name;
    Fill fill;
  } sheets[] = {
      {"no rows at all", [](WorkbookStream&) {}},
      {"one empty row",
       [](WorkbookStream& stream) {
         stream.begin_row(1);
         stream.end_row();
       }},
      {"row numbers and values that change width", rows_of_changing_width(41)},
      {"texts with escapes, tabs, line feeds and spaces at their ends",
       rows_of_escaped_texts(43)},
      {"texts wider than the window", rows_of_long_texts(40'000, 47)},
      {"texts longer than the stream's buffer", rows_of_long_texts(300'000, 53)},
      {"rows wider than the window", rows_of_many_cells(30, 4000, 59)},
      {"rows copied from the row before across their ends", rows_copied_across_their_ends},
  };
  for (const auto& sheet : sheets) {
    SCOPED_TRACE(sheet.name);
    expect_rows_write_what_zlib_writes(sheet.fill);
  }
}

/// The rows of a run of `cycles` cycles of 100 tickets, then a row of a
/// text of `pad` bytes, then `rows_after` rows of three numbers.
Fill padded_run(std::size_t pad, std::int64_t cycles, std::int64_t rows_after) {
  const Fill fill_run = fill_with(test::expected_sheet(cycles, 100, draw_cycles(cycles, 100, 61)));
  return [=](WorkbookStream& stream) {
    fill_run(stream);
    std::int64_t row = 16 + cycles;
    stream.begin_row(row);
    stream.text_cell(1, std::string(pad, 'p'));
    stream.end_row();
    for (std::int64_t i = 0; i < rows_after; ++i) {
      stream.begin_row(++row);
      stream.number_cell(1, i);
      stream.number_cell(2, (i * 7919) % 1000);
      stream.number_cell(12, -(i * 104729) % 100000, Font::kRed);
      stream.end_row();
    }
  };
}

TEST(SheetDeflate, SheetsEndingOnTheEncodersBlocksAndTheStreamsBuffersReadBack) {
  // Where a block of the encoder ends on the sheet's end, or a field's end
  // on the end of a piece the stream hands over (its mark then lies at the
  // next piece's first byte), give or take a byte.
  ScratchDirectory scratch;
  constexpr std::size_t kBlock = RecordDeflate::kBlockSize;
  constexpr std::size_t kFirstBlock = RecordDeflate::kWindowSize + kBlock;
  constexpr std::int64_t kCycles = 150;
  // Where the padding text begins, and the sheet's size with no padding.
  const std::string bare = write_sheet(padded_run(0, kCycles, 0), SheetEncoder::kZlib);
  const std::size_t pad_start = bare.find("<is><t></t>") + 7;
  // The stream hands the text before on in pieces of its whole buffer.
  ASSERT_LT(pad_start, kStreamBuffer / 2);
  const std::size_t bare_size = bare.size();
  struct Case {
    std::string name;
    std::size_t pad;
    std::int64_t rows_after;
  };
  std::vector<Case> cases;
  for (const std::size_t end : {kBlock, kFirstBlock, kFirstBlock + kBlock}) {
    for (const std::size_t size : {end - 1, end, end + 1}) {
      cases.push_back({"the sheet ends at byte " + std::to_string(size), size - bare_size, 0});
    }
  }
  for (const std::size_t end : {kStreamBuffer, 2 * kStreamBuffer}) {
    for (const std::size_t at : {end - 1, end, end + 1}) {
      cases.push_back({"a text ends at byte " + std::to_string(at), at - pad_start, 500});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fill fill = padded_run(c.pad, kCycles, c.rows_after);
    if (c.rows_after == 0) {
      ASSERT_EQ(write_sheet(fill, SheetEncoder::kZlib).size(), bare_size + c.pad);
    } else {
      const std::string text = write_sheet(fill, SheetEncoder::kZlib);
      ASSERT_EQ(text.compare(pad_start + c.pad, 4, "</t>"), 0) << "the text ends elsewhere";
    }
    expect_rows_write_what_zlib_writes(fill);
  }
}

/// Writes kPath as a run of `tallies` with `kazu` tickets each writes it.
void save_run(std::int64_t kazu, const std::vector<CycleTally>& tallies) {
  ResultSheet sheet(kPath);
  sheet.write_header(static_cast<std::int64_t>(tallies.size()), kazu);
  for (const CycleTally& tally : tallies) sheet.append_cycle(tally);
  sheet.save();
}

TEST(SheetDeflate, ResultSheetsRowsReadBackAsTheirCellsWrittenThroughZlib) {
  // The result sheet deflates its rows with the rows' encoder; zlib's
  // inflate reads them back as the same cells written through zlib.
  ScratchDirectory scratch;
  const struct {
    const char* name;
    std::int64_t cycles;
    std::int64_t kazu;
    std::uint64_t seed;
  } runs[] = {
      {"4,000 cycles of 100 tickets", 4000, 100, 20261218},
      {"1,500 cycles of 30,000,000,000,000,000 tickets", 1500, 30'000'000'000'000'000, 71},
      {"one cycle of one ticket", 1, 1, 73},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const std::vector<CycleTally> tallies = draw_cycles(run.cycles, run.kazu, run.seed);
    const ExpectedCells cells = test::expected_sheet(run.cycles, run.kazu, tallies);
    if (run.kazu > 1'000'000) {
      // The counts have 17 digits and more, and the running profit leaves
      // 64 bits behind.
      const test::Wide last = cells.at(test::cell_reference(15 + run.cycles, 13)).number;
      ASSERT_LT(last, test::Wide{std::numeric_limits<std::int64_t>::min()});
    }
    save_run(run.kazu, tallies);
    test::expect_exact_zip_layout(kPath);
    const std::string by_rows = written_sheet_text(kPath);
    const std::string by_zlib = write_sheet(fill_with(cells), SheetEncoder::kZlib);
    ASSERT_EQ(by_rows.size(), by_zlib.size());
    EXPECT_TRUE(by_rows == by_zlib) << "the texts differ";
  }
}

TEST(SheetDeflate, ResultSheetsRowsComeOutSmallerThanFromZlibsDefaultLevel) {
  // The copies the rows hold are found: the whole point of the encoder.
  ScratchDirectory scratch;
  save_run(100, draw_cycles(5000, 100, 11));
  const std::string stored = test::read_stored_xlsx_part(kPath, kSheetPart);
  const std::string text = inflate_all(stored);
  ZlibDeflate zlib(6);
  CollectingSink sink;
  zlib.start(sink);
  zlib.compress(text);
  zlib.finish();
  EXPECT_LT(stored.size(), sink.bytes.size());
}

}  // namespace
}  // namespace harvolin
