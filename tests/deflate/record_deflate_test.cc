#include "deflate/record_deflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "deflate/match_bytes.h"
#include "support/deflate_round_trip.h"

namespace harvolin {
namespace {

using test::CollectingSink;
using test::inflate_all;
using test::NoRecordRule;

std::string deflate_whole(RecordDeflate& encoder, const std::string& input) {
  CollectingSink sink;
  encoder.start(sink);
  encoder.compress(input);
  encoder.finish();
  return sink.bytes;
}

/// Lines as records: each begins at its line feed and is walked beside the
/// line before, copying where they agree and spelling out one byte where
/// they differ.
class LineRule final : public RecordRule {
 public:
  void start() override {}
  std::size_t next_record_start(const std::uint8_t* data, std::size_t from,
                                std::size_t end) const override {
    const void* found = std::memchr(data + from, '\n', end - from);
    return found == nullptr ? end : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
  }
  std::size_t record_mark_size() const override { return 1; }
  AlikeBytes alike_in_context() const override { return {}; }
  std::size_t follow_previous_record(RecordDeflate& encoder, std::size_t at, std::size_t end,
                                     std::size_t distance) override {
    const std::uint8_t* const data = encoder.bytes();
    while (at < end) {
      const std::size_t same = match_bytes::common_length(data + at - distance, data + at, end - at);
      if (same >= deflate_format::kMinMatchLength) {
        encoder.add_copies(at, same, static_cast<std::uint32_t>(distance));
      } else {
        encoder.add_literals(at, same);
      }
      at += same;
      if (at == end) break;
      encoder.add_literals(at, 1);
      ++at;
    }
    return at;
  }
};

/// A rule that is wrong about everything: records begin at bytes drawn at
/// random, and its walk takes whatever the encoder's search offers.
class WrongRule final : public RecordRule {
 public:
  void start() override {}
  std::size_t next_record_start(const std::uint8_t*, std::size_t from,
                                std::size_t end) const override {
    return std::min(end, from + 1 + (from * 2654435761u) % 97);
  }
  std::size_t record_mark_size() const override { return 3; }
  AlikeBytes alike_in_context() const override { return {' ', 0x60}; }
  std::size_t follow_previous_record(RecordDeflate& encoder, std::size_t at, std::size_t end,
                                     std::size_t) override {
    const RecordDeflate::Copy copy = encoder.search(at, end, RecordDeflate::Search::kEverywhere);
    if (copy.length == 0) {
      encoder.add_literals(at, 1);
      return at + 1;
    }
    encoder.add_copies(at, copy.length, copy.distance);
    encoder.remember_distance(copy.distance);
    return at + copy.length;
  }
};

/// Lines of one shape with numbers that differ, over several blocks.
std::string numbered_lines(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<int> value(0, 999);
  std::string lines;
  for (int line = 1; lines.size() < size; ++line) {
    lines += "\nline " + std::to_string(line) + ": value=" + std::to_string(value(engine)) +
             " total=" + std::to_string(line * 7) + ";";
  }
  return lines;
}

std::string random_bytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(engine());
  return bytes;
}

TEST(RecordDeflate, WhateverTheRuleSaysTheBytesComeBack) {
  const std::string lines = numbered_lines(2 * RecordDeflate::kBlockSize + 12345, 1);
  const std::string mixed = lines.substr(0, 300'000) + random_bytes(100'000, 2) +
                            std::string(70'000, 'z') + lines.substr(300'000, 200'000);
  for (const std::string* input : {&lines, &mixed}) {
    RecordDeflate by_lines(std::make_unique<LineRule>());
    RecordDeflate wrong(std::make_unique<WrongRule>());
    RecordDeflate none(std::make_unique<NoRecordRule>(AlikeBytes{'0', 10}));
    EXPECT_TRUE(inflate_all(deflate_whole(by_lines, *input)) == *input);
    EXPECT_TRUE(inflate_all(deflate_whole(wrong, *input)) == *input);
    EXPECT_TRUE(inflate_all(deflate_whole(none, *input)) == *input);
  }
}

TEST(RecordDeflate, StatisticsTellWhatTheWalkCoveredAndTheSearchesItLeft) {
  const std::string lines = numbered_lines(RecordDeflate::kBlockSize, 3);
  RecordDeflate by_lines(std::make_unique<LineRule>());
  RecordDeflate none(std::make_unique<NoRecordRule>(AlikeBytes{'0', 10}));
  deflate_whole(by_lines, lines);
  deflate_whole(none, lines);
  const RecordDeflateStatistics& walked = by_lines.statistics();
  const RecordDeflateStatistics& searched = none.statistics();
  EXPECT_EQ(walked.bytes, lines.size());
  EXPECT_EQ(searched.bytes, lines.size());
  // Every line but the first is walked; nothing is searched where the
  // walk covered it.
  EXPECT_EQ(walked.records_followed,
            static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n')) - 1);
  EXPECT_GT(walked.bytes_followed, lines.size() * 9 / 10);
  EXPECT_LT(walked.searches, lines.size() / 20);
  EXPECT_EQ(searched.records_followed, 0u);
  EXPECT_EQ(searched.bytes_followed, 0u);
  EXPECT_GT(searched.searches, lines.size() / 20);

  // A new stream counts afresh.
  deflate_whole(by_lines, "no lines");
  EXPECT_EQ(by_lines.statistics().bytes, 8u);
  EXPECT_EQ(by_lines.statistics().records_followed, 0u);
}

}  // namespace
}  // namespace harvolin
