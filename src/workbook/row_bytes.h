#ifndef HARVOLIN_WORKBOOK_ROW_BYTES_H_
#define HARVOLIN_WORKBOOK_ROW_BYTES_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "deflate/match_bytes.h"

// What the sheet's row rule reads of its bytes, a word of eight at a time
// where it can: how many digits a number has, which column a cell reference
// names, where the next row begins. The functions that read whole words may
// read up to seven bytes past the stretch they look at; the caller keeps
// that much readable after its input.
namespace harvolin::row_bytes {

using match_bytes::load64;

/// Whether `byte` is an ASCII digit.
inline bool is_digit(std::uint8_t byte) { return static_cast<unsigned>(byte - '0') < 10; }

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;

/// The high bit of each byte of `eight_bytes` that is no ASCII digit.
inline std::uint64_t non_digit_bytes(std::uint64_t eight_bytes) {
  // Bytes 0x30 to 0x39 become 0 to 9; any other byte becomes 10 or more, or
  // has its high bit set.
  const std::uint64_t offset = eight_bytes ^ (0x30 * kOnes);
  return (((offset & ~kHighBits) + 0x76 * kOnes) | offset) & kHighBits;
}

/// How many ASCII digits `bytes` begins with, looking at most `limit`; it
/// reads the eight bytes from each eight it looks at.
inline std::size_t digit_run(const std::uint8_t* bytes, std::size_t limit) {
  std::size_t run = 0;
  while (run < limit) {
    const std::uint64_t not_digits = non_digit_bytes(load64(bytes + run));
    const auto digits = static_cast<std::size_t>(std::countr_zero(not_digits)) / 8;
    run += digits;
    if (digits < 8) break;
  }
  return std::min(run, limit);
}

/// How many bytes of `bytes` come before the first `stop`, looking at most
/// `limit`; `limit` when none does.
inline std::size_t byte_run_before(const std::uint8_t* bytes, std::size_t limit,
                                   std::uint8_t stop) {
  const auto* found = static_cast<const std::uint8_t*>(std::memchr(bytes, stop, limit));
  return found == nullptr ? limit : static_cast<std::size_t>(found - bytes);
}

/// The column of the cell reference whose row number's digits stand before
/// `bytes[at]` ("A17"), told by its last letter (1 for A to 26 for Z),
/// looking back at most eight digits; 0 when they follow no capital letter.
inline std::uint8_t reference_column(const std::uint8_t* bytes, std::size_t at) {
  std::size_t before = at;
  if (at > 8) {
    // The digits that end the eight bytes before `at`.
    const std::uint64_t not_digits = non_digit_bytes(load64(bytes + at - 8));
    before -= static_cast<std::size_t>(std::countl_zero(not_digits)) / 8;
  } else {
    while (before > 0 && is_digit(bytes[before - 1])) --before;
  }
  if (before == 0) return 0;
  const auto letter = static_cast<unsigned>(bytes[before - 1] - 'A');
  return letter < 26 ? static_cast<std::uint8_t>(letter + 1) : 0;
}

/// What begins a row of a worksheet.
inline constexpr std::string_view kRowStart = "<row ";

/// Where the next row begins in `data` at or after `from`, before `end`;
/// else `end`.
inline std::size_t next_row_start(const std::uint8_t* data, std::size_t from, std::size_t end) {
  // A row's start is found by its 'w', a letter rare in rows elsewhere.
  constexpr std::size_t kW = 3;
  for (std::size_t at = from + kW; at + 1 < end;) {
    const void* found = std::memchr(data + at, kRowStart[kW], end - 1 - at);
    if (found == nullptr) break;
    const auto w = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
    if (std::memcmp(data + w - kW, kRowStart.data(), kRowStart.size()) == 0) return w - kW;
    at = w + 1;
  }
  return end;
}

}  // namespace harvolin::row_bytes

#endif  // HARVOLIN_WORKBOOK_ROW_BYTES_H_
