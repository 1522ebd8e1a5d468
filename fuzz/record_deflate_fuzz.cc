// Fuzz target for RecordDeflate, the program's own deflate encoder, told
// where records and fields begin.
//
// Whatever the bytes and whatever the marks, zlib's inflate must read the
// encoder's output as one whole raw deflate stream that gives the bytes back
// exactly. The input is stretched so that the encoder's blocks and window
// come into play: the first byte says how many times the rest is repeated
// (with a changing byte between the repeats, as rows differ from one
// another), the second how big the pieces are that the encoder is handed.
// The third says where the marks go, the fourth how far ahead of the piece
// they fall in they are handed over; the rest is the repeated unit.
//
// Marks (the third byte's low two bits):
//   0  none at all;
//   1  a record at each repeat's start, a field after each byte of the unit
//      that the third byte's upper bits divide, now and then text of no
//      record at the changing byte: records as a writer marks them;
//   2  marks read from the unit in pairs, the gap to the next mark and its
//      kind, over and over: marks anywhere, most in the wrong places, up to
//      one a byte, some beyond the input's end;
//   3  as 1, but each record begins that many bytes (the upper bits) into
//      the repeat: records marked in the middle of the text they stand for.
// A fourth byte of 128 or more also hands every batch first with its first
// mark twice, which the encoder must refuse whole.
//
// The same bytes with the same marks handed over at once and in one piece
// must give the same stream: the output depends on them alone.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "deflate/record_deflate.h"
#include "support/deflate_round_trip.h"

namespace {

using harvolin::RecordMark;
using harvolin::test::CollectingSink;

/// A mark at its place in the whole input.
struct PlacedMark {
  std::uint64_t at;
  RecordMark::Kind kind;
};

RecordMark::Kind kind_of(std::uint8_t byte) {
  static constexpr RecordMark::Kind kKinds[] = {
      RecordMark::Kind::kRecord, RecordMark::Kind::kField, RecordMark::Kind::kLoose};
  return kKinds[byte % 3];
}

/// The marks of an input of `size` bytes made of `repeats` repeats of
/// `unit` and a changing byte each, as `mode` says (see above); in
/// ascending order, each after the one before.
std::vector<PlacedMark> place_marks(std::uint8_t mode, std::string_view unit,
                                    std::size_t repeats, std::size_t size) {
  std::vector<PlacedMark> marks;
  const std::size_t parameter = mode >> 2;
  switch (mode & 3) {
    case 0:
      break;
    case 1:
    case 3: {
      const std::size_t shift = (mode & 3) == 3 ? parameter % (unit.size() + 1) : 0;
      for (std::size_t i = 0; i < repeats; ++i) {
        const std::size_t start = i * (unit.size() + 1);
        marks.push_back({start + shift, RecordMark::Kind::kRecord});
        for (std::size_t j = shift; j < unit.size(); ++j) {
          if (static_cast<std::uint8_t>(unit[j]) % (parameter + 1) == 0) {
            marks.push_back({start + j + 1, RecordMark::Kind::kField});
          }
        }
        if (i % 7 == 3 && marks.back().at < start + unit.size()) {
          marks.push_back({start + unit.size(), RecordMark::Kind::kLoose});
        }
      }
      break;
    }
    case 2: {
      if (unit.size() < 2) break;
      std::uint64_t at = parameter;
      for (std::size_t pair = 0; at <= size + 16; pair = (pair + 2) % (unit.size() - 1)) {
        marks.push_back({at, kind_of(static_cast<std::uint8_t>(unit[pair + 1]))});
        at += 1 + static_cast<std::uint8_t>(unit[pair]);
      }
      break;
    }
  }
  return marks;
}

/// Hands `encoder` the marks of `marks` from `next` on that lie before
/// `until`, counted from `taken`, the bytes it has taken so far; first, when
/// `refused_first`, the same batch with its first mark twice, which it must
/// refuse.
void hand_marks(harvolin::RecordDeflate& encoder, const std::vector<PlacedMark>& marks,
                std::size_t& next, std::uint64_t until, std::uint64_t taken,
                bool refused_first) {
  std::vector<RecordMark> batch;
  for (; next < marks.size() && marks[next].at < until; ++next) {
    batch.push_back({marks[next].at - taken, marks[next].kind});
  }
  if (batch.empty()) return;
  if (refused_first) {
    std::vector<RecordMark> twice = batch;
    twice.insert(twice.begin(), batch.front());
    bool refused = false;
    try {
      encoder.mark(twice);
    } catch (const std::logic_error&) {
      refused = true;
    }
    if (!refused) std::abort();  // took a mark that does not follow the one before
  }
  encoder.mark(batch);  // throws, and so aborts, if the refused batch left a mark
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t repeats = 1 + data[0];
  const std::size_t piece = 1 + std::size_t{data[1]} * data[1] * 8;
  const std::uint8_t mode = data[2];
  const std::uint64_t ahead = data[3] & 0x7f;
  const bool refuse_first = data[3] >= 128;
  const std::string_view unit(reinterpret_cast<const char*>(data + 4), size - 4);
  std::string input;
  input.reserve(repeats * (unit.size() + 1));
  for (std::size_t i = 0; i < repeats; ++i) {
    input += unit;
    input += static_cast<char>('0' + i % 10);
  }
  const std::vector<PlacedMark> marks = place_marks(mode, unit, repeats, input.size());

  // Reused, as a workbook's is from entry to entry; the marks of a piece go
  // with it, and those `ahead` x 64 bytes further on too.
  static harvolin::RecordDeflate encoder({'0', 10});
  CollectingSink sink;
  encoder.start(sink);
  std::size_t next = 0;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::size_t end = std::min(input.size(), at + piece);
    hand_marks(encoder, marks, next, end + ahead * 64, at, refuse_first);
    encoder.compress(std::string_view(input).substr(at, end - at));
  }
  hand_marks(encoder, marks, next, ~std::uint64_t{0}, input.size(), false);
  encoder.finish();
  // zlib must read one whole stream (inflate_all() throws, and so aborts,
  // if not) that gives the bytes back.
  if (harvolin::test::inflate_all(sink.bytes) != input) std::abort();

  static harvolin::RecordDeflate whole_encoder({'0', 10});
  CollectingSink whole_sink;
  whole_encoder.start(whole_sink);
  std::size_t all = 0;
  hand_marks(whole_encoder, marks, all, ~std::uint64_t{0}, 0, false);
  whole_encoder.compress(input);
  whole_encoder.finish();
  if (whole_sink.bytes != sink.bytes) std::abort();  // depends on how it was handed over
  return 0;
}
