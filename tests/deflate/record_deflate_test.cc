#include "deflate/record_deflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/deflate_round_trip.h"

namespace harvolin {
namespace {

using test::CollectingSink;
using test::inflate_all;
using Kind = RecordMark::Kind;

/// Text, and the marks of its records and fields, counted from its start.
struct MarkedText {
  std::string text;
  std::vector<RecordMark> marks;
};

/// The digits, which differ from record to record in the same places.
constexpr AlikeBytes kDigits = {'0', 10};

/// Records of one shape as a writer of rows makes them, marked as it marks
/// them: each record begins with its number, and each of its `cells` cells
/// carries the record's number and a value, a field ending right after the
/// value. The values are of every kind a row holds: one that counts up,
/// small counts mostly 0, amounts of a few widths, wide random numbers and
/// a running total that changes sign. Loose text stands before and after.
MarkedText numbered_records(std::size_t size, std::uint64_t seed, int cells = 8) {
  std::mt19937_64 engine(seed);
  std::poisson_distribution<int> count(0.3);
  std::uniform_int_distribution<std::int64_t> wide(0, 999'999'999'999'999'999);
  MarkedText marked;
  marked.text = "<?xml version=\"1.0\"?>\n<list>";
  std::int64_t total = 1000;
  for (std::int64_t record = 1; marked.text.size() < size; ++record) {
    marked.marks.push_back({marked.text.size(), Kind::kRecord});
    const std::string number = std::to_string(record);
    marked.text += "<r n=\"" + number + "\">";
    for (int cell = 0; cell < cells; ++cell) {
      std::int64_t value = 0;
      switch (cell % 6) {
        case 0: value = record; break;
        case 1:
        case 2: value = count(engine); break;
        case 3: value = count(engine) * 1500; break;
        case 4: value = wide(engine); break;
        default: total += count(engine) * 3000 - 700; value = total; break;
      }
      marked.text += "<c n=\"" + std::string(1, static_cast<char>('A' + cell % 26)) + number +
                     "\"><v>" + std::to_string(value);
      marked.marks.push_back({marked.text.size(), Kind::kField});
      marked.text += "</v></c>";
    }
    marked.text += "</r>";
  }
  marked.marks.push_back({marked.text.size(), Kind::kLoose});
  marked.text += "</list>";
  return marked;
}

std::string random_bytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(engine());
  return bytes;
}

/// `marked` with `text` and its marks after it.
void append(MarkedText& marked, const MarkedText& more) {
  for (RecordMark mark : more.marks) {
    mark.offset += marked.text.size();
    marked.marks.push_back(mark);
  }
  marked.text += more.text;
}

/// `text` with no marks.
MarkedText unmarked(std::string text) { return {std::move(text), {}}; }

/// The text of `marked` with `count` marks of any kind at places drawn at
/// random instead of its own.
MarkedText marked_at_random(const MarkedText& marked, std::size_t count, std::uint64_t seed) {
  if (marked.text.empty()) return marked;
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<std::size_t> place(0, marked.text.size() - 1);
  std::uniform_int_distribution<int> kind(0, 2);
  std::set<std::size_t> places;
  for (std::size_t i = 0; i < count; ++i) places.insert(place(engine));
  MarkedText wrong{marked.text, {}};
  for (const std::size_t at : places) wrong.marks.push_back({at, static_cast<Kind>(kind(engine))});
  return wrong;
}

/// `marked` with each mark moved `shift` bytes on, or dropped past the end.
MarkedText marks_moved(const MarkedText& marked, std::size_t shift) {
  MarkedText moved{marked.text, {}};
  for (RecordMark mark : marked.marks) {
    mark.offset += shift;
    if (mark.offset < marked.text.size()) moved.marks.push_back(mark);
  }
  return moved;
}

/// `marked` with only its marks of `kind`.
MarkedText only_marks_of(const MarkedText& marked, Kind kind) {
  MarkedText kept{marked.text, {}};
  for (const RecordMark& mark : marked.marks) {
    if (mark.kind == kind) kept.marks.push_back(mark);
  }
  return kept;
}

/// How the marks reach the encoder.
enum class MarksGiven {
  kWithTheirPiece,  ///< each piece's marks just before it
  kAllAtTheStart,   ///< every mark before the first piece
};

/// `marked` deflated by `encoder`, handed over in pieces of 1 to `max_piece`
/// bytes drawn from a generator seeded with `seed`, the marks as `given`.
std::string deflate_marked(RecordDeflate& encoder, const MarkedText& marked,
                           std::size_t max_piece, std::uint64_t seed = 1,
                           MarksGiven given = MarksGiven::kWithTheirPiece) {
  CollectingSink sink;
  encoder.start(sink);
  if (given == MarksGiven::kAllAtTheStart) encoder.mark(marked.marks);
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<std::size_t> piece(1, std::max<std::size_t>(max_piece, 1));
  std::size_t next_mark = 0;
  for (std::size_t at = 0; at < marked.text.size();) {
    const std::size_t size = std::min(piece(engine), marked.text.size() - at);
    if (given == MarksGiven::kWithTheirPiece) {
      std::vector<RecordMark> marks;
      for (; next_mark < marked.marks.size() && marked.marks[next_mark].offset < at + size;
           ++next_mark) {
        marks.push_back({marked.marks[next_mark].offset - at, marked.marks[next_mark].kind});
      }
      encoder.mark(marks);
    }
    encoder.compress(std::string_view(marked.text).substr(at, size));
    at += size;
  }
  encoder.finish();
  return sink.bytes;
}

std::string deflate_whole(RecordDeflate& encoder, const MarkedText& marked) {
  return deflate_marked(encoder, marked, marked.text.size());
}

struct Input {
  const char* name;
  MarkedText marked;
};

/// The texts every encoder must carry through whole, marked as their
/// writer would mark them.
std::vector<Input> inputs() {
  constexpr std::size_t kFirstBlock = RecordDeflate::kWindowSize + RecordDeflate::kBlockSize;
  const MarkedText records = numbered_records(kFirstBlock + 2 * RecordDeflate::kBlockSize + 100, 1);
  MarkedText mixed = numbered_records(300'000, 2);
  append(mixed, unmarked(random_bytes(100'000, 3)));
  append(mixed, unmarked(std::string(70'000, 'z')));
  append(mixed, numbered_records(200'000, 4, 13));
  std::vector<Input> inputs = {
      {"empty", {}},
      {"one byte", unmarked("<")},
      {"one byte marked as a record", {"<", {{0, Kind::kRecord}}}},
      {"a few bytes above 143, which the fixed code writes in 9 bits", unmarked("\xff\x90\xe3\x81")},
      {"records over several blocks", records},
      {"records, random bytes, a long run and wider records in turn", mixed},
      {"a record wider than the window", numbered_records(1, 5, 5000)},
      {"random bytes", unmarked(random_bytes(600'000, 6))},
      {"a long run of one byte", unmarked(std::string(700'000, 'a'))},
      {"a long run of NUL bytes", unmarked(std::string(300'000, '\0'))},
  };
  // Ends on, just before and just after the blocks' boundaries.
  for (const std::size_t boundary : {RecordDeflate::kBlockSize, kFirstBlock,
                                     kFirstBlock + RecordDeflate::kBlockSize}) {
    for (const std::size_t size : {boundary - 1, boundary, boundary + 1}) {
      MarkedText cut{records.text.substr(0, size), {}};
      for (const RecordMark& mark : records.marks) {
        if (mark.offset < size) cut.marks.push_back(mark);
      }
      inputs.push_back({"records ending at a block boundary, give or take a byte", cut});
      inputs.push_back({"random bytes ending at a block boundary, give or take a byte",
                        unmarked(random_bytes(size, size))});
    }
  }
  return inputs;
}

TEST(RecordDeflate, WhateverTheMarksSayTheBytesComeBack) {
  RecordDeflate encoder(kDigits);
  for (const Input& input : inputs()) {
    SCOPED_TRACE(std::string(input.name) + ", " + std::to_string(input.marked.text.size()) +
                 " bytes");
    const MarkedText& marked = input.marked;
    const struct {
      const char* name;
      MarkedText marked;
    } markings[] = {
        {"as written", marked},
        {"none", unmarked(marked.text)},
        {"at random places, of any kind", marked_at_random(marked, marked.text.size() / 40, 7)},
        {"one byte late", marks_moved(marked, 1)},
        {"records only", only_marks_of(marked, Kind::kRecord)},
        {"fields only", only_marks_of(marked, Kind::kField)},
    };
    for (const auto& marking : markings) {
      SCOPED_TRACE(std::string("marks ") + marking.name);
      EXPECT_TRUE(inflate_all(deflate_whole(encoder, marking.marked)) == marked.text)
          << "the inflated bytes differ";
    }
  }
}

TEST(RecordDeflate, OutputDependsOnTheBytesAndMarksNotOnThePiecesTheyComeIn) {
  RecordDeflate whole_encoder(kDigits);
  RecordDeflate piece_encoder(kDigits);
  for (const Input& input : inputs()) {
    SCOPED_TRACE(std::string(input.name) + ", " + std::to_string(input.marked.text.size()) +
                 " bytes");
    const std::string whole = deflate_whole(whole_encoder, input.marked);
    EXPECT_TRUE(deflate_marked(piece_encoder, input.marked, input.marked.text.size(), 1,
                               MarksGiven::kAllAtTheStart) == whole)
        << "every mark given before the first byte";
    for (const std::size_t max_piece : {std::size_t{1}, std::size_t{7}, std::size_t{4099},
                                        std::size_t{300'007}}) {
      if (max_piece == 1 && input.marked.text.size() > 200'000) continue;  // slow, and no news
      EXPECT_TRUE(deflate_marked(piece_encoder, input.marked, max_piece, max_piece) == whole)
          << "pieces of up to " << max_piece << " bytes";
    }
  }
}

TEST(RecordDeflate, MarkedRecordsAreWalkedAndSpareTheSearches) {
  // What the marks buy is speed: searches the walk need not make. Without
  // them the stream is as correct, so only the counts tell.
  const MarkedText records = numbered_records(RecordDeflate::kBlockSize, 8);
  RecordDeflate encoder(kDigits);
  deflate_whole(encoder, unmarked(records.text));
  const RecordDeflateStatistics searched = encoder.statistics();
  deflate_whole(encoder, records);
  const RecordDeflateStatistics walked = encoder.statistics();
  ASSERT_EQ(walked.bytes, records.text.size());
  ASSERT_EQ(searched.bytes, records.text.size());
  // Every record but the first is walked beside the one before, over
  // nearly all its bytes, with a few searches a record.
  const auto record_count = static_cast<std::uint64_t>(
      std::count_if(records.marks.begin(), records.marks.end(),
                    [](const RecordMark& mark) { return mark.kind == Kind::kRecord; }));
  EXPECT_EQ(walked.records_followed, record_count - 1);
  EXPECT_GT(walked.bytes_followed, records.text.size() * 95 / 100);
  EXPECT_LT(walked.searches * 4, searched.searches);
  EXPECT_EQ(searched.records_followed, 0u);
  EXPECT_EQ(searched.bytes_followed, 0u);

  // A new stream counts afresh.
  deflate_whole(encoder, unmarked("no records"));
  EXPECT_EQ(encoder.statistics().bytes, 10u);
  EXPECT_EQ(encoder.statistics().records_followed, 0u);
}

TEST(RecordDeflate, MarksOutOfOrderAreRefusedAndNoneOfThemTaken) {
  RecordDeflate encoder(kDigits);
  const RecordMark first[] = {{0, Kind::kRecord}};
  EXPECT_THROW(encoder.mark(first), std::logic_error);  // no stream yet

  const MarkedText records = numbered_records(20'000, 9);
  CollectingSink sink;
  encoder.start(sink);
  const RecordMark backwards[] = {{10, Kind::kRecord}, {20, Kind::kField}, {5, Kind::kField}};
  const RecordMark twice[] = {{3, Kind::kRecord}, {3, Kind::kField}};
  EXPECT_THROW(encoder.mark(backwards), std::logic_error);
  EXPECT_THROW(encoder.mark(twice), std::logic_error);
  // Had the marks at 10 and 20 been taken, a mark at 8 would come too late.
  const RecordMark before[] = {{8, Kind::kLoose}};
  EXPECT_NO_THROW(encoder.mark(before));
  const RecordMark again[] = {{8, Kind::kRecord}};
  EXPECT_THROW(encoder.mark(again), std::logic_error);  // not after the mark at 8
  encoder.compress(std::string_view(records.text).substr(0, 100));
  // A mark counts from the next byte: 100 bytes are taken, so 0 is byte 100.
  const RecordMark next[] = {{0, Kind::kRecord}};
  EXPECT_NO_THROW(encoder.mark(next));
  encoder.compress(std::string_view(records.text).substr(100));
  encoder.finish();
  EXPECT_TRUE(inflate_all(sink.bytes) == records.text);
}

TEST(RecordDeflate, EachStreamStartsAfresh) {
  // An encoder that has written streams before, or given one up halfway
  // with marks still waiting, writes the next exactly as a new one does.
  const MarkedText records = numbered_records(300'000, 10);
  RecordDeflate fresh(kDigits);
  const std::string expected = deflate_whole(fresh, records);

  RecordDeflate used(kDigits);
  deflate_whole(used, unmarked(random_bytes(500'000, 11)));
  CollectingSink abandoned;
  used.start(abandoned);
  const MarkedText other = numbered_records(100'000, 12);
  used.mark(other.marks);
  used.compress(std::string_view(other.text).substr(0, 60'000));
  EXPECT_TRUE(deflate_whole(used, records) == expected);
}

TEST(RecordDeflate, RandomBytesGrowByNoMoreThanTheStoredBlocksFrame) {
  // Bytes with nothing to find go out stored: 5 bytes a block of up to
  // 65,535 and the padding to a byte, marks or none.
  const MarkedText noise = unmarked(random_bytes(1'000'000, 13));
  RecordDeflate encoder(kDigits);
  for (const MarkedText& marked : {noise, marked_at_random(noise, 20'000, 14)}) {
    const std::string deflated = deflate_whole(encoder, marked);
    EXPECT_LE(deflated.size(), noise.text.size() + 5 * (noise.text.size() / 65535 + 8) + 1);
  }
}

TEST(RecordDeflate, CompressingOutsideAStreamIsAMistake) {
  RecordDeflate encoder;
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
